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
#include "TestConvert.h"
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
  // The default 0 never cancels: Polls is at least 1 when it is compared, so no poll can match 0.
  explicit LevelObserver(int cancelAtPoll = 0) : m_CancelAtPoll(cancelAtPoll) {}

  // Each poll counts up first, so only the poll whose number equals m_CancelAtPoll answers true.
  // With 2, the first poll runs on and the second cancels.
  bool Cancelled() override { return ++Polls == m_CancelAtPoll; }
  // Every position is kept in the order it came, so the tests can compare the run's whole progress
  // sequence.
  void Progress(int position) override { Positions.push_back(position); }
  // Each report replaces the last one rather than adding to it, so the observer holds the final
  // per-channel counts.
  void Clipped(std::span<const int64_t> perChannel) override {
    ClippedFrames.assign(perChannel.begin(), perChannel.end());
  }
  // Kept apart from RunConversion's return value, so tests can check both agree.
  void Finished(TConversionResult result) override { Result = result; }

  int Polls = 0;
  std::vector<int> Positions;
  // One count per channel from the last Clipped report; empty if the run never reported one.
  std::vector<int64_t> ClippedFrames;
  std::optional<TConversionResult> Result;

private:
  int m_CancelAtPoll;
};

// Builds a request with the filter off and the WAV path taken as given. Callers then overwrite
// channels, filter, cutoff or window as each case needs.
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
  // Each sample is widened to int before std::abs, so -32768 gives 32768. An empty vector gives 0.
  int peak = 0;
  for (const int16_t v : samples) peak = std::max(peak, std::abs(static_cast<int>(v)));
  return peak;
}

class LevelTest : public ::testing::Test {
protected:
  // Format settings held while each test of the fixture runs.
  ScopedFormatSettings m_Settings{testing::DotSettings()};
  TTempDir m_Dir;

  std::filesystem::path Edf() const { return m_Dir / "rec.edf"; }
  std::filesystem::path Wav() const { return m_Dir / "rec.wav"; }

  // Writes `rec` over Edf() on every call, so each conversion reads the recording just given. It
  // checks the result against `expected`, which defaults to a complete sequential run.
  TWavContents Convert(const TTestRecording& rec, const TConversionRequest& request,
                       LevelObserver& observer,
                       TConversionThreads threads = TConversionThreads::Sequential,
                       TConversionResult expected = TConversionResult::Complete) {
    testing::WriteTestRecording(Edf(), rec);
    return testing::Convert(Edf(), request, observer, threads, expected);
  }
};

// 6.0206 dB is 20·log10(2), a factor of 2. Frames whose inputs and sums stay within 16 bits must
// come out exactly twice the as-recorded frame.
TEST_F(LevelTest, GainOfSixDecibelsDoublesEveryUnsaturatedSampleExactly) {
  TTestRecording rec;
  rec.Records = 4;
  rec.Signals[0].SamplesPerRecord = 50;
  // Every value from -32768 to 32767 in steps, with both ends and the doubling's limits.
  rec.Signals[0].Sample = [](int32_t q, int32_t j) {
    const int32_t i = q * 50 + j;
    // The first four samples sit at the doubling's limits: 16383→32766 and -16384→-32768 fit,
    // while 16384→32768 and -16385→-32770 do not.
    if (i == 0) return static_cast<int16_t>(16383);
    if (i == 1) return static_cast<int16_t>(16384);
    if (i == 2) return static_cast<int16_t>(-16384);
    if (i == 3) return static_cast<int16_t>(-16385);
    return static_cast<int16_t>(-32768 + (i * 331) % 65536);
  };
  // k 2 also checks sums: a frame is the sum of two doubled inputs.
  for (const int32_t k : {1, 2}) {
    SCOPED_TRACE("k = " + std::to_string(k));
    LevelObserver asRecorded;
    // The reference run uses the default level, which is as recorded.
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
      // Recomputes frame i from its k inputs at positions i·k+m. For k 2, frame 3 sums inputs 6
      // and 7.
      for (int32_t m = 0; m < k2; ++m) {
        const int32_t n = static_cast<int32_t>(i) * k2 + m;
        const int16_t v = rec.Signals[0].Sample(n / 50, n % 50);
        // 2 * v is computed in int, so the range test itself cannot overflow.
        inRange = inRange && 2 * v <= 32767 && 2 * v >= -32768;
        sum += 2 * v;
      }
      // Frames where any input or the sum saturates are skipped, since holding at full scale
      // breaks the exact doubling.
      if (!inRange || sum > 32767 || sum < -32768) continue;
      ++unsaturated;
      EXPECT_EQ(wav.Samples[i], 2 * before[i]) << "frame " << i;
    }
    // At least a sixth of the frames must be compared, so the test cannot pass on nearly no
    // frames. For k 1 that is more than 33 of 200.
    EXPECT_GT(unsaturated, static_cast<int64_t>(before.size()) / 6);
  }
}

