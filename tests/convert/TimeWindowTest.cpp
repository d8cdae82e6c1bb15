// The time window: time texts, and the samples a window covers or why it is refused.
#include "TimeWindow.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Exceptions.h"
#include "FormatSettings.h"
#include "TestSettings.h"
#include "TestSupport.h"

namespace korvane {
namespace {

// A full stop is always taken as the decimal sign, but a comma only when it is the given one. The
// first field of a clock text has no upper bound ("90:00", "25:00:00"), while a later field must
// be under 60. Only the last field may carry a fraction. Outer spaces are trimmed, but spaces
// inside, signs and exponents are refused.
TEST(TimeText, ParsesSecondsAndClockTexts) {
  struct Case {
    const char* text;
    char decimal;
    std::optional<double> seconds;
  };
  const std::vector<Case> cases{
      {"90", '.', 90},
      {"90.5", '.', 90.5},
      {"90,5", ',', 90.5},
      {"90.5", ',', 90.5},
      {".25", '.', 0.25},
      {"0", '.', 0},
      {"1:30", '.', 90},
      {"01:02:03", '.', 3723},
      {"1:02:03.25", '.', 3723.25},
      {"90:00", '.', 5400},
      {"25:00:00", '.', 90000},
      {"  12  ", '.', 12},
      {"00:00:59.999", '.', 59.999},
      {"", '.', std::nullopt},
      {"-5", '.', std::nullopt},
      {"+5", '.', std::nullopt},
      {"1e3", '.', std::nullopt},
      {"1:60", '.', std::nullopt},
      {"1:60:00", '.', std::nullopt},
      {"1:2:3:4", '.', std::nullopt},
      {":30", '.', std::nullopt},
      {"1:", '.', std::nullopt},
      {"1.5:00", '.', std::nullopt},
      {"1 : 30", '.', std::nullopt},
      {"90,5", '.', std::nullopt},
      {"1.2.3", '.', std::nullopt},
      {".", '.', std::nullopt},
      {"abc", '.', std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<double> got = ParseTimeText(c.text, c.decimal);
    // Checking presence first ends the case before *c.seconds is read when the two disagree.
    ASSERT_EQ(got.has_value(), c.seconds.has_value());
    if (got) {
      EXPECT_DOUBLE_EQ(*got, *c.seconds);
    }
  }
}

// Milliseconds appear only when they survive rounding to three places: 0.0004 s rounds away, and
// 59.9996 s carries into the minutes. The hours do not wrap at 24, and a negative time keeps its
// sign before the hours.
TEST(TimeText, FormatsClockTexts) {
  EXPECT_EQ(FormatTimeText(0), "0:00:00");
  EXPECT_EQ(FormatTimeText(3723), "1:02:03");
  EXPECT_EQ(FormatTimeText(3723.25), "1:02:03.250");
  EXPECT_EQ(FormatTimeText(0.0004), "0:00:00");
  EXPECT_EQ(FormatTimeText(59.9996), "0:01:00");
  EXPECT_EQ(FormatTimeText(-0.5), "-0:00:00.500");
  EXPECT_EQ(FormatTimeText(90000), "25:00:00");
}

// The window's ends are multiplied by 256 samples per second and rounded to the nearest sample.
// For example, 0.001 s gives sample 0 and 0.003 s gives 1 sample. At 59.998 s the start is
// 15359.49, which rounds to 15359 and leaves the last sample. A length of 0.001 s is only 0.256 of
// a sample, so it rounds to none and is refused.
TEST(TimeWindowSamples, CoversTheRoundedStretchOrRefuses) {
  // 256 samples per 1 s record, 60 records: 15360 samples.
  struct Case {
    const char* name;
    TTimeWindow window;
    std::optional<TSampleSpan> samples;  // absent: refused
  };
  const std::vector<Case> cases{
      {"all of it", {}, TSampleSpan{0, 15360}},
      {"from 10 s on", {10.0, std::nullopt}, TSampleSpan{2560, 12800}},
      {"the first 5 s", {std::nullopt, 5.0}, TSampleSpan{0, 1280}},
      {"2.5 s from 10 s", {10.0, 2.5}, TSampleSpan{2560, 640}},
      {"rounded to the nearest sample", {0.001, 0.003}, TSampleSpan{0, 1}},
      {"to the very end", {59.0, 1.0}, TSampleSpan{15104, 256}},
      {"the last sample", {59.998, std::nullopt}, TSampleSpan{15359, 1}},
      {"a negative start", {-1.0, std::nullopt}, std::nullopt},
      {"a start at the end", {60.0, std::nullopt}, std::nullopt},
      {"a start after the end", {1e300, 1.0}, std::nullopt},
      {"a length of zero", {0.0, 0.0}, std::nullopt},
      {"a negative length", {0.0, -1.0}, std::nullopt},
      {"a length under half a sample", {0.0, 0.001}, std::nullopt},
      {"past the end", {59.0, 1.01}, std::nullopt},
      {"a huge length", {0.0, 1e300}, std::nullopt},
  };
  ScopedFormatSettings settings(testing::DotSettings());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.samples) {
      EXPECT_EQ(SampleSpanOf(c.window, 256, 1.0L, 60), *c.samples);
    } else {
      const std::string message =
          testing::ErrorMessageOf<ERangeError>([&c] { SampleSpanOf(c.window, 256, 1.0L, 60); });
      EXPECT_NE(message, "(no error)");
      EXPECT_NE(message.find("time window"), std::string::npos) << message;
    }
  }
  // The message names the recording's length in the locale's notation.
  ScopedFormatSettings commaSettings(testing::CommaSettings());
  // 100 records of 0.2 s make 20 s, so a window from 0.5 s for 30 s ends after the recording. The
  // message writes both numbers with a comma under these settings.
  EXPECT_EQ(testing::ErrorMessageOf<ERangeError>([] {
              SampleSpanOf({0.5, 30.0}, 3, 0.2L, 100);
            }),
            "The time window from 0,5 s for 30 s ends after the recording (20 s)");
}

}  // namespace
}  // namespace korvane
