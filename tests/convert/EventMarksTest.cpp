// A run's annotations as markers inside its WAV file and as a label track beside it: where
// they fall, what other readers make of the file, and runs cut short.
#include "EventMarks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "Conversion.h"
#include "EventClips.h"
#include "MemoryStream.h"
#include "TestAnnotated.h"
#include "TestSettings.h"
#include "TestSupport.h"
#include "TestWav.h"
#include "WaveReader.h"
#include "uWav.h"
#include "uEDF.h"

namespace korvane {

void PrintTo(const TWaveMarker& m, std::ostream* out) {
  *out << "{frame " << m.Frame << ", length "
       << (m.Length ? std::to_string(*m.Length) : std::string("none")) << ", \"" << m.Label
       << "\"}";
}

namespace {

using testing::StoredAnnotation;

const std::string kLongText(2000, 'x');

// Ten 1 s records of 10 samples in three runs: 0..3 s, 10..12 s and 20..21 s.
testing::AnnotatedRecording Recording() {
  testing::AnnotatedRecording rec;
  rec.RecordStarts = {0, 1, 2, 10, 11, 20};
  rec.Annotations = {
      {{0.25, std::nullopt, "Spindle"}, {0.5, 2.0, "Arousal"}},
      {{5, std::nullopt, "in the gap"}},
      {{1.7, std::nullopt, "odd\x01 text/..\\" + kLongText}},
      {{10.95, 5.0, "into the gap"}},
      {},
      {{20.3, std::nullopt, "late"}, {30, std::nullopt, "after the end"}},
  };
  return rec;
}

class EventMarksTest : public ::testing::Test {
protected:
  void SetUp() override { m_Edf = testing::WriteAnnotatedRecording(m_Dir / "in.edf", Recording()); }

  TConversionRequest Request(const std::string& name, int32_t k, TTimeWindow window = {},
                             bool markers = true, bool labels = false) const {
    return TConversionRequest{.WavFileName = (m_Dir / name).string(),
                              .WavFileNameAsGiven = true,
                              .Channel1 = 1,
                              .ReplayRate = 100,
                              .SubSample = k,
                              .FilterOn = false,
                              .Window = window,
                              .Markers = markers,
                              .LabelTrack = labels};
  }

  std::string Convert(const TConversionRequest& request, IConversionObserver&& observer = {}) {
    auto file = testing::OpenEdf(m_Edf);
    RunConversion(*file, request, observer);
    return request.WavFileName;
  }