TEST_F(LevelTest, NormalisePutsThePeakAtTheTargetWithOneGainForBothChannels) {
  // KORVANE_FIXTURES names the directory of recordings shared by these tests.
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
      {"alvw_ekg.bdf", 1, {}, true, 2, {}, "24-bit, clipped as recorded"},
      {"bdfjl_Newtest17-256.bdf", 1, {}, false, 1, {}, "24-bit, a large offset unfiltered"},
      {"bdfjl_Newtest17-256.bdf", 1, 2, true, 3, {}, "24-bit, stereo"},
      {"edfio_test_subsecond.bdf", 1, {}, false, 3, {}, "24-bit, a 16-bit range"},
  };
  for (const Case& c : cases) {
    // Each case is normalised to two targets, near full scale and 20 dB down.
    for (const double target : {-1.0, -20.0}) {
      SCOPED_TRACE(std::string(c.file) + ", " + c.what + ", " + std::to_string(target));
      TConversionRequest request =
          Request(Wav(), {.Mode = TLevelMode::Normalise, .PeakDbfs = target}, c.k);
      request.Channel1 = c.channel1;
      request.Stereo = c.channel2.has_value();
      // When mono, Channel2 is still filled; only Stereo decides whether it is read.
      request.Channel2 = c.channel2.value_or(1);
      request.FilterOn = c.filter;
      request.Window = c.window;
      LevelObserver observer;
      const TWavContents wav = testing::Convert(fixtures / c.file, request, observer);
      ASSERT_EQ(observer.Result, TConversionResult::Complete);
      ASSERT_TRUE(WavConsistent(wav));
      const int peak = MaxMagnitude(wav.Samples);
      // The peak in dBFS must be within 0.05 dB of the target. For -1 dBFS the peak is about
      // 32767·10^(-1/20) ≈ 29204; for -20 it is about 3277.
      EXPECT_NEAR(20 * std::log10(peak / 32767.0), target, 0.05);

      // The balance stays: each channel's peak relative to the other as recorded.
      if (!c.channel2) continue;
      // The same request at the recorded level gives the reference for the channel balance.
      request.Level = {};
      LevelObserver recorded;
      const std::vector<int16_t> before =
          testing::Convert(fixtures / c.file, request, recorded).Samples;
      std::vector<int16_t> left, right, left0, right0;
      // Samples are interleaved left, right, so even indices are left and odd ones are right.
      for (size_t i = 0; i + 1 < before.size(); i += 2) {
        left.push_back(wav.Samples[i]);
        right.push_back(wav.Samples[i + 1]);
        left0.push_back(before[i]);
        right0.push_back(before[i + 1]);
      }
      const double ratio = static_cast<double>(MaxMagnitude(left)) / MaxMagnitude(right);
      const double ratio0 = static_cast<double>(MaxMagnitude(left0)) / MaxMagnitude(right0);
      // The ratio is only compared when neither reference channel reaches 32767. A peak held at
      // full scale no longer shows its channel's true level.
      if (MaxMagnitude(left0) < 32767 && MaxMagnitude(right0) < 32767) {
        // A single gain for both channels keeps their peak ratio within 2%.
        EXPECT_NEAR(ratio, ratio0, 0.02 * ratio0);
      }
    }
  }
}

