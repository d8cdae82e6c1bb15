// One WAV file per event: the stretches, the safe names, the bytes of each clip against a
// time-window run typed by hand, and a batch cancelled in the middle.
#include "EventClips.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Conversion.h"
#include "TestAnnotated.h"
#include "TestSettings.h"
#include "TestSupport.h"
#include "WaveReader.h"
#include "uEDF.h"

namespace korvane {
namespace {

const std::string kLongText(2000, 'x');
const std::string kOddText = "odd\x01 text/..\\" + kLongText;

// Ten-sample records of 1 s in three runs: 0..3 s, 10..12 s and 20..21 s.
testing::AnnotatedRecording Recording() {
  testing::AnnotatedRecording rec;
  rec.RecordStarts = {0, 1, 2, 10, 11, 20};
  rec.Annotations = {
      {{0.25, std::nullopt, "Spindle"}, {0.5, 2.0, "Arousal"}},
      {{5, std::nullopt, "spindle in the gap"}},
      {{1.7, std::nullopt, kOddText}},
      {{10.95, 5.0, "into the gap"}},
      {},
      {{20.3, std::nullopt, "late SPINDLE"}, {30, std::nullopt, "after the end"}},
  };
  return rec;
}

TEST(SafeClipText, HostileTextsMakeSafeNames) {
  const struct {
    std::string text;
    std::string name;
  } cases[] = {
      {"Seizure", "Seizure"},
      {"Seizure (left)", "Seizure_left"},
      {"a/b\\c", "a_b_c"},
      {"C:\\x*?\"<>|y", "C_x_y"},
      {"..", "event"},
      {".", "event"},
      {"../../etc/passwd", "etc_passwd"},
      {".hidden", "hidden"},
      {"\x1B[2J bell\x07", "2J_bell"},
      {"tab\there\nline\r", "tab_here_line"},
      {"", "event"},
      {"___", "event"},
      {kLongText, std::string(80, 'x')},
      {"Schlaf \xC3\x28 \xFF", "Schlaf"},
      {"\xC0\xAF", "event"},                   // an overlong '/'
      {"\xED\xA0\x80z", "z"},                  // a surrogate
      {"Schlaf \xC3\xBC", "Schlaf_\xC3\xBC"},  // ü
      {"\xE2\x80\xA8x", "x"},                  // the line separator
  };
  for (const auto& c : cases) EXPECT_EQ(SafeClipText(c.text), c.name) << c.text.substr(0, 40);
  std::string many;
  for (int i = 0; i < 100; ++i) many += "\xC3\xBC";
  EXPECT_EQ(SafeClipText(many), many.substr(0, 160));  // 80 characters of two bytes
  EXPECT_EQ(ClipFileName("/x/night", 7, "a/b"), "/x/night_007_a_b.wav");
  EXPECT_EQ(ClipFileName("n", 1234, ""), "n_1234_event.wav");
  EXPECT_EQ(WavFileStem("/x/night.WAV"), "/x/night");
  EXPECT_TRUE(ClipTextMatches("late SPINDLE", "Spindle"));
  EXPECT_TRUE(ClipTextMatches("anything", ""));
  EXPECT_FALSE(ClipTextMatches("Arousal", "spindle"));
}

class EventClipsTest : public ::testing::Test {
protected:
  void SetUp() override { m_Edf = testing::WriteAnnotatedRecording(m_Dir / "in.edf", Recording()); }

  TConversionRequest Request(int32_t k, const std::string& name = "in.wav") const {
    return TConversionRequest{.WavFileName = (m_Dir / name).string(),
                              .WavFileNameAsGiven = true,
                              .Channel1 = 1,
                              .ReplayRate = 100,
                              .SubSample = k,
                              .FilterOn = true,
                              .Cutoff = 0.5,
                              .Window = {},
                              .Markers = false,
                              .LabelTrack = false};
  }

  std::vector<TEventClip> Clips(TEDFFile& file, const TConversionRequest& request,
                                const TClipRequest& clips) const {
    const TConversionPlan plan = PlanConversion(file, request);
    return EventClips(ReadAnnotations(file), plan, clips, WavFileStem(request.WavFileName));
  }

  // The bytes of a run over the time window typed as `start` and `length`.
  std::string WindowBytes(int32_t k, const std::string& start, const std::string& length) {
    TConversionRequest request = Request(k, "window.wav");
    TConversionProblems problems;
    request.Window = ReadTimeWindowTexts(start, length, problems);
    EXPECT_TRUE(problems.empty());
    auto file = testing::OpenEdf(m_Edf);
    IConversionObserver observer;
    EXPECT_EQ(RunConversion(*file, request, observer), TConversionResult::Complete);
    return testing::ReadFileBytes(request.WavFileName);
  }