  ScopedFormatSettings m_Settings{testing::DotSettings()};
  testing::TTempDir m_Dir;
  std::string m_Edf;
};

TEST_F(EventMarksTest, MarkersFallOnTheFramesOfTheirSamples) {
  const std::string odd = "odd\x01 text/..\\" + kLongText;
  struct Case {
    const char* name;
    int32_t k;
    TTimeWindow window;
    std::vector<TWaveMarker> markers;
  };
  // Samples: 0.25 s -> 3 (the first sample from it on), 0.5 + 2 s -> 5..24, 1.7 s -> 17,
  // 5 s (in the gap) -> 30, 10.95 s -> 40 and its end 15.95 s (in the next gap) -> 50, so
  // 40..49, 20.3 s -> 53; 30 s is after the end.
  const std::vector<Case> cases{
      {"all, k 1",
       1,
       {},
       {{3, std::nullopt, "Spindle"},
        {5, 20, "Arousal"},
        {17, std::nullopt, odd},
        {30, std::nullopt, "in the gap"},
        {40, 10, "into the gap"},
        {53, std::nullopt, "late"}}},
      {"all, k 3",
       3,
       {},
       {{1, std::nullopt, "Spindle"},
        {1, 8, "Arousal"},
        {5, std::nullopt, odd},
        {10, std::nullopt, "in the gap"},
        {13, 4, "into the gap"},
        {17, std::nullopt, "late"}}},
      // Samples 5..49 (recorded 0.5 s for 4.5 s): frames (s - 5) div 3, 15 of them.
      {"window, k 3",
       3,
       {0.5, 4.5},
       {{0, 7, "Arousal"},
        {4, std::nullopt, odd},
        {8, std::nullopt, "in the gap"},
        {11, 4, "into the gap"}}},
      // Samples 4..45: the region into the gap is cut at the window's end.
      {"window, k 1",
       1,
       {0.4, 4.2},
       {{1, 20, "Arousal"},
        {13, std::nullopt, odd},
        {26, std::nullopt, "in the gap"},
        {36, 6, "into the gap"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string plain = Convert(Request("plain.wav", c.k, c.window, false));
    const std::string marked = Convert(Request("marked.wav", c.k, c.window));
    const TWaveSound sound = ReadWaveFile(marked);
    EXPECT_EQ(sound.Markers, c.markers);
    EXPECT_EQ(sound.Samples, ReadWaveFile(plain).Samples);
    EXPECT_TRUE(ReadWaveFile(plain).Markers.empty());
    // The same bytes up to the end of the data, but for the RIFF size, then the markers.
    const std::string plainBytes = testing::ReadFileBytes(plain);
    std::string markedBytes = testing::ReadFileBytes(marked);
    ASSERT_GT(markedBytes.size(), plainBytes.size());
    const std::string riff = markedBytes.substr(4, 4);
    const auto riffSize = static_cast<std::size_t>(static_cast<uint8_t>(riff[0])) |
                          static_cast<std::size_t>(static_cast<uint8_t>(riff[1])) << 8 |
                          static_cast<std::size_t>(static_cast<uint8_t>(riff[2])) << 16;
    EXPECT_EQ(riffSize, markedBytes.size() - 8);
    markedBytes.replace(4, 4, plainBytes.substr(4, 4));
    EXPECT_EQ(markedBytes.substr(0, plainBytes.size()), plainBytes);
    EXPECT_EQ(markedBytes.size() % 2, 0U);
  }
}

TEST_F(EventMarksTest, OtherReadersPlayTheFileUnchanged) {
  for (const int32_t k : {1, 3}) {
    SCOPED_TRACE(k);
    const std::string plain = Convert(Request("plain.wav", k, {}, false));
    const std::string marked = Convert(Request("marked.wav", k));
    const std::string samples = testing::WavDataBytes(testing::ReadWav(plain));
    ASSERT_FALSE(samples.empty());

    const testing::ChildOutcome info = testing::RunChild("/usr/bin/sox", {"--i", "-s", marked});
    EXPECT_EQ(info.Status, 0) << info.Err;
    EXPECT_EQ(info.Out, std::to_string(samples.size() / 2) + "\n");
    const testing::ChildOutcome raw =
        testing::RunChild("/usr/bin/sox", {"-V1", marked, "-t", "raw", "-"});
    EXPECT_EQ(raw.Status, 0) << raw.Err;
    EXPECT_EQ(raw.Out, samples);

    const testing::ChildOutcome python = testing::RunChild(
        "/usr/bin/python3", {"-c",
                             "import sys, wave\n"
                             "with wave.open(sys.argv[1], 'rb') as w:\n"
                             "    sys.stdout.buffer.write(w.readframes(w.getnframes()))\n",
                             marked});
    EXPECT_EQ(python.Status, 0) << python.Err;
    EXPECT_EQ(python.Out, samples);
  }
}

TEST_F(EventMarksTest, TheLabelTrackCountsSecondsOfTheWavFile) {
  const std::string wav = Convert(Request("night.WAV", 1, {}, false, true));
  EXPECT_EQ(LabelTrackFileName(wav), (m_Dir / "night.labels.txt").string());
  EXPECT_EQ(testing::ReadFileBytes(m_Dir / "night.labels.txt"),
            "0.030000\t0.030000\tSpindle\n"
            "0.050000\t0.250000\tArousal\n"
            "0.170000\t0.170000\todd  text/..\\" +
                kLongText +
                "\n"
                "0.300000\t0.300000\tin the gap\n"
                "0.400000\t0.500000\tinto the gap\n"
                "0.530000\t0.530000\tlate\n");
  // Without markers the WAV file is the one a plain run writes.
  const std::string plain = Convert(Request("plain.wav", 1, {}, false));
  EXPECT_EQ(testing::ReadFileBytes(wav), testing::ReadFileBytes(plain));
  // Seconds with a full stop whatever the regional settings.
  ScopedFormatSettings comma(testing::CommaSettings());
  const std::vector<TEventFrame> events{{1, 2, true, "a\tb\nc"}};
  EXPECT_EQ(LabelTrackText(events, 3), "0.333333\t1.000000\ta b c\n");
  EXPECT_EQ(LabelTrackFileName("a.b"), "a.b.labels.txt");
}

// Counts what the run says it left out.
class TLeftOut : public IConversionObserver {
public:
  void AnnotationsLeftOut(int64_t count) override { Count = count; }
  std::optional<int64_t> Count;
};

TEST_F(EventMarksTest, OnsetsAtTheEdgesThroughMarkersLabelsAndClips) {
  // Four 1 s records of 10 samples in two runs, 1..3 s and 5..7 s: 40 samples, 100 frames a
  // second with k 1.
  testing::AnnotatedRecording rec;
  rec.RecordStarts = {1, 2, 5, 6};
  rec.Annotations = {{{0.5, std::nullopt, "before the start"},
                      {1, std::nullopt, "at the start"},
                      {2.45, std::nullopt, "inside"},
                      {4, std::nullopt, "in the gap"},
                      {7, std::nullopt, "at the end"},
                      {7.5, std::nullopt, "after the end"}}};
  const std::string edf = testing::WriteAnnotatedRecording(m_Dir / "edges.edf", rec);
  struct Case {
    const char* text;
    std::optional<uint32_t> frame;    // none: left out
    const char* label;                // the label line, empty when left out
    std::optional<TTimeWindow> clip;  // recorded seconds, with a pad of 0.3 s and 1 s for a point
  };
  // The clips on the samples: at the start 0.7..2.3 s -> 0..13; inside 2.15..3.75 s -> 12..20
  // (its end in the gap); in the gap 3.7..5.3 s -> 20..23; at the end 6.7..8.3 s -> 37..40,
  // its pad before the end.
  const Case cases[] = {
      {"before the start", std::nullopt, "", std::nullopt},
      {"at the start", 0, "0.000000\t0.000000\tat the start\n", TTimeWindow{0, 1.3}},
      {"inside", 15, "0.150000\t0.150000\tinside\n", TTimeWindow{1.2, 0.8}},
      {"in the gap", 20, "0.200000\t0.200000\tin the gap\n", TTimeWindow{2, 0.3}},
      {"at the end", 40, "0.400000\t0.400000\tat the end\n", TTimeWindow{3.7, 0.3}},
      {"after the end", std::nullopt, "", std::nullopt},
  };

  TConversionRequest request = Request("edges.wav", 1, {}, true, true);
  TLeftOut observer;
  auto file = testing::OpenEdf(edf);
  ASSERT_EQ(RunConversion(*file, request, observer), TConversionResult::Complete);
  EXPECT_EQ(observer.Count, 2);
  const TWaveSound sound = ReadWaveFile(request.WavFileName);
  ASSERT_EQ(sound.Frames(), 40);
  const std::string labels = testing::ReadFileBytes(m_Dir / "edges.labels.txt");

  const TEDFAnnotationList list = ReadAnnotations(*file);
  const TRecordClock clock(list);
  const TChosenEvents chosen = EventsInStretch(list.Annotations, clock, 0, clock.RecordedLength());
  EXPECT_EQ(chosen.Outside, 2);
  EXPECT_EQ(AnnotationsOutsideText(chosen.Outside), "2 annotations outside the recording left out");
  TEDFAnnotationList events = list;
  events.Annotations = chosen.Events;
  const std::vector<TEventClip> clips =
      EventClips(events, PlanConversion(*file, request), {.Match = "", .Pad = 0.3, .Length = 1},
                 (m_Dir / "edges").string());

  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto marker = std::find_if(sound.Markers.begin(), sound.Markers.end(),
                                     [&c](const TWaveMarker& m) { return m.Label == c.text; });
    const auto clip = std::find_if(clips.begin(), clips.end(),
                                   [&c](const TEventClip& e) { return e.Text == c.text; });
    if (!c.frame) {
      EXPECT_EQ(marker, sound.Markers.end());
      EXPECT_EQ(labels.find(c.text), std::string::npos);
      EXPECT_EQ(clip, clips.end());
      continue;
    }
    ASSERT_NE(marker, sound.Markers.end());
    EXPECT_EQ(marker->Frame, *c.frame);
    EXPECT_NE(labels.find(c.label), std::string::npos) << labels;
    ASSERT_NE(clip, clips.end());
    EXPECT_DOUBLE_EQ(*clip->Window.Start, *c.clip->Start);
    EXPECT_DOUBLE_EQ(*clip->Window.Length, *c.clip->Length);
  }
  EXPECT_EQ(sound.Markers.size(), 4U);

  // Over a time window of the first run (recorded 0..2 s, samples 0..19) the window's end is
  // the end of the sound: the moment in the gap after it falls there; the recording's end is
  // past it.
  request = Request("first.wav", 1, {0, 2}, true, false);
  ASSERT_EQ(RunConversion(*file, request, observer), TConversionResult::Complete);
  EXPECT_EQ(ReadWaveFile(request.WavFileName).Markers,
            (std::vector<TWaveMarker>{{0, std::nullopt, "at the start"},
                                      {15, std::nullopt, "inside"},
                                      {20, std::nullopt, "in the gap"}}));
}

// Cancels the run after its second data record.
class TCancelSoon : public IConversionObserver {
public:
  bool Cancelled() override { return ++m_Records == 2; }

private:
  int m_Records = 0;
};

TEST_F(EventMarksTest, ARunCutShortMarksOnlyTheFramesItWrote) {
  const std::string wav = Convert(Request("cut.wav", 1, {}, true, true), TCancelSoon());
  const TWaveSound sound = ReadWaveFile(wav);
  // Frames of whole blocks only; every marker within them.
  ASSERT_GT(sound.Frames(), 0);
  ASSERT_LT(sound.Frames(), 60);
  ASSERT_FALSE(sound.Markers.empty());
  for (const TWaveMarker& m : sound.Markers) {
    EXPECT_LT(m.Frame, sound.Frames());
    if (m.Length) {
      EXPECT_LE(m.Frame + *m.Length, sound.Frames());
    }
  }
  EXPECT_EQ(sound.Markers.front(), (TWaveMarker{3, std::nullopt, "Spindle"}));
}

TEST_F(EventMarksTest, AppendedToAStreamAndCutToItsFrames) {
  auto file = testing::OpenEdf(m_Edf);
  TMemoryStream memory;
  IConversionObserver observer;
  ASSERT_EQ(RunConversion(*file, Request("unused.wav", 1), observer, TConversionThreads::Sequential,
                          &memory),
            TConversionResult::Complete);
  EXPECT_FALSE(std::filesystem::exists(m_Dir / "unused.wav"));
  EXPECT_EQ(ReadWave(memory).Markers.size(), 6U);

  // Markers past the data are left out, lengths cut to it; the end of the sound (the frame
  // count) is a place for them too; bad bytes are left alone.
  TMemoryStream small;
  TWave wave;
  wave.OpenStream(small);
  wave.SetupHeader(8000, 2, 2 * 4);
  wave.SetSamples(0, std::vector<int16_t>(8, 1));
  wave.Finish();
  const std::vector<TWaveMarker> markers{{1, 10, "cut"},
                                         {4, std::nullopt, "at the end"},
                                         {4, 2, "a region at the end"},
                                         {5, std::nullopt, "past the end"}};
  ASSERT_TRUE(AppendWaveMarkers(small, markers));
  EXPECT_EQ(ReadWave(small).Markers,
            (std::vector<TWaveMarker>{
                {1, 3, "cut"}, {4, std::nullopt, "at the end"}, {4, 0, "a region at the end"}}));
  TMemoryStream junk("not a WAV file at all, but long enough for a header");
  EXPECT_FALSE(AppendWaveMarkers(junk, markers));
  EXPECT_EQ(junk.Bytes(), "not a WAV file at all, but long enough for a header");
}

}  // namespace
}  // namespace korvane
