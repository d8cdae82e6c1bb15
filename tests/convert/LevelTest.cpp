// Tests of the level of a run: a gain, normalising to a peak, and the clipped frames counted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Conversion.h"
#include "Exceptions.h"
#include "FormatSettings.h"
#include "TestEdf.h"
#include "TestSettings.h"
#include "TestSupport.h"
#include "TestWav.h"
#include "uEDFFile.h"

namespace korvane {
namespace {

using testing::ReadWav;
using testing::TTempDir;
using testing::TTestRecording;
using testing::TTestSignal;
using testing::TWavContents;
using testing::WavConsistent;

// Counts the clipped frames and cancels at the given poll (1 = after the first record).
class LevelObserver : public IConversionObserver {
public:
  explicit LevelObserver(int cancelAtPoll = 0) : m_CancelAtPoll(cancelAtPoll) {}

  bool Cancelled() override { return ++Polls == m_CancelAtPoll; }
  void Progress(int position) override { Positions.push_back(position); }
  void Clipped(std::span<const int64_t> perChannel) override {
    ClippedFrames.assign(perChannel.begin(), perChannel.end());
  }
  void Finished(TConversionResult result) override { Result = result; }

  int Polls = 0;
  std::vector<int> Positions;
  std::vector<int64_t> ClippedFrames;
  std::optional<TConversionResult> Result;

private:
  int m_CancelAtPoll;
};

TConversionRequest Request(const std::filesystem::path& wav, TLevel level, int32_t k = 1) {
  TConversionRequest request;
  request.WavFileName = wav.string();
  request.WavFileNameAsGiven = true;
  request.ReplayRate = 44100;
  request.SubSample = k;
  request.FilterOn = false;
  request.Level = level;
  return request;
}

// The largest magnitude of the samples.
int MaxMagnitude(const std::vector<int16_t>& samples) {
  int peak = 0;
  for (const int16_t v : samples) peak = std::max(peak, std::abs(static_cast<int>(v)));
  return peak;
}

class LevelTest : public ::testing::Test {
protected:
  ScopedFormatSettings m_Settings{testing::DotSettings()};
  TTempDir m_Dir;

  std::filesystem::path Edf() const { return m_Dir / "rec.edf"; }
  std::filesystem::path Wav() const { return m_Dir / "rec.wav"; }

