// The conversion run over a time window: the stretch of a whole conversion, or the filter and
// the groups started afresh at the window's first sample.
#include "Conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "Exceptions.h"
#include "TestConvert.h"
#include "TestEdf.h"
#include "TestSettings.h"
#include "TestSupport.h"
#include "TestWav.h"
#include "uEDF.h"
#include "uFilter.h"

namespace korvane {
namespace {

using testing::TTestRecording;
using testing::TTestSignal;

// Two signals of 50 samples per 0.25 s record (200 Hz), 24 records: 6 s.
constexpr int32_t kPerRecord = 50;
// With 50 samples in each of 24 records the recording holds 1200 samples per signal. This is why a
// window from sample 27 to the end below covers 1173 of them.
constexpr int32_t kRecords = 24;

// Each sample is a function of its index n across the whole recording, so a test can rebuild any
// stretch from n alone by taking n / kPerRecord as the record and n % kPerRecord as the sample in
// it. The values stay between 1000 and 8800, well inside 16 bits.
int16_t Signal1(int32_t q, int32_t j) {
  const int32_t n = q * kPerRecord + j;
  return static_cast<int16_t>(4000 + 3000 * std::sin(0.05 * n) + (n % 7) * 300);
}
// Values run from 11001 to 20000. n * 37 is at most 1199 * 37 = 44363, so the int32 product cannot
// overflow.
int16_t Signal2(int32_t q, int32_t j) {
  const int32_t n = q * kPerRecord + j;
  return static_cast<int16_t>(20000 - (n * 37) % 9000);
}

// SetUp writes the same two-signal recording into a fresh temporary directory before each test,
// and every conversion in the test reads it from there.
class TimeWindowRunTest : public ::testing::Test {
protected:
  void SetUp() override {
    TTestRecording rec;
    rec.Records = kRecords;
    rec.Duration = "0.25";
    // The two signals have different digital and physical ranges. The filter test takes its gains
    // from these ranges: 65535 digits over 1000 for the first signal, 4095 over 400 for the
    // second.
    rec.Signals = {TTestSignal{"EEG 1", kPerRecord, "-500", "500", "-32768", "32767", Signal1},
                   TTestSignal{"EEG 2", kPerRecord, "-200", "200", "-2048", "2047", Signal2}};
    testing::WriteTestRecording(m_Dir / "in.edf", rec);
  }

  // The request, with the time window read from its texts as a door reads them.
  TConversionRequest Settings(const std::string& name, int k, bool stereo, bool filter,
                              const std::string& start = {}, const std::string& length = {}) const {
    // An empty start reads as the recording's start and an empty length as up to its end, as the
    // cases below show. Every text these tests pass is expected to parse.
    TConversionProblems problems;
    const TTimeWindow window = ReadTimeWindowTexts(start, length, problems);
    EXPECT_TRUE(problems.empty());
    // Made whole rather than assigned field by field: a literal assigned to a member string
    // makes GCC 12 warn falsely about overlapping copies at -O3.
    return TConversionRequest{.WavFileName = (m_Dir / name).string(),
                              .WavFileNameAsGiven = false,
                              .Channel1 = 1,
                              .Stereo = stereo,
                              .Channel2 = 2,
                              .ReplayRate = 8000,
                              .SubSample = k,
                              .FilterOn = filter,
                              .Cutoff = 3,
                              .Window = window};
  }

  testing::TWavContents Convert(const TConversionRequest& settings) {
    return testing::Convert(m_Dir / "in.edf", settings);
  }