  ScopedFormatSettings m_Settings{testing::DotSettings()};
  testing::TTempDir m_Dir;
  std::string m_Edf;
};

TEST_F(EventClipsTest, EachClipIsTheRunOfItsStretch) {
  // Padded by 0.3 s, 1.5 s for an annotation without a duration; on the samples:
  // Spindle -0.05..2.05 s -> 0..21; Arousal 0.2..2.8 s -> 2..28; the odd text 1.4..3.5 s ->
  // 14..30 (its end in the gap); the one in the gap holds no sample; "into the gap"
  // 10.65..16.25 s -> 37..50; "late SPINDLE" 20..22.1 s -> 50..60 (cut to the end); the one
  // after the end holds none.
  const std::string stem = (m_Dir / "in").string();
  const struct {
    int32_t number;
    std::string name;
    const char* start;
    const char* length;
  } expected[] = {
      {1, "in_001_Spindle.wav", "0", "2.1"},
      {2, "in_002_Arousal.wav", "0.2", "2.6"},
      {3, "in_003_odd_text_.._" + std::string(68, 'x') + ".wav", "1.4", "1.6"},
      {5, "in_005_into_the_gap.wav", "3.7", "1.3"},
      {6, "in_006_late_SPINDLE.wav", "5", "1"},
  };
  for (const int32_t k : {1, 3}) {
    SCOPED_TRACE(k);
    auto file = testing::OpenEdf(m_Edf);
    const TConversionRequest request = Request(k);
    const std::vector<TEventClip> clips =
        Clips(*file, request, {.Match = "", .Pad = 0.3, .Length = 1.5});
    ASSERT_EQ(clips.size(), std::size(expected));
    IConversionObserver observer;
    ASSERT_EQ(RunEventClips(*file, request, clips, observer), TConversionResult::Complete);
    for (std::size_t i = 0; i < clips.size(); ++i) {
      SCOPED_TRACE(expected[i].name);
      EXPECT_EQ(clips[i].Number, expected[i].number);
      EXPECT_EQ(clips[i].WavFileName, (m_Dir / expected[i].name).string());
      EXPECT_EQ(testing::ReadFileBytes(clips[i].WavFileName),
                WindowBytes(k, expected[i].start, expected[i].length));
    }
  }
  // A text to match, any letter case: the numbers count the matching ones only.
  auto file = testing::OpenEdf(m_Edf);
  const std::vector<TEventClip> spindles =
      Clips(*file, Request(1), {.Match = "spindle", .Pad = 0, .Length = 0.5});
  ASSERT_EQ(spindles.size(), 2U);
  EXPECT_EQ(spindles[0].WavFileName, stem + "_001_Spindle.wav");
  EXPECT_EQ(spindles[1].WavFileName, stem + "_003_late_SPINDLE.wav");  // 002 is in the gap
}

TEST_F(EventClipsTest, HostileTextsGiveValidMarkersInTheirClip) {
  auto file = testing::OpenEdf(m_Edf);
  TConversionRequest request = Request(1);
  request.Markers = true;
  const std::vector<TEventClip> clips =
      Clips(*file, request, {.Match = "odd", .Pad = 0.5, .Length = 0.1});
  ASSERT_EQ(clips.size(), 1U);
  IConversionObserver observer;
  ASSERT_EQ(RunEventClips(*file, request, clips, observer), TConversionResult::Complete);
  EXPECT_EQ(std::filesystem::path(clips[0].WavFileName).parent_path(), m_Dir.Path());
  const TWaveSound sound = ReadWaveFile(clips[0].WavFileName);
  // The clip holds samples 12..22 (1.2 to 2.3 s): the annotation at its 6th frame, and the
  // arousal that straddles its start.
  EXPECT_EQ(sound.Frames(), 11);
  EXPECT_EQ(sound.Markers,
            (std::vector<TWaveMarker>{{0, 11, "Arousal"}, {5, std::nullopt, kOddText}}));
}

// Cancels the run at its n-th data record over all clips.
class TCancelAt : public IConversionObserver {
public:
  explicit TCancelAt(int n) : m_N(n) {}
  bool Cancelled() override { return ++m_Records == m_N; }

private:
  int m_N;
  int m_Records = 0;
};

TEST_F(EventClipsTest, ACancelledBatchLeavesWholeClipsAndAValidOne) {
  auto file = testing::OpenEdf(m_Edf);
  const TConversionRequest request = Request(1);
  const std::vector<TEventClip> clips =
      Clips(*file, request, {.Match = "", .Pad = 0.3, .Length = 1.5});
  ASSERT_EQ(clips.size(), 5U);
  // The first clip takes three records (samples 0..21), the second is cancelled after its
  // second record.
  TCancelAt observer(5);
  std::vector<int32_t> started;
  EXPECT_EQ(RunEventClips(*file, request, clips, observer, TConversionThreads::Sequential,
                          [&started](const TEventClip& clip) { started.push_back(clip.Number); }),
            TConversionResult::Cancelled);
  EXPECT_EQ(started, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(testing::ReadFileBytes(clips[0].WavFileName), WindowBytes(1, "0", "2.1"));
  const TWaveSound cut = ReadWaveFile(clips[1].WavFileName);
  EXPECT_GT(cut.Frames(), 0);
  EXPECT_LT(cut.Frames(), 26);
  for (std::size_t i = 2; i < clips.size(); ++i)
    EXPECT_FALSE(std::filesystem::exists(clips[i].WavFileName));
}

}  // namespace
}  // namespace korvane
