// Tests of the preview's clock and time axis: times of day, dates, the step at a zoom and the
// ticks with their labels.
#include "TimeAxis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "SysUtils.h"

namespace korvane {
namespace {

// Whole seconds are rounded, not cut: 59.9996 becomes 00:01:00, and 47109.0004 with milliseconds
// shows .000. Times wrap to one day both ways, so 86400 + 3661.5 shows 01:01:01.500 and -1 shows
// 23:59:59.
TEST(TimeOfDayText, WholeSecondsMillisecondsAndPastMidnight) {
  struct Case {
    double seconds;
    bool milliseconds;
    const char* text;
  } cases[] = {
      {0, false, "00:00:00"},           {47109, false, "13:05:09"},
      {47109.25, true, "13:05:09.250"}, {47109.0004, true, "13:05:09.000"},
      {59.9996, false, "00:01:00"},     {86400 + 3661.5, true, "01:01:01.500"},
      {-1, false, "23:59:59"},          {-0.001, true, "23:59:59.999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(TimeOfDayText(c.seconds, c.milliseconds), c.text);
  }
}

// DayOffset is the start's seconds since its own midnight, so 13:05:09.250 gives 47109.25;
// StartText drops the milliseconds, and DateText(n) is the date n days on. Start 0 is 30 Dec 1899,
// and -0.25 is taken as a quarter day before it: 29 Dec 18:00, or 64800 s. A start a hair before
// midnight rounds up to the next day.
TEST(TPreviewClock, TheStartsDateAndTimeOfDay) {
  struct Case {
    const char* name;
    TDateTime start;
    double dayOffset;
    const char* startText;
    const char* dateTwoDaysOn;
  } cases[] = {
      {"an afternoon", EncodeDate(2024, 3, 5) + EncodeTime(13, 5, 9, 250), 47109.25,
       "5 Mar 2024 13:05:09", "7 Mar 2024"},
      {"the turn of a year", EncodeDate(1999, 12, 31) + EncodeTime(23, 59, 59, 999), 86399.999,
       "31 Dec 1999 23:59:59", "2 Jan 2000"},
      {"a leap day", EncodeDate(2000, 2, 28), 0, "28 Feb 2000 00:00:00", "1 Mar 2000"},
      {"the day count's start", 0, 0, "30 Dec 1899 00:00:00", "1 Jan 1900"},
      {"before it: the clock still runs forward", -0.25, 64800, "29 Dec 1899 18:00:00",
       "31 Dec 1899"},
      {"rounded to the millisecond", EncodeDate(2024, 3, 5) + 0.9999999999, 0,
       "6 Mar 2024 00:00:00", "8 Mar 2024"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TPreviewClock clock(c.start);
    EXPECT_TRUE(clock.Known());
    EXPECT_NEAR(clock.DayOffset(), c.dayOffset, 1e-9);
    EXPECT_EQ(clock.StartText(), c.startText);
    EXPECT_EQ(clock.DateText(2), c.dateTwoDaysOn);
  }
  // From a 23:00 start, 3600.5 s later crosses midnight and is shown with milliseconds.
  const TPreviewClock march(EncodeDate(2024, 3, 5) + EncodeTime(23, 0, 0, 0));
  EXPECT_EQ(march.TimeText(3600.5), "00:00:00.500");
  // The calendar's ends: no date beyond them.
  EXPECT_EQ(TPreviewClock(EncodeDate(1, 1, 2)).DateText(-1), "1 Jan 0001");
  EXPECT_EQ(TPreviewClock(EncodeDate(1, 1, 1)).DateText(-1), "");
  EXPECT_EQ(TPreviewClock(EncodeDate(9999, 12, 30)).DateText(1), "31 Dec 9999");
  EXPECT_EQ(TPreviewClock(EncodeDate(9999, 12, 31)).DateText(1), "");

  // A start that is not finite, or that lies a billion days from the day count's start, leaves the
  // clock unknown. TimeText then counts from midnight, so 61 s shows 00:01:01.000.
  for (const double start : {std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(), 1e9, -1e9}) {
    SCOPED_TRACE(start);
    const TPreviewClock unknown(start);
    EXPECT_FALSE(unknown.Known());
    EXPECT_EQ(unknown.DayOffset(), 0);
    EXPECT_EQ(unknown.StartText(), "");
    EXPECT_EQ(unknown.DateText(), "");
    EXPECT_EQ(unknown.TimeText(61), "00:01:01.000");
  }
}

// Steps under a second are checked against the 110 pixels, whole seconds against 80. At 0.0124 s
// per pixel, 80 pixels span 0.992 s, so 1 s fits; 0.0126 gives 1.008 s and needs 2. At 0.005, 110
// pixels span 0.55 s, too much for 0.5, so 1 s is chosen.
TEST(AxisStep, TheSmallestStepWhoseLabelsFit) {
  // Labels need 80 pixels, 110 with milliseconds.
  struct Case {
    double secondsPerPixel;
    double step;
  } cases[] = {
      {1e-6, 0.001},  // the finest step when everything fits
      {1e-5, 0.002},
      {0.001, 0.2},
      {0.005, 1},
      {0.0124, 1},
      {0.0126, 2},
      {1, 120},
      {3600.0 * 24 / 1920, 3600},
      {10, 900},
      {1e3, 86400},
      {1e6, 86400},  // the longest step when none fits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.secondsPerPixel);
    EXPECT_EQ(AxisStep(c.secondsPerPixel, 80, 110), c.step);
  }
  // Each step divides a day, so that the ticks fall on round times of the clock.
  for (const double step : AxisSteps()) EXPECT_NEAR(std::remainder(86400, step), 0, 1e-9) << step;
}

// Gathers the labels in tick order so that a whole axis compares with one vector.
std::vector<std::string> Labels(const std::vector<TAxisTick>& ticks) {
  std::vector<std::string> labels;
  for (const TAxisTick& tick : ticks) labels.push_back(tick.Label);
  return labels;
}

// Clock is seconds from the recording's start. The first 10 s tick, 13:05:10, lies 0.75 s in;
// 14:00:00 lies 3290.75 s in. Midnight lies 86400 - 47109.25 = 39290.75 s in and is labelled with
// the date. A round time exactly at the view's start is kept.
TEST(AxisTicks, RoundTimesOfTheRecordingsClock) {
  // The recording starts at 13:05:09.250.
  const TPreviewClock clock(EncodeDate(2024, 3, 5) + EncodeTime(13, 5, 9, 250));
  struct Case {
    const char* name;
    double viewStart, viewLength, step;
    std::vector<std::string> labels;
    double firstClock;
  } cases[] = {
      {"ten seconds", 0, 40, 10, {"13:05:10", "13:05:20", "13:05:30", "13:05:40"}, 0.75},
      {"milliseconds", 1, 0.3, 0.1, {"13:05:10.300", "13:05:10.400", "13:05:10.500"}, 1.05},
      {"hours", 0, 3 * 3600, 3600, {"14:00:00", "15:00:00", "16:00:00"}, 3290.75},
      {"a tick at the view's start", 50.75, 10, 10, {"13:06:00", "13:06:10"}, 50.75},
      {"days: dates at midnight",
       0,
       3 * 86400,
       86400,
       {"6 Mar 2024", "7 Mar 2024", "8 Mar 2024"},
       39290.75},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<TAxisTick> ticks = AxisTicks(clock, c.viewStart, c.viewLength, c.step);
    EXPECT_EQ(Labels(ticks), c.labels);
    // Stops the case before front() is read from an empty list.
    ASSERT_FALSE(ticks.empty());
    EXPECT_NEAR(ticks.front().Clock, c.firstClock, 1e-6);
    // Every tick lies inside the view, with both ends included to within 1e-6.
    for (const TAxisTick& tick : ticks) {
      EXPECT_GE(tick.Clock, c.viewStart - 1e-6);
      EXPECT_LE(tick.Clock, c.viewStart + c.viewLength + 1e-6);
    }
  }
  // Without a known start, the clock counts from midnight and day ticks show times.
  EXPECT_EQ(Labels(AxisTicks(TPreviewClock(), 0, 86400, 86400)),
            (std::vector<std::string>{"00:00:00", "00:00:00"}));
  // A zero step or a NaN view start yields no ticks at all.
  EXPECT_TRUE(AxisTicks(clock, 0, 10, 0).empty());
  EXPECT_TRUE(AxisTicks(clock, std::numeric_limits<double>::quiet_NaN(), 10, 1).empty());
}

}  // namespace
}  // namespace korvane