// A 0 dB gain must give byte-identical files and equal clipped counts to an as-recorded run, over
// every fixture that converts.
TEST_F(LevelTest, AGainOfZeroDecibelsWritesTheBytesOfAsRecorded) {
  // Every recording that converts, 16-bit and 24-bit, its first two signals with the filter
  // on and off, each sample alone and summed three at a time (where the filter holds a
  // sample, and where a sum is held).
  const TLevel zero = {.Mode = TLevelMode::Gain, .GainDb = 0};
  int compared = 0;
  for (const auto& entry : std::filesystem::directory_iterator(KORVANE_FIXTURES)) {
    const std::filesystem::path recording = entry.path();
    // Only EDF and BDF recordings are tried; files that do not open as valid are skipped.
    if (recording.extension() != ".edf" && recording.extension() != ".bdf") continue;
    const auto file = testing::OpenEdf(recording);
    if (!file->IsValid()) continue;
    // At most the first two signals, fewer when a recording has only one.
    for (int32_t signal = 1; signal <= std::min(file->SignalCount(), 2); ++signal)
      for (const bool filter : {true, false})
        for (const int32_t k : {1, 3}) {
          SCOPED_TRACE(recording.filename().string() + ", signal " + std::to_string(signal) +
                       (filter ? ", filter on" : ", filter off") + ", k " + std::to_string(k));
          TConversionRequest request = Request(Wav(), {}, k);
          request.Channel1 = signal;
          request.FilterOn = filter;
          // Combinations the plan reports problems for are skipped, not failed.
          if (!PlanConversion(*file, request).Problems.empty()) continue;
          LevelObserver asRecorded;
          const std::string before = testing::Convert(recording, request, asRecorded).Bytes;
          request.Level = zero;
          LevelObserver gain;
          // The whole file is compared, header included, not just the samples.
          EXPECT_EQ(testing::Convert(recording, request, gain).Bytes, before);
          EXPECT_EQ(gain.ClippedFrames, asRecorded.ClippedFrames);
          ++compared;
        }
  }
  // More than 60 combinations must have run, so most fixtures are really exercised.
  EXPECT_GT(compared, 60) << compared;
}

// The peak is 0, so normalising has no level to scale to; the output must still be all zeros with
// nothing clipped.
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
    // The default recording's 12 samples, summed two at a time, give 6 frames.
    EXPECT_EQ(wav.Samples, std::vector<int16_t>(6, 0));
    EXPECT_EQ(observer.ClippedFrames, std::vector<int64_t>{0});
  }
}

// A recording of 4-sample records holding `left` and, when not empty, `right` (as many),
// digital -32767..32767 over -physical..physical: the filter's gain is physical / 500.
TTestRecording Holding(const std::vector<int16_t>& left, const std::vector<int16_t>& right,
                       const char* physical) {
  TTestRecording rec;
  // Records are whole groups of 4; trailing samples beyond a multiple of 4 are not written.
  rec.Records = static_cast<int32_t>(left.size()) / 4;
  rec.Signals.assign(right.empty() ? 1 : 2, TTestSignal{});
  for (size_t s = 0; s < rec.Signals.size(); ++s) {
    TTestSignal& signal = rec.Signals[s];
    signal.DigMin = "-32767";
    signal.DigMax = "32767";
    // With digital -32767..32767 over a symmetric physical range, the filter's gain is physical /
    // 500. For example, "500.02" gives 1.00004.
    signal.PhysMin = std::string("-") + physical;
    signal.PhysMax = physical;
    // The samples are copied into the lambda, so it stays usable after the arguments are gone.
    const std::vector<int16_t> samples = s == 0 ? left : right;
    signal.Sample = [samples](int32_t q, int32_t j) {
      return samples[static_cast<size_t>(q * 4 + j)];
    };
  }
  return rec;
}