  // The time texts and the refusal messages in this file use full stops as their decimal sign.
  ScopedFormatSettings m_Settings{testing::DotSettings()};
  testing::TTempDir m_Dir;
};

// The groups of k samples of each channel summed and held to 16 bits, channels interleaved.
std::vector<int16_t> Frames(const std::vector<std::vector<int16_t>>& channels, int k) {
  // Only whole groups are written: frame f needs (f + 1) * k samples. With k = 3 and 640 samples,
  // that makes 213 frames, and the last sample is dropped.
  std::vector<int16_t> out;
  for (std::size_t f = 0; (f + 1) * static_cast<std::size_t>(k) <= channels[0].size(); ++f)
    for (const std::vector<int16_t>& x : channels) {
      int64_t sum = 0;
      for (int i = 0; i < k; ++i) sum += x[f * static_cast<std::size_t>(k) + i];
      // The sum is taken in 64 bits and then clamped, so a group that overflows 16 bits is held at
      // full scale instead of wrapping.
      out.push_back(static_cast<int16_t>(std::clamp<int64_t>(sum, -32768, 32767)));
    }
  return out;
}

TEST_F(TimeWindowRunTest, WithoutFilterTheWindowIsAStretchOfTheWholeConversion) {
  struct Case {
    int k;
    bool stereo;
    const char* start;
    const char* length;
    int64_t firstSample, samples;
  };
  // The first sample is the start times 200 Hz, and the count is the length times 200 Hz. For
  // example, 1.37 s gives 274 and 1.5 s gives 300. An empty length runs to sample 1200.
  const std::vector<Case> cases{
      {1, false, "1", "2", 200, 400},            // whole records
      {1, false, "0.135", "", 27, 1173},         // from inside a record to the end
      {2, true, "0:00:01.37", "1.5", 274, 300},  // stereo, groups across records
      {3, false, "0.105", "0.6", 21, 120},      {4, true, "", "0.9", 0, 180},  // from the start
      {5, false, "5.5", "0.5", 1100, 100},                                     // to the very end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "k " << c.k << " from " << c.start << " for " << c.length);
    // A start on a multiple of k puts the window's groups on the same edges as the whole
    // conversion's groups. Only then can the window's frames be a stretch of the whole file's
    // frames.
    ASSERT_EQ(c.firstSample % c.k, 0);
    const testing::TWavContents whole = Convert(Settings("whole.wav", c.k, c.stereo, false));
    const TConversionRequest settings =
        Settings("window.wav", c.k, c.stereo, false, c.start, c.length);
    auto file = testing::OpenEdf(m_Dir / "in.edf");
    const TConversionPlan plan = PlanConversion(*file, settings);
    EXPECT_EQ(plan.FirstSample, c.firstSample);
    EXPECT_EQ(plan.SpanSamples, c.samples);
    EXPECT_EQ(plan.Frames, c.samples / c.k);

    const testing::TWavContents window = Convert(settings);
    ASSERT_TRUE(testing::WavConsistent(window));
    const std::size_t channels = c.stereo ? 2 : 1;
    ASSERT_EQ(window.Samples.size(), channels * static_cast<std::size_t>(c.samples / c.k));
    // The window starts firstSample / k frames into the whole conversion, and each frame holds one
    // sample per channel.
    const auto from =
        whole.Samples.begin() +
        static_cast<std::ptrdiff_t>(channels * static_cast<std::size_t>(c.firstSample / c.k));
    EXPECT_TRUE(std::equal(window.Samples.begin(), window.Samples.end(), from));
  }
}

TEST_F(TimeWindowRunTest, WithTheFilterTheWindowStartsAfresh) {
  // The window's samples alone, filtered in one call by a filter set up as the run does,
  // then summed in groups of k from the window's first sample.
  const auto gain = [](Extended digits, Extended physical) {
    return static_cast<double>((65534.0L / digits) * (physical / 1000));
  };
  const struct {
    int k;
    bool stereo;
    const char* start;
    const char* length;
    int64_t first, count;
  } cases[] = {{1, false, "0.3", "2", 60, 400}, {3, true, "1.01", "3.2", 202, 640}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "k " << c.k << " from " << c.start);
    const TConversionRequest settings =
        Settings("window.wav", c.k, c.stereo, true, c.start, c.length);
    const testing::TWavContents window = Convert(settings);
    ASSERT_TRUE(testing::WavConsistent(window));

    std::vector<std::vector<int16_t>> filtered;
    const double gains[] = {gain(65535, 1000), gain(4095, 400)};
    // Indexed by channel, so channel s is rebuilt from the same function that wrote it.
    int16_t (*const signals[])(int32_t, int32_t) = {Signal1, Signal2};
    for (std::size_t s = 0; s < (c.stereo ? 2u : 1u); ++s) {
      std::vector<int16_t> input, output(static_cast<std::size_t>(c.count));
      for (int64_t n = c.first; n < c.first + c.count; ++n)
        input.push_back(
            signals[s](static_cast<int32_t>(n / kPerRecord), static_cast<int32_t>(n % kPerRecord)));
      THPFilter filter;
      filter.SetInputKind(TSampleKind::skInt16);
      filter.SetOutputKind(TSampleKind::skInt16);
      filter.SetSetting(kSampleFrequencySetting, 200);
      filter.SetSetting(kFilterGainSetting, gains[s]);
      filter.SetSetting(kCutoffSetting, 3);
      // Reset after the settings starts the filter from rest at the window's first sample. The
      // frequency of 200 Hz and the cutoff of 3 match the recording and the request.
      filter.Reset();
      // The whole window goes through in one call, so the filter's state carries across record
      // edges just as it does in one continuous run.
      filter.Filter(input, output);
      filtered.push_back(output);
    }
    EXPECT_EQ(window.Samples, Frames(filtered, c.k));
  }
}

// "0:06" is the recording's full 6 s. With the filter on and k = 2, the bytes, header included,
// must equal those of a conversion with no window.
TEST_F(TimeWindowRunTest, AWindowOfAllIsTheWholeRecording) {
  const testing::TWavContents whole = Convert(Settings("whole.wav", 2, true, true));
  const TConversionRequest settings = Settings("all.wav", 2, true, true, "0", "0:06");
  const testing::TWavContents all = Convert(settings);
  EXPECT_EQ(all.Bytes, whole.Bytes);
}

TEST_F(TimeWindowRunTest, WindowsOutsideTheRecordingAreRefusedBeforeAnyFile) {
  struct Case {
    const char* start;
    const char* length;
    int k;
    const char* message;
  };
  // At 200 Hz, 5.99 s is sample 1198, which leaves 2 samples. That is fewer than one group of 4.
  const std::vector<Case> cases{
      {"6", "", 1, "The time window starts at 6 s, not before the end of the recording (6 s)"},
      {"5", "1.5", 1, "The time window from 5 s for 1.5 s ends after the recording (6 s)"},
      {"", "0", 1, "The time window's length (0 s) holds no sample"},
      {"5.99", "", 4, "The time window's 2 samples make no output frame at subsample factor 4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const TConversionRequest settings =
        Settings("refused.wav", c.k, false, false, c.start, c.length);
    auto file = testing::OpenEdf(m_Dir / "in.edf");
    IConversionObserver observer;
    EXPECT_EQ(
        testing::ErrorMessageOf<ERangeError>([&] { RunConversion(*file, settings, observer); }),
        c.message);
    // Each refusal comes before the WAV file is created.
    EXPECT_FALSE(std::filesystem::exists(m_Dir / "refused.wav"));
  }
  TConversionProblems problems;
  // A minutes field of 75 is refused, like "1:60" in the time text cases.
  ReadTimeWindowTexts("1:75", "", problems);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(ConversionProblemText(problems[0]),
            "The time window's start \"1:75\" is not a time: seconds (90 or 90.5) or h:mm:ss "
            "(0:01:30)");
}

}  // namespace
}  // namespace korvane