  TWavContents Convert(const std::filesystem::path& edf, const TConversionRequest& request,
                       LevelObserver& observer,
                       TConversionThreads threads = TConversionThreads::Sequential) {
    auto file = testing::OpenEdf(edf);
    EXPECT_TRUE(file->IsValid());
    RunConversion(*file, request, observer, threads);
    EXPECT_TRUE(std::filesystem::exists(Wav()));
    return ReadWav(Wav());
  }
  TWavContents Convert(const TTestRecording& rec, const TConversionRequest& request,
                       LevelObserver& observer) {
    testing::WriteTestRecording(Edf(), rec);
    return Convert(Edf(), request, observer);
  }
};

TEST_F(LevelTest, GainOfSixDecibelsDoublesEveryUnsaturatedSampleExactly) {
  TTestRecording rec;
  rec.Records = 4;
  rec.Signals[0].SamplesPerRecord = 50;
  // Every value from -32768 to 32767 in steps, with both ends and the doubling's limits.
  rec.Signals[0].Sample = [](int32_t q, int32_t j) {
    const int32_t i = q * 50 + j;
    if (i == 0) return static_cast<int16_t>(16383);
    if (i == 1) return static_cast<int16_t>(16384);
    if (i == 2) return static_cast<int16_t>(-16384);
    if (i == 3) return static_cast<int16_t>(-16385);
    return static_cast<int16_t>(-32768 + (i * 331) % 65536);
  };
  for (const int32_t k : {1, 2}) {
    SCOPED_TRACE("k = " + std::to_string(k));
    LevelObserver asRecorded;
    const std::vector<int16_t> before = Convert(rec, Request(Wav(), {}, k), asRecorded).Samples;
    LevelObserver doubled;
    const TWavContents wav =
        Convert(rec, Request(Wav(), {.Mode = TLevelMode::Gain, .GainDb = 6.0206}, k), doubled);
    ASSERT_TRUE(WavConsistent(wav));
    ASSERT_EQ(wav.Samples.size(), before.size());
    int64_t unsaturated = 0;
    for (size_t i = 0; i < before.size(); ++i) {
      // Each input doubled and held to 16 bits, then summed: a frame whose inputs all double
      // within range is twice the recorded frame.
      const int32_t k2 = k;
      bool inRange = true;
      int64_t sum = 0;
      for (int32_t m = 0; m < k2; ++m) {
        const int32_t n = static_cast<int32_t>(i) * k2 + m;
        const int16_t v = rec.Signals[0].Sample(n / 50, n % 50);
        inRange = inRange && 2 * v <= 32767 && 2 * v >= -32768;
        sum += 2 * v;
      }
      if (!inRange || sum > 32767 || sum < -32768) continue;
      ++unsaturated;
      EXPECT_EQ(wav.Samples[i], 2 * before[i]) << "frame " << i;
    }
    EXPECT_GT(unsaturated, static_cast<int64_t>(before.size()) / 6);
  }
}

TEST_F(LevelTest, NormalisePutsThePeakAtTheTargetWithOneGainForBothChannels) {
  const std::filesystem::path fixtures = KORVANE_FIXTURES;
  struct Case {
    const char* file;
    int32_t channel1;
    std::optional<int32_t> channel2;  // stereo
    bool filter;
    int32_t k;
    TTimeWindow window;
    const char* what;
  } cases[] = {
      {"eeglab_test.edf", 1, {}, false, 1, {}, "low level (peak 104 as recorded)"},
      {"eeglab_test.edf", 1, 2, true, 3, {}, "low level, stereo"},
      {"edfjl_test_merged_edfplusD.edf", 1, {}, true, 1, {}, "high level (29773)"},
      {"edfjl_test_merged_edfplusD.edf", 1, 2, true, 3, {}, "high level, stereo"},
      {"alvw_edfdata.edf", 1, {}, true, 3, {}, "clipped as recorded"},
      {"pyedflib_test_generator.edf", 1, 2, true, 1, {.Start = 1, .Length = 3}, "a window"},
      {"pyedflib_test_generator.edf", 1, {}, false, 3, {.Start = 2.5, .Length = 1}, "window, k 3"},
  };
  for (const Case& c : cases) {
    for (const double target : {-1.0, -20.0}) {
      SCOPED_TRACE(std::string(c.file) + ", " + c.what + ", " + std::to_string(target));
      TConversionRequest request =
          Request(Wav(), {.Mode = TLevelMode::Normalise, .PeakDbfs = target}, c.k);
      request.Channel1 = c.channel1;
      request.Stereo = c.channel2.has_value();
      request.Channel2 = c.channel2.value_or(1);
      request.FilterOn = c.filter;
      request.Window = c.window;
      LevelObserver observer;
      const TWavContents wav = Convert(fixtures / c.file, request, observer);
      ASSERT_EQ(observer.Result, TConversionResult::Complete);
      ASSERT_TRUE(WavConsistent(wav));
      const int peak = MaxMagnitude(wav.Samples);
      EXPECT_NEAR(20 * std::log10(peak / 32767.0), target, 0.05);

      // The balance stays: each channel's peak relative to the other as recorded.
      if (!c.channel2) continue;
      request.Level = {};
      LevelObserver recorded;
      const std::vector<int16_t> before = Convert(fixtures / c.file, request, recorded).Samples;
      std::vector<int16_t> left, right, left0, right0;
      for (size_t i = 0; i + 1 < before.size(); i += 2) {
        left.push_back(wav.Samples[i]);
        right.push_back(wav.Samples[i + 1]);
        left0.push_back(before[i]);
        right0.push_back(before[i + 1]);
      }
      const double ratio = static_cast<double>(MaxMagnitude(left)) / MaxMagnitude(right);
      const double ratio0 = static_cast<double>(MaxMagnitude(left0)) / MaxMagnitude(right0);
      if (MaxMagnitude(left0) < 32767 && MaxMagnitude(right0) < 32767) {
        EXPECT_NEAR(ratio, ratio0, 0.02 * ratio0);
      }
    }
  }
}

TEST_F(LevelTest, AnAllZeroSignalStaysZero) {
  TTestRecording rec;
  rec.Signals[0].Sample = [](int32_t, int32_t) { return static_cast<int16_t>(0); };
  for (const bool filter : {false, true}) {
    TConversionRequest request = Request(Wav(), {.Mode = TLevelMode::Normalise}, 2);
    request.FilterOn = filter;
    LevelObserver observer;
    const TWavContents wav = Convert(rec, request, observer);
    EXPECT_EQ(observer.Result, TConversionResult::Complete);
    EXPECT_TRUE(WavConsistent(wav));
    EXPECT_EQ(wav.Samples, std::vector<int16_t>(6, 0));
    EXPECT_EQ(observer.ClippedFrames, std::vector<int64_t>{0});
  }
}

TEST_F(LevelTest, ClippedFramesAreCountedPerChannel) {
  TTestRecording rec;
  rec.Records = 5;
  rec.Signals.assign(2, TTestSignal{});
  rec.Signals[0].SamplesPerRecord = rec.Signals[1].SamplesPerRecord = 7;
  const auto big = [](int32_t q, int32_t j) {
    return static_cast<int16_t>(((q * 7 + j) * 7919) % 65536 - 32768);
  };
  const auto quiet = [](int32_t q, int32_t j) { return static_cast<int16_t>(q * 100 - j * 50); };
  rec.Signals[0].Sample = big;
  rec.Signals[1].Sample = quiet;
  // Counted here from the inputs: a frame is clipped when its sum leaves 16 bits or one of
  // its samples sits at full scale.
  const auto count = [&](const auto& sample, int32_t k, double factor) {
    int64_t clipped = 0;
    for (int32_t f = 0; f < 35 / k; ++f) {
      int64_t sum = 0;
      bool full = false;
      for (int32_t m = 0; m < k; ++m) {
        const int32_t n = f * k + m;
        const double scaled = std::nearbyint(sample(n / 7, n % 7) * factor);
        const auto v = static_cast<int64_t>(std::clamp(scaled, -32768.0, 32767.0));
        full = full || v >= 32767 || v <= -32767;
        sum += v;
      }
      clipped += (full || sum > 32767 || sum < -32768) ? 1 : 0;
    }
    return clipped;
  };
  struct Case {
    int32_t k;
    TLevel level;
    double factor;
  } cases[] = {
      {1, {}, 1},
      {3, {}, 1},
      {2, {.Mode = TLevelMode::Gain, .GainDb = 6.0206}, 2.0000000200000},
      {3, {.Mode = TLevelMode::Gain, .GainDb = 20}, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("k = " + std::to_string(c.k) + ", factor " + std::to_string(c.factor));
    TConversionRequest request = Request(Wav(), c.level, c.k);
    request.Stereo = true;
    request.Channel2 = 2;
    LevelObserver observer;
    const TWavContents wav = Convert(rec, request, observer);
    ASSERT_TRUE(WavConsistent(wav));
    const std::vector<int64_t> expected = {count(big, c.k, c.factor), count(quiet, c.k, c.factor)};
    EXPECT_GT(expected[0], 0);
    EXPECT_EQ(observer.ClippedFrames, expected);
  }
}

// A cancelled run keeps the blocks of one record's length it completed: the frames of the
// block in hand are neither in the file nor among the clipped ones.
TEST_F(LevelTest, ACancelledRunCountsOnlyTheClippedFramesItWrote) {
  TTestRecording rec;  // 3 records of 4 samples, all at full scale: every frame is clipped
  rec.Signals[0].Sample = [](int32_t, int32_t) { return static_cast<int16_t>(32767); };
  testing::WriteTestRecording(Edf(), rec);
  struct Case {
    int32_t k;
    int cancelAtPoll;  // 0: never
    std::size_t frames;
  } cases[] = {
      {1, 1, 4},                                   // a record's frames fill a block
      {2, 1, 0},                                   // 2 frames of a block of 4
      {2, 2, 4}, {3, 2, 0}, {3, 3, 4}, {2, 0, 6},  // complete: the last, incomplete block too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("k = " + std::to_string(c.k) + ", cancelled at poll " +
                 std::to_string(c.cancelAtPoll));
    LevelObserver observer(c.cancelAtPoll);
    const TWavContents wav = Convert(Edf(), Request(Wav(), {}, c.k), observer);
    ASSERT_TRUE(WavConsistent(wav));
    EXPECT_EQ(wav.Samples.size(), c.frames);
    EXPECT_EQ(observer.ClippedFrames, std::vector<int64_t>{static_cast<int64_t>(c.frames)});
  }
}

TEST_F(LevelTest, CancelInEachPassOfANormalisedRun) {
  TTestRecording rec;
  rec.Records = 6;
  testing::WriteTestRecording(Edf(), rec);
  for (const auto threads : {TConversionThreads::Sequential, TConversionThreads::ReadAhead}) {
    // In the first pass: no WAV file at all.
    std::filesystem::remove(Wav());
    {
      auto file = testing::OpenEdf(Edf());
      LevelObserver observer(2);
      EXPECT_EQ(
          RunConversion(*file, Request(Wav(), {.Mode = TLevelMode::Normalise}), observer, threads),
          TConversionResult::Cancelled);
      EXPECT_EQ(observer.Result, TConversionResult::Cancelled);
      EXPECT_FALSE(std::filesystem::exists(Wav()));
      EXPECT_EQ(observer.Positions, (std::vector<int>{17}));
    }
    // In the writing pass (after its second record): a valid file of the blocks done.
    {
      LevelObserver observer(6 + 2);
      const TWavContents wav =
          Convert(Edf(), Request(Wav(), {.Mode = TLevelMode::Normalise}), observer, threads);
      EXPECT_EQ(observer.Result, TConversionResult::Cancelled);
      EXPECT_TRUE(WavConsistent(wav));
      EXPECT_EQ(wav.Samples.size(), 8u);
      EXPECT_EQ(observer.Positions, (std::vector<int>{17, 33, 50, 67, 83, 100, 117}));
    }
  }
  // A whole run: the bar's first half for the first pass, its second for the writing.
  LevelObserver observer;
  Convert(Edf(), Request(Wav(), {.Mode = TLevelMode::Normalise}), observer);
  EXPECT_EQ(observer.Positions,
            (std::vector<int>{17, 33, 50, 67, 83, 100, 117, 133, 150, 167, 183, 200}));
}

TEST_F(LevelTest, TheRuleBookRefusesALevelOutsideItsRange) {
  testing::WriteTestRecording(Edf(), TTestRecording{});
  auto file = testing::OpenEdf(Edf());
  struct Case {
    TLevel level;
    std::optional<TConversionProblemKind> kind;
    const char* text;
  } cases[] = {
      {{}, {}, ""},
      {{.Mode = TLevelMode::Gain, .GainDb = -40}, {}, ""},
      {{.Mode = TLevelMode::Gain, .GainDb = 60}, {}, ""},
      {{.Mode = TLevelMode::Gain, .GainDb = 60.5},
       TConversionProblemKind::GainOutOfRange,
       "The gain 60.5 dB is outside -40 to +60 dB"},
      {{.Mode = TLevelMode::Gain, .GainDb = -41}, TConversionProblemKind::GainOutOfRange, ""},
      {{.Mode = TLevelMode::Gain, .GainDb = std::nan("")},
       TConversionProblemKind::GainOutOfRange,
       ""},
      {{.Mode = TLevelMode::Normalise, .PeakDbfs = 0}, {}, ""},
      {{.Mode = TLevelMode::Normalise, .PeakDbfs = -30}, {}, ""},
      {{.Mode = TLevelMode::Normalise, .PeakDbfs = 0.1},
       TConversionProblemKind::PeakOutOfRange,
       "The peak 0.1 dBFS to normalise to is outside -30 to 0 dBFS"},
      {{.Mode = TLevelMode::Normalise, .PeakDbfs = -31},
       TConversionProblemKind::PeakOutOfRange,
       ""},
      {{.Mode = TLevelMode::AsRecorded, .GainDb = 99, .PeakDbfs = 99}, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.level.GainDb) + " dB, " + std::to_string(c.level.PeakDbfs));
    const TConversionPlan plan = PlanConversion(*file, Request(Wav(), c.level));
    if (!c.kind) {
      EXPECT_TRUE(plan.Problems.empty());
      continue;
    }
    ASSERT_EQ(plan.Problems.size(), 1u);
    EXPECT_EQ(plan.Problems[0].Kind, *c.kind);
    if (*c.text != '\0') {
      EXPECT_EQ(ConversionProblemText(plan.Problems[0]), c.text);
    }
    LevelObserver observer;
    EXPECT_THROW(RunConversion(*file, Request(Wav(), c.level), observer), ERangeError);
  }
}

}  // namespace
}  // namespace korvane