TEST_F(LevelTest, ClippedSamplesAreThoseHeldOnTheWay) {
  // The filter runs with cutoff 0: each output is the filter's gain times the sample.
  // Counted by hand: a written sample is clipped when a value on the way to it (a rounded
  // filtered or scaled value, or the sum of its group) lay outside -32768..32767.
  const TLevel gain2 = {.Mode = TLevelMode::Gain, .GainDb = 6.0206};  // x 2.00000002
  const TLevel full = {.Mode = TLevelMode::Normalise, .PeakDbfs = 0};
  struct Case {
    const char* what = "";
    std::vector<int16_t> left = {}, right = {};  // no right: mono
    int32_t k = 1;
    bool filter = false;
    const char* physical = "500";  // the filter's gain 1
    TLevel level = {};
    int cancelAtPoll = 0;
    std::vector<int16_t> written = {};
    std::vector<int64_t> clipped = {};
  } cases[] = {
      {.what = "recorded samples at full scale, as recorded",
       .left = {0, 32767, -32768, 12},
       .written = {0, 32767, -32768, 12},
       .clipped = {0}},
      {.what = "the same filtered at gain 1: -32768 is written -32767 but lay within 16 bits",
       .left = {0, 32767, -32768, 12},
       .filter = true,
       .written = {0, 32767, -32767, 12},
       .clipped = {0}},
      {.what = "a filtered value that rounds to exactly 32767 (32767.33)",
       .left = {32767, 100, -32000, 0},
       .filter = true,
       .physical = "500.005",
       .written = {32767, 100, -32000, 0},
       .clipped = {0}},
      {.what = "a filtered value that rounds to 32768 (32768.31)",
       .left = {32767, 0, 0, 0},
       .filter = true,
       .physical = "500.02",
       .written = {32767, 0, 0, 0},
       .clipped = {1}},
      {.what = "sums of 32768 and -32769, k 2",
       .left = {16384, 16384, 16383, 16384, -16384, -16384, -16384, -16385},
       .k = 2,
       .written = {32767, 32767, -32768, -32768},
       .clipped = {2}},
      {.what = "a gain that pushes three samples over (-32768.0003 rounds within)",
       .left = {16383, 16384, -16384, -16385, 20000, 100, 0, -5},
       .level = gain2,
       .written = {32766, 32767, -32768, -32768, 32767, 200, 0, -10},
       .clipped = {3}},
      {.what = "a held sample in a group whose sum fits, and one whose sum is held too, k 2",
       .left = {1, 2, 20000, -10000, 3, 4, 5, 20000},
       .k = 2,
       .level = gain2,
       .written = {6, 12767, 14, 32767},
       .clipped = {2}},
      {.what = "k 3: a group spanning records, its held sample in the first; the open group "
               "at the end is not written",
       .left = {0, 0, 0, 20000, -10000, 7, 0, 20000},
       .k = 3,
       .level = gain2,
       .written = {0, 12781},
       .clipped = {1}},
      {.what = "normalised to 0 dBFS",
       .left = {1000, -300, 250, 0},
       .level = full,
       .written = {32767, -9830, 8192, 0},
       .clipped = {0}},
      {.what = "normalised to 0 dBFS, a negative peak",
       .left = {-1000, 300, 250, 0},
       .level = full,
       .written = {-32767, 9830, 8192, 0},
       .clipped = {0}},
      {.what = "normalised to 0 dBFS through the filter",
       .left = {1000, -300, 250, 0},
       .filter = true,
       .level = full,
       .written = {32767, -9830, 8192, 0},
       .clipped = {0}},
      {.what = "stereo, k 2: a sum of 40000 on the left only",
       .left = {20000, 20000, 1, 2},
       .right = {100, 200, 300, 400},
       .k = 2,
       .written = {32767, 300, 3, 700},
       .clipped = {1, 0}},
      {.what = "stereo with the filter, the right held (32768.31, -32769.31)",
       .left = {10, 0, 0, 0},
       .right = {32767, -32768, 5, 0},
       .filter = true,
       .physical = "500.02",
       .written = {10, 32767, 0, -32767, 0, 5, 0, 0},
       .clipped = {0, 2}},
      {.what = "cancelled after a record: its block is written",
       .left = {20000, 0, 0, 0, 20000, 0, 0, 0},
       .level = gain2,
       .cancelAtPoll = 1,
       .written = {32767, 0, 0, 0},
       .clipped = {1}},
      {.what = "cancelled inside a block: nothing written, nothing counted",
       .left = {20000, 20000, 0, 0, 5, 5, 5, 5},
       .k = 2,
       .cancelAtPoll = 1,
       .written = {},
       .clipped = {0}},
  };
  for (const Case& c : cases) {
    // Each case runs both sequentially and with read-ahead, and both must give the same samples
    // and counts.
    for (const auto threads : {TConversionThreads::Sequential, TConversionThreads::ReadAhead}) {
      SCOPED_TRACE(std::string(c.what) +
                   (threads == TConversionThreads::ReadAhead ? ", read ahead" : ""));
      TConversionRequest request = Request(Wav(), c.level, c.k);
      request.FilterOn = c.filter;
      // Cutoff 0 leaves only the filter's gain, as the test's comment states.
      request.Cutoff = 0;
      request.Stereo = !c.right.empty();
      // The second signal is read only when `right` makes the request stereo.
      request.Channel2 = 2;
      LevelObserver observer(c.cancelAtPoll);
      const TWavContents wav =
          Convert(Holding(c.left, c.right, c.physical), request, observer, threads,
                  c.cancelAtPoll > 0 ? TConversionResult::Cancelled : TConversionResult::Complete);
      EXPECT_TRUE(WavConsistent(wav));
      EXPECT_EQ(wav.Samples, c.written);
      EXPECT_EQ(observer.ClippedFrames, c.clipped);
    }
  }
}

