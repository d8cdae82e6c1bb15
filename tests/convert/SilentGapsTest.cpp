// A discontinuous recording's gaps written as silence: where the gaps fall, the sound on the
// recording's clock, the recorded samples as the joined run writes them, and the refusals.
#include "SilentGaps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Conversion.h"
#include "EventFrames.h"
#include "RecordingFacts.h"
#include "TestAnnotated.h"
#include "TestConvert.h"
#include "TestSettings.h"
#include "TestSpectra.h"
#include "TestSupport.h"
#include "TestWav.h"
#include "WaveReader.h"
#include "uEDF.h"

namespace korvane {
namespace {

// ---- Where the gaps fall ------------------------------------------------------------------

// Records of 1 s at 10 samples a record (10 Hz): 0..2 s, 3.5..4.5 s, 4.4..5.4 s (starting
// before the one before ends), 9.04..10.04 s (a gap of 3.64 s), 10.06..11.06 s (0.02 s: under
// half a sample).
TRecordClock Clock() {
  return TRecordClock({{0, 0}, {2, 3.5}, {3, 4.4}, {4, 9.04}, {5, 10.06}}, 1, 6);
}

TEST(SilentGaps, EachGapItsDurationInSamplesInsideTheWindow) {
  const struct {
    const char* what;
    int64_t first;
    int64_t span;
    std::vector<TSilentGap> gaps;
  } cases[] = {
      {"all of it", 0, 60, {{20, 15, 15}, {40, 36, 51}}},
      // A gap counts only with samples of the window on both sides of it.
      {"from the first sample after the first gap", 20, 40, {{20, 36, 36}}},
      {"up to the first gap", 0, 20, {}},
      {"up to the first sample after it", 0, 21, {{20, 15, 15}}},
      {"inside one stretch", 41, 5, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<TSilentGap> gaps = SilentGaps(Clock(), 10, 10, c.first, c.span);
    EXPECT_EQ(gaps, c.gaps);
    EXPECT_EQ(SilentSamples(gaps), c.gaps.empty() ? 0 : c.gaps.back().Through);
  }
}

TEST(SilentGaps, AHugeGapIsCountedUpToALimitNotAllocated) {
  const TRecordClock clock({{0, 0}, {1, 1e300}}, 1, 2);
  const std::vector<TSilentGap> gaps = SilentGaps(clock, 256, 256, 0, 512);
  ASSERT_EQ(gaps.size(), 1U);
  EXPECT_EQ(gaps[0].Samples, kMaxGapSamples);
}

TEST(SilentGaps, SoundPositionsOfSamplesAndMoments) {
  const std::vector<TSilentGap> gaps = SilentGaps(Clock(), 10, 10, 0, 60);
  const struct {
    int64_t sample;
    int64_t position;
  } samples[] = {{-3, -3}, {0, 0}, {19, 19}, {20, 35}, {39, 54}, {40, 91}, {59, 110}};
  for (const auto& s : samples) EXPECT_EQ(SoundPosition(gaps, s.sample), s.position) << s.sample;

  const struct {
    double moment;
    int64_t position;
  } moments[] = {
      {0, 0},     {1.95, 20},  // the last sample's period: into the gap's first sample
      {2.0, 20},  {2.55, 26},  // in the gap: its silence
      {3.5, 35},  {3.52, 36},  // after it: the recorded samples again
      {9.04, 91},
  };
  const TRecordClock clock = Clock();
  for (const auto& m : moments)
    EXPECT_EQ(SoundPositionAt(gaps, clock, 10, 10, 0, m.moment), m.position) << m.moment;
  // Without gaps the positions are the samples the clock gives.
  EXPECT_EQ(SoundPositionAt({}, clock, 10, 10, 5, 2.55), clock.SampleAt(2.55, 10) - 5);
}

TEST(SilentGaps, AWalkSplitsPiecesAtTheGaps) {
  const std::vector<TSilentGap> gaps{{3, 2, 2}, {5, 4, 6}};
  TGapWalk walk(&gaps);
  std::string trace;
  const auto samples = [&](int64_t offset, int64_t n) {
    trace += "s" + std::to_string(offset) + "+" + std::to_string(n) + " ";
  };
  const auto silence = [&](int64_t n) { trace += "z" + std::to_string(n) + " "; };
  walk.Walk(3, samples, silence);  // the gap at 3 waits for the sample after it
  walk.Walk(4, samples, silence);
  walk.Walk(1, samples, silence);
  EXPECT_EQ(trace, "s0+3 z2 s0+2 z4 s2+2 s0+1 ");
  EXPECT_EQ(walk.Done(), 8);
}

// ---- Conversions --------------------------------------------------------------------------

// Five 1 s records of 256 samples of a 40 Hz tone: 0..2 s, 3.50390625..5.50390625 s (after a
// gap of 385 samples) and 9..10 s (after one of 895): 1280 samples recorded, 2560 on the
// clock. Odd gaps, so that groups of k straddle their edges.
const std::vector<double> kStarts{0, 1, 3.50390625, 4.50390625, 9};
constexpr int64_t kRecorded = 1280;
constexpr int64_t kFirstGap = 385;
constexpr int64_t kSecondGap = 895;

class SilentGapsRun : public ::testing::Test {
protected:
  void SetUp() override {
    m_Edf = testing::ToneRecordingWithGaps(40, kStarts).Write(m_Dir / "gaps.edf");
  }

  TConversionRequest Request(const std::string& name, TGapMode gaps) const {
    TConversionRequest request;
    request.WavFileName = (m_Dir / name).string();
    request.WavFileNameAsGiven = true;
    request.ReplayRate = 256;
    request.Gaps = gaps;
    return request;
  }

  // The joined run's samples with the silence put where the clock has the gaps (k = 1).
  static std::vector<int16_t> WithSilence(const std::vector<int16_t>& joined, int channels) {
    std::vector<int16_t> out(joined.begin(), joined.begin() + 512 * channels);
    out.insert(out.end(), kFirstGap * channels, 0);
    out.insert(out.end(), joined.begin() + 512 * channels, joined.begin() + 1024 * channels);
    out.insert(out.end(), kSecondGap * channels, 0);
    out.insert(out.end(), joined.begin() + 1024 * channels, joined.end());
    return out;
  }

  ScopedFormatSettings m_Settings{testing::CommaSettings()};
  testing::TTempDir m_Dir;
  std::string m_Edf;
};

TEST_F(SilentGapsRun, TheSoundRunsOnTheClockWithTheJoinedRunsSamples) {
  const TLevel normalised{.Mode = TLevelMode::Normalise, .PeakDbfs = -3};
  TBand zeroPhase{.Pass = TBandPass::LowPass, .High = 60};
  zeroPhase.ZeroPhase = true;
  const struct {
    const char* what;
    bool stereo;
    bool filter;
    TLevel level;
    TBand band;
    TConversionThreads threads;
  } cases[] = {
      {"mono, high-pass", false, true, {}, {}, TConversionThreads::Sequential},
      {"mono, as recorded, read ahead", false, false, {}, {}, TConversionThreads::ReadAhead},
      // Silence does not change the peak: the same factor as the joined run.
      {"stereo, normalised", true, true, normalised, {}, TConversionThreads::ReadAhead},
      {"mono, zero-phase low-pass", false, true, {}, zeroPhase, TConversionThreads::Sequential},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TConversionRequest joined = Request("joined.wav", TGapMode::Join);
    joined.Stereo = c.stereo;
    joined.FilterOn = c.filter;
    joined.Level = c.level;
    joined.Band = c.band;
    TConversionRequest silence = joined;
    silence.WavFileName = (m_Dir / "silence.wav").string();
    silence.Gaps = TGapMode::Silence;
    const int channels = c.stereo ? 2 : 1;
    const testing::TWavContents a = testing::Convert(m_Edf, joined, c.threads);
    const testing::TWavContents b = testing::Convert(m_Edf, silence, c.threads);
    ASSERT_EQ(a.Samples.size(), static_cast<size_t>(kRecorded * channels));
    EXPECT_EQ(b.DataSize, 2U * (kRecorded + kFirstGap + kSecondGap) * channels);
    EXPECT_EQ(b.Samples, WithSilence(a.Samples, channels));
  }
}

TEST_F(SilentGapsRun, GroupsOfKCountTheSilenceBeforeTheSums) {
  // As recorded, unfiltered, k = 1 joined gives the recorded samples; k = 2 with silence sums
  // pairs of the samples on the clock, some straddling a gap's edge.
  TConversionRequest recorded = Request("recorded.wav", TGapMode::Join);
  recorded.FilterOn = false;
  const std::vector<int16_t> clock = WithSilence(testing::Convert(m_Edf, recorded).Samples, 1);
  TConversionRequest request = Request("k2.wav", TGapMode::Silence);
  request.FilterOn = false;
  request.SubSample = 2;
  request.ReplayRate = 128;
  std::vector<int16_t> expected;
  for (size_t i = 0; i + 1 < clock.size(); i += 2)
    expected.push_back(static_cast<int16_t>(clock[i] + clock[i + 1]));
  const testing::TWavContents wav = testing::Convert(m_Edf, request);
  EXPECT_EQ(wav.Samples.size(), size_t{(kRecorded + kFirstGap + kSecondGap) / 2});
  EXPECT_EQ(wav.Samples, expected);
}

TEST_F(SilentGapsRun, TheNormalisedPeakIsThatOfTheGroupsWritten) {
  // Samples +1000, -1000, ... in records of 10 at 0, 1 and 2.3 s: joined, every pair sums to
  // 0; on the clock the gap of 3 samples leaves one pair summing silence and a sample, 1000.
  testing::AnnotatedRecording rec;
  rec.RecordStarts = {0, 1, 2.3};
  testing::TTestEdfFile edf = testing::AnnotatedRecordingFile(rec);
  const auto annotations = edf.Samples;
  edf.Samples = [annotations](int r, int s, int j) {
    return s == 0 ? static_cast<int16_t>(j % 2 == 0 ? 1000 : -1000) : annotations(r, s, j);
  };
  const std::string path = edf.Write(m_Dir / "alternating.edf");
  TConversionRequest request = Request("alternating.wav", TGapMode::Silence);
  request.ReplayRate = 5;
  request.SubSample = 2;
  request.FilterOn = false;
  request.Level = {.Mode = TLevelMode::Normalise, .PeakDbfs = -1};
  // 33 samples on the clock: 16 frames, the loudest at -1 dBFS of full scale.
  std::vector<int16_t> expected(16, 0);
  expected[11] = 29204;
  EXPECT_EQ(testing::Convert(path, request).Samples, expected);
}

TEST_F(SilentGapsRun, AWindowKeepsItsRecordedMeaningAndHoldsTheGapsInsideIt) {
  // From 1.5 s of recorded signal for 2 s: the second half of record 1, the first gap, record 2
  // and half of record 3; the second gap lies after the window.
  TConversionRequest joined = Request("joined.wav", TGapMode::Join);
  joined.Window = {.Start = 1.5, .Length = 2};
  TConversionRequest silence = joined;
  silence.WavFileName = (m_Dir / "silence.wav").string();
  silence.Gaps = TGapMode::Silence;
  const std::vector<int16_t> a = testing::Convert(m_Edf, joined).Samples;
  const std::vector<int16_t> b = testing::Convert(m_Edf, silence).Samples;
  ASSERT_EQ(a.size(), 512U);
  std::vector<int16_t> expected(a.begin(), a.begin() + 128);
  expected.insert(expected.end(), kFirstGap, 0);
  expected.insert(expected.end(), a.begin() + 128, a.end());
  EXPECT_EQ(b, expected);
}

TEST_F(SilentGapsRun, AMarkerAfterAGapFallsAtItsClockTime) {
  testing::AnnotatedRecording rec;
  rec.SamplesPerRecord = 10;
  rec.RecordStarts = {0, 1, 5, 6};
  rec.Annotations = {
      {{0.5, std::nullopt, "early"}}, {{3.25, 1.0, "in the gap"}}, {{5.3, 0.5, "after the gap"}}};
  const std::string edf = testing::WriteAnnotatedRecording(m_Dir / "events.edf", rec);
  TConversionRequest request = Request("events.wav", TGapMode::Silence);
  request.ReplayRate = 10;
  request.FilterOn = false;
  request.Markers = true;
  request.LabelTrack = true;
  const testing::TWavContents wav = testing::Convert(edf, request);
  EXPECT_EQ(wav.DataSize, 2U * 70);  // 4 records and 3 s of silence at 10 Hz
  const TWaveSound sound = ReadWaveFile(request.WavFileName);
  EXPECT_EQ(sound.Markers,
            (std::vector<TWaveMarker>{
                {5, std::nullopt, "early"}, {33, 10, "in the gap"}, {53, 5, "after the gap"}}));
  // Seconds of the WAV file are the recording's clock, with a full stop whatever the settings.
  EXPECT_EQ(testing::ReadFileBytes(m_Dir / "events.labels.txt"),
            "0.500000\t0.500000\tearly\n"
            "3.300000\t4.300000\tin the gap\n"
            "5.300000\t5.800000\tafter the gap\n");
}

TEST_F(SilentGapsRun, AContinuousRecordingIsConvertedAsEver) {
  testing::AnnotatedRecording rec;
  rec.Discontinuous = false;
  const std::string edf = testing::WriteAnnotatedRecording(m_Dir / "continuous.edf", rec);
  TConversionRequest joined = Request("joined.wav", TGapMode::Join);
  joined.ReplayRate = 10;
  TConversionRequest silence = joined;
  silence.WavFileName = (m_Dir / "silence.wav").string();
  silence.Gaps = TGapMode::Silence;
  EXPECT_EQ(testing::Convert(edf, silence).Bytes, testing::Convert(edf, joined).Bytes);
}

TEST_F(SilentGapsRun, RefusedBeforeTheFileIsMade) {
  // A record starting 12345678 s after the start: its silence does not fit a WAV file.
  testing::AnnotatedRecording rec;
  rec.SamplesPerRecord = 256;
  rec.RecordStarts = {0, 1, 12345678};
  const std::string edf = testing::WriteAnnotatedRecording(m_Dir / "sloppy.edf", rec);
  TConversionRequest request = Request("sloppy.wav", TGapMode::Silence);
  {
    auto file = testing::OpenEdf(edf);
    const std::vector<TEDFRecordRun> runs = ReadAnnotations(*file).RecordRuns;
    const TConversionPlan plan = PlanConversion(*file, request, &runs);
    ASSERT_EQ(plan.Problems.size(), 1U);
    EXPECT_EQ(ConversionProblemText(plan.Problems[0]),
              "Recording too long for a WAV file: 3 data records of 256 samples and "
              "3160493056 samples of silence in its gaps");
    IConversionObserver quiet;
    EXPECT_THROW(RunConversion(*file, request, quiet), ERangeError);
    // Joined, the same recording fits.
    request.Gaps = TGapMode::Join;
    EXPECT_TRUE(PlanConversion(*file, request, &runs).Problems.empty());
  }
  EXPECT_FALSE(std::filesystem::exists(m_Dir / "sloppy.wav"));

  // Silence is added before the subsample step; a low-pass would spread it.
  request = Request("resampled.wav", TGapMode::Silence);
  request.SubSample = 2;
  request.Resample = true;
  auto file = testing::OpenEdf(m_Edf);
  const TConversionPlan plan = PlanConversion(*file, request);
  ASSERT_EQ(plan.Problems.size(), 1U);
  EXPECT_EQ(plan.Problems[0].Kind, TConversionProblemKind::SilenceWithResample);
}

// ---- Real recordings ----------------------------------------------------------------------

TEST(SilentGapsFixtures, TheSoundSpansTheClockAndTheRecordedSamplesAreTheJoinedOnes) {
  testing::TTempDir dir;
  for (const char* name : {"edfreaderR_bdfPlusD.bdf", "edfjl_test_merged_edfplusD.edf"}) {
    SCOPED_TRACE(name);
    const std::filesystem::path path = testing::FixturePath(name);
    auto file = testing::OpenEdf(path);
    ASSERT_TRUE(file->IsValid());
    const TEDFAnnotationList annotations = ReadAnnotations(*file);
    const TRecordClock clock(annotations);
    TConversionRequest request;
    request.WavFileName = (dir.Path() / "joined.wav").string();
    request.WavFileNameAsGiven = true;
    request.ReplayRate = 8000;
    TConversionRequest silence = request;
    silence.WavFileName = (dir.Path() / "silence.wav").string();
    silence.Gaps = TGapMode::Silence;
    const TConversionPlan plan = PlanConversion(*file, silence, &annotations.RecordRuns);
    ASSERT_FALSE(plan.SilentGaps.empty());
    const double fs = plan.SampleFrequency;
    const auto clockSamples = static_cast<int64_t>((clock.End() - clock.Begin()) * fs + 0.5);
    EXPECT_EQ(plan.Frames, clockSamples);

    IConversionObserver quiet;
    ASSERT_EQ(RunConversion(*file, request, quiet), TConversionResult::Complete);
    ASSERT_EQ(RunConversion(*file, silence, quiet), TConversionResult::Complete);
    const std::vector<int16_t> joined = testing::ReadWav(request.WavFileName).Samples;
    const std::vector<int16_t> sound = testing::ReadWav(silence.WavFileName).Samples;
    ASSERT_EQ(static_cast<int64_t>(sound.size()), clockSamples);
    // Taking each gap's silence out leaves the joined samples; the silence is all 0.
    std::vector<int16_t> recorded;
    int64_t at = 0;
    for (const TSilentGap& gap : plan.SilentGaps) {
      const int64_t from = SoundPosition(plan.SilentGaps, gap.At) - gap.Samples;
      recorded.insert(recorded.end(), sound.begin() + at, sound.begin() + from);
      EXPECT_TRUE(std::all_of(sound.begin() + from, sound.begin() + from + gap.Samples,
                              [](int16_t s) { return s == 0; }));
      at = from + gap.Samples;
    }
    recorded.insert(recorded.end(), sound.begin() + at, sound.end());
    EXPECT_EQ(recorded, joined);
  }
}

}  // namespace
}  // namespace korvane