// A cancelled run keeps the blocks of one record's length it completed: the frames of the
// block in hand are neither in the file nor among the clipped ones.
TEST_F(LevelTest, ACancelledRunCountsOnlyTheClippedFramesItWrote) {
  // Every sample is 32767, so every sum of two or more clips. A block is one record's length, 4
  // frames.
  TTestRecording rec;  // 3 records of 4 samples, all at full scale: every sum of two or more clips
  rec.Signals[0].Sample = [](int32_t, int32_t) { return static_cast<int16_t>(32767); };
  struct Case {
    int32_t k;
    int cancelAtPoll;  // 0: never
    std::size_t frames;
    int64_t clipped;
  } cases[] = {
      {1, 1, 4, 0},  // a record's frames fill a block; a lone 32767 is written as it is
      {2, 1, 0, 0},  // 2 frames of a block of 4, dropped
      {2, 2, 4, 4}, {3, 2, 0, 0},
      {3, 3, 4, 4}, {2, 0, 6, 6},  // complete: the last, incomplete block too
  };
  // Worked case k 2, cancelled at poll 2: 8 samples make 4 frames, one full block, each frame
  // summing 65534, so 4 are written and 4 clipped. For k 3 at poll 2, 8 samples make 2 frames, not
  // a full block, so nothing is written or counted.
  for (const Case& c : cases) {
    SCOPED_TRACE("k = " + std::to_string(c.k) + ", cancelled at poll " +
                 std::to_string(c.cancelAtPoll));
    LevelObserver observer(c.cancelAtPoll);
    const TWavContents wav =
        Convert(rec, Request(Wav(), {}, c.k), observer, TConversionThreads::Sequential,
                c.cancelAtPoll == 0 ? TConversionResult::Complete : TConversionResult::Cancelled);
    ASSERT_TRUE(WavConsistent(wav));
    EXPECT_EQ(wav.Samples.size(), c.frames);
    EXPECT_EQ(observer.ClippedFrames, std::vector<int64_t>{c.clipped});
  }
}

TEST_F(LevelTest, CancelInEachPassOfANormalisedRun) {
  TTestRecording rec;
  // Six records give the progress bar six steps per pass, each about 100/6 ≈ 16.67, rounded to 17,
  // 33 and so on.
  rec.Records = 6;
  testing::WriteTestRecording(Edf(), rec);
  for (const auto threads : {TConversionThreads::Sequential, TConversionThreads::ReadAhead}) {
    // In the first pass: no WAV file at all.
    std::filesystem::remove(Wav());
    {
      auto file = testing::OpenEdf(Edf());
      // Poll 2 falls in the first pass, which reads without writing, so no WAV file must exist
      // afterwards.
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
      // The first pass takes 6 polls, so poll 8 is the writing pass's second record. Its two
      // records of 4 samples leave 8 samples.
      LevelObserver observer(6 + 2);
      const TWavContents wav =
          testing::Convert(Edf(), Request(Wav(), {.Mode = TLevelMode::Normalise}), observer,
                           threads, TConversionResult::Cancelled);
      EXPECT_EQ(observer.Result, TConversionResult::Cancelled);
      EXPECT_TRUE(WavConsistent(wav));
      EXPECT_EQ(wav.Samples.size(), 8u);
      EXPECT_EQ(observer.Positions, (std::vector<int>{17, 33, 50, 67, 83, 100, 117}));
    }
  }
  // A whole run: the bar's first half for the first pass, its second for the writing.
  LevelObserver observer;
  // The full run reports twelve positions reaching 200: six for the first pass and six for the
  // writing pass.
  testing::Convert(Edf(), Request(Wav(), {.Mode = TLevelMode::Normalise}), observer);
  EXPECT_EQ(observer.Positions,
            (std::vector<int>{17, 33, 50, 67, 83, 100, 117, 133, 150, 167, 183, 200}));
}

// Gain must lie within -40..+60 dB and the peak within -30..0 dBFS. NaN is refused, and the
// As-recorded mode ignores both values.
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
    // The trace shows both values, since either one may be the value under test.
    SCOPED_TRACE(std::to_string(c.level.GainDb) + " dB, " + std::to_string(c.level.PeakDbfs));
    const TConversionPlan plan = PlanConversion(*file, Request(Wav(), c.level));
    if (!c.kind) {
      EXPECT_TRUE(plan.Problems.empty());
      continue;
    }
    // An out-of-range level must give exactly one problem, of the expected kind.
    ASSERT_EQ(plan.Problems.size(), 1u);
    EXPECT_EQ(plan.Problems[0].Kind, *c.kind);
    // The problem text is checked only for cases that give one.
    if (*c.text != '\0') {
      EXPECT_EQ(ConversionProblemText(plan.Problems[0]), c.text);
    }
    LevelObserver observer;
    // Running a request the plan refuses must throw ERangeError rather than convert.
    EXPECT_THROW(RunConversion(*file, Request(Wav(), c.level), observer), ERangeError);
  }
}

}  // namespace
}  // namespace korvane
