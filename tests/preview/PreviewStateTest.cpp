// Tests of what the preview shows and decides without a window: the selection as a time window,
// the stretch Play plays and the clock it is heard at, the events Export events takes, the
// stretch whose spectrum is shown, what a load reads, the column batches a view lacks, the upper
// frequency, the gaps and bars drawn, and whether an array's picture still holds.
#include "PreviewState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "SpectralLoading.h"
#include "TestSpectra.h"
#include "TestSupport.h"

namespace korvane {
namespace {

using Selection = std::optional<std::pair<double, double>>;

// Ten records of 1 s: records 0..3 from clock 2, records 4..9 from clock 20 (a gap of 14 s).
// Signal 1 "EEG" at 256 Hz, signal 2 "Resp" at 8 Hz.
TPreviewRecording TwoSignals(std::string fileName = "two.edf") {
  TPreviewRecording recording;
  recording.FileName = std::move(fileName);
  recording.RecordDuration = 1;
  recording.NrDataRecords = 10;
  recording.Signals = {{"EEG", 256, 256.0}, {"Resp", 8, 8.0}};
  return recording;
}

const std::vector<TEDFRecordRun> kRuns = {{0, 2}, {4, 20}};

TEDFAnnotationList Annotated(std::vector<TEDFAnnotation> annotations = {}) {
  TEDFAnnotationList list;
  list.RecordRuns = kRuns;
  list.Annotations = std::move(annotations);
  return list;
}

// The recording with its record runs read, signals 0 and 1 shown, the whole of it in 240
// columns from x = 10 (10 columns a second over clock 2..26).
TPreviewState WithGap(std::vector<int> signalNumbers = {0, 1}) {
  TPreviewState state;
  state.SetRecording(TwoSignals(), std::move(signalNumbers));
  state.SetAnnotations(Annotated(), true);
  state.Viewport().SetPlot(10, 240);
  return state;
}

TEST(PreviewState, SelectionIsATimeWindowOfRecordedSeconds) {
  struct Case {
    const char* name;
    double from, to;  // clock
    std::optional<TTimeWindow> window;
  } cases[] = {
      {"inside the first stretch", 3, 5, TTimeWindow{1, 2}},
      {"across the gap: the gap counts nothing", 5, 21, TTimeWindow{3, 2}},
      {"the whole recording", 2, 26, TTimeWindow{0, 10}},
      {"inside the gap: nothing recorded", 6.5, 19, std::nullopt},
      {"under a millisecond", 2.0005, 2.0019, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPreviewState state = WithGap();
    state.SetSelection(std::pair(c.from, c.to));
    EXPECT_EQ(state.SelectionWindow(), c.window);
  }
  TPreviewState state = WithGap();
  EXPECT_EQ(state.SelectionWindow(), std::nullopt);
}

TEST(PreviewState, TimeWindowOfTheMainWindowBecomesTheSelection) {
  struct Case {
    const char* name;
    TTimeWindow window;
    Selection selection;
  } cases[] = {
      {"start and length", {1, 2}, std::pair(3.0, 5.0)},
      {"in the second stretch", {5, 1}, std::pair(21.0, 22.0)},
      {"no length: to the end", {3.5, std::nullopt}, std::pair(5.5, 26.0)},
      {"no start: from the first sample", {std::nullopt, 1}, std::pair(2.0, 3.0)},
      {"all of it: no selection", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPreviewState state = WithGap();
    state.SetSelection(std::pair(7.0, 8.0));
    state.SelectTimeWindow(c.window);
    EXPECT_EQ(state.Selection(), c.selection);
  }
}

TEST(PreviewState, DragAndClickHoldTheSelectionAndCursorToTheRecording) {
  TPreviewState state = WithGap();
  state.DragSelection(30, 4);  // dragged leftwards, past the end
  EXPECT_EQ(state.Selection(), std::pair(4.0, 26.0));
  state.DragSelection(1, 0);  // both before the first record: no length
  EXPECT_EQ(state.Selection(), std::pair(2.0, 2.0));
  state.EndSelection();
  EXPECT_EQ(state.Selection(), std::nullopt);

  state.DragSelection(3, 5);
  EXPECT_TRUE(state.Click(40));  // the click dropped a selection
  EXPECT_EQ(state.Selection(), std::nullopt);
  EXPECT_EQ(state.Cursor(), 26.0);
  EXPECT_FALSE(state.Click(10));  // in the gap: the cursor may stand there
  EXPECT_EQ(state.Cursor(), 10.0);
}

TEST(PreviewState, PlayTakesTheSelectionElseFromTheCursorToTheEndOfTheView) {
  struct Case {
    const char* name;
    double viewStart, viewLength;
    std::optional<double> cursor;
    Selection selection;
    std::optional<TTimeWindow> played;
  } cases[] = {
      {"the view from its start", 20, 4, std::nullopt, std::nullopt, TTimeWindow{4, 4}},
      {"from the cursor", 20, 4, 22, std::nullopt, TTimeWindow{6, 2}},
      {"a cursor before the view", 20, 4, 10, std::nullopt, TTimeWindow{4, 4}},
      {"a cursor at the view's end", 20, 4, 24, std::nullopt, TTimeWindow{4, 4}},
      {"the selection, wherever the view", 20, 4, 22, std::pair(3.0, 5.0), TTimeWindow{1, 2}},
      {"a view of the gap alone: nothing", 7, 12, std::nullopt, std::nullopt, std::nullopt},
      {"a view ending in the gap", 4, 10, std::nullopt, std::nullopt, TTimeWindow{2, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPreviewState state = WithGap();
    state.Viewport().SetView(c.viewStart, c.viewLength);
    if (c.cursor) state.Click(*c.cursor);
    state.SetSelection(c.selection);
    EXPECT_EQ(state.PlayWindow(), c.played);
  }
}

TEST(PreviewState, PlayingPositionFollowsTheRecordedStretchAcrossTheGap) {
  const TPreviewState state = WithGap();
  // Recorded 3 s from second 2, crossing the gap at recorded second 4, in 3000 frames.
  const TPlayedStretch played{{2, 3}, 3000};
  struct Case {
    int64_t frame;
    double clock;
  } cases[] = {{0, 4}, {1000, 5}, {2500, 20.5}, {3000, 21}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    ASSERT_TRUE(state.PlayClock(played, c.frame));
    EXPECT_DOUBLE_EQ(*state.PlayClock(played, c.frame), c.clock);
  }
  EXPECT_EQ(state.PlayClock({{2, 3}, 0}, 0), std::nullopt);
  // With the gap as silence the sound runs on the clock: 4 s to 21 s in 3000 frames, its
  // middle in the gap.
  const TPlayedStretch onClock{{2, 3}, 3000, true};
  for (const Case& c : {Case{0, 4}, Case{1500, 12.5}, Case{3000, 21}}) {
    SCOPED_TRACE(c.frame);
    EXPECT_DOUBLE_EQ(state.PlayClock(onClock, c.frame).value_or(-1), c.clock);
  }
}

TEST(PreviewState, ExportTakesTheEventsOfTheSelectionEndIncludedOrAll) {
  TPreviewState state;
  state.SetRecording(TwoSignals(), {0});
  state.SetAnnotations(
      Annotated({{3, {}, "a"}, {5, {}, "b"}, {10, {}, "in the gap"}, {21, {}, "c"}, {30, {}, "late"}}),
      true);
  const auto texts = [](const TChosenEvents& chosen) {
    std::vector<std::string> result;
    for (const TEDFAnnotation& a : chosen.Events) result.push_back(a.Text);
    return result;
  };
  TChosenEvents all = state.EventsToExport();
  EXPECT_EQ(texts(all), (std::vector<std::string>{"a", "b", "in the gap", "c"}));
  EXPECT_EQ(all.Outside, 1);
  // Clock 3..5 is recorded 1..3: its end included; the gap's onset counts as recorded 4.
  state.SetSelection(std::pair(3.0, 5.0));
  EXPECT_EQ(texts(state.EventsToExport()), (std::vector<std::string>{"a", "b"}));
  state.SetSelection(std::pair(5.0, 20.5));
  EXPECT_EQ(texts(state.EventsToExport()), (std::vector<std::string>{"b", "in the gap"}));
}

TEST(PreviewState, SpectrumIsOfTheSelectionElseOfTheViewForEachSignalOnce) {
  TPreviewState state = WithGap({0, 1, 0});
  state.Viewport().SetView(20, 4);
  bool selected = true;
  EXPECT_EQ(state.SpectrumTimeWindow(selected), (TTimeWindow{4, 4}));
  EXPECT_FALSE(selected);
  state.SetSelection(std::pair(3.0, 5.0));
  const TTimeWindow window = state.SpectrumTimeWindow(selected);
  EXPECT_EQ(window, (TTimeWindow{1, 2}));
  EXPECT_TRUE(selected);

  const std::vector<TStretchSpectrumRequest> requests = state.StretchSpectrumRequests(window);
  ASSERT_EQ(requests.size(), 2u);  // signal 0 shown twice, once
  EXPECT_EQ(requests[0].FileName, "two.edf");
  EXPECT_EQ(requests[0].Signal, 0);
  EXPECT_EQ(requests[0].Stretch, (TSampleSpan{256, 512}));
  EXPECT_EQ(requests[1].Signal, 1);
  EXPECT_EQ(requests[1].Stretch, (TSampleSpan{8, 16}));
  EXPECT_THROW(state.StretchSpectrumRequests({9, 2}), ETimeWindow);
}

TEST(PreviewState, SignalsTheirRatesCountsAndUpperFrequencies) {
  TPreviewState state = WithGap({1, 0, 7, 1});  // signal 7 lies outside the recording
  EXPECT_EQ(state.DistinctSignals(), (std::vector<int>{1, 0}));
  EXPECT_EQ(state.SignalOf(1), 0);
  EXPECT_EQ(state.SignalOf(4), -1);
  EXPECT_EQ(state.SampleFrequency(0), 256);
  EXPECT_EQ(state.SampleCount(1), 80);
  EXPECT_EQ(state.SampleFrequency(7), 0);
  EXPECT_EQ(state.SampleCount(7), 0);
  EXPECT_EQ(state.FastestSampleFrequency(), 256);
  EXPECT_EQ(state.UpperFrequencyChoices(), (std::vector<double>{30, 50, 100, 128}));
  // The upper frequency of each trace never lies above half its sampling frequency.
  struct Case {
    double chosen;
    double upper[4];
  } cases[] = {{0, {4, 128, 0, 4}}, {30, {4, 30, 0, 4}}, {500, {4, 128, 0, 4}}, {-3, {4, 128, 0, 4}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    state.SetUpperFrequency(c.chosen);
    for (int trace = 0; trace < 4; ++trace) EXPECT_EQ(state.UpperFrequency(trace), c.upper[trace]);
  }
  // The shortest view follows the fastest signal shown: 32 samples.
  state.SetSignals({1});
  EXPECT_EQ(state.UpperFrequencyChoices(), (std::vector<double>{4}));
  EXPECT_DOUBLE_EQ(state.Viewport().MinimumLength(), 4);
}

TEST(PreviewState, LoadReadsWhatIsMissingAndTheWholeArraysWhenShown) {
  TPreviewState state;
  state.SetRecording(TwoSignals(), {0, 1, 0, 9});
  std::optional<TPreviewLoadRequest> request = state.LoadRequest(200);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->FileName, "two.edf");
  EXPECT_EQ(request->Signals, (std::vector<int>{0, 1}));
  EXPECT_TRUE(request->Annotations);
  EXPECT_TRUE(request->Spectra.empty());  // waveforms only

  state.SetTraceMode(TTraceMode::Spectrum);
  request = state.LoadRequest(200);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->Spectra, (std::vector<int>{0, 1}));
  EXPECT_EQ(request->SpectrumColumns, 200);
  EXPECT_TRUE(request->RecordRuns.empty());  // none read yet: the load reads them

  state.SetAnnotations(Annotated(), true);
  TSignalEnvelope envelope;
  envelope.Signal = 1;
  state.AddEnvelope(envelope);
  request = state.LoadRequest(200);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->Signals, (std::vector<int>{0}));
  EXPECT_FALSE(request->Annotations);
  EXPECT_EQ(request->RecordRuns, kRuns);

  envelope.Signal = 0;
  state.AddEnvelope(envelope);
  EXPECT_EQ(state.LoadRequest(200), std::nullopt);  // everything read, arrays or not
  // Annotations read only in part are read again.
  state.SetAnnotations(Annotated(), false);
  request = state.LoadRequest(200);
  ASSERT_TRUE(request);
  EXPECT_TRUE(request->Signals.empty());
  EXPECT_TRUE(request->Annotations);
  EXPECT_TRUE(request->RecordRuns.empty());
}

TEST(PreviewState, GapsBarsAndSelectionInPixelColumns) {
  struct Case {
    const char* name;
    double viewStart, viewLength;
    Selection selection;
    std::vector<TColumnSpan> gaps, bars;
    std::optional<TColumnSpan> selected;
  } cases[] = {
      // 10 columns a second from x = 10: clock 6 at 50, 20 at 190, 26 at 250.
      {"the whole recording", 2, 24, std::pair(3.0, 5.0), {{50, 189}}, {{10, 50}, {190, 250}},
       TColumnSpan{20, 40}},
      // 12 columns a second from clock 4: clock 3 at -2, 6 at 34, 20 at 202, 25 at 262.
      {"clock 4 to 24", 4, 20, std::pair(3.0, 25.0), {{34, 201}}, {{10, 34}, {202, 250}},
       TColumnSpan{9, 250}},
      {"inside the second stretch", 21, 2, std::nullopt, {}, {{10, 250}}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPreviewState state = WithGap();
    state.Viewport().SetView(c.viewStart, c.viewLength);
    state.SetSelection(c.selection);
    EXPECT_EQ(state.GapColumns(), c.gaps);
    EXPECT_EQ(state.SpanColumns(), c.bars);
    EXPECT_EQ(state.SelectionColumns(), c.selected);
  }
  // Stretches of a tenth of a second 100 s apart still show as two columns each.
  TPreviewRecording brief = TwoSignals();
  brief.RecordDuration = 0.1;
  brief.NrDataRecords = 2;
  TPreviewState state;
  state.SetRecording(brief, {0});
  TEDFAnnotationList runs;
  runs.RecordRuns = {{0, 0}, {1, 100}};
  state.SetAnnotations(runs, true);
  state.Viewport().SetPlot(10, 240);
  EXPECT_EQ(state.SpanColumns(), (std::vector<TColumnSpan>{{10, 12}, {248, 250}}));
}

class PreviewStateArrays : public ::testing::Test {
protected:
  // A minute of a 10 Hz tone at 256 Hz, signal 0 shown as its array in 300 columns.
  void SetUp() override {
    m_Path = m_Dir.Path() / "tone.edf";
    testing::ToneRecordingFile({testing::TTestTone{10, 100}}, 256, 60).Write(m_Path);
    TPreviewRecording recording;
    recording.FileName = m_Path.string();
    recording.RecordDuration = 1;
    recording.NrDataRecords = 60;
    recording.Signals = {{"Tone", 256, 256.0}};
    m_State.SetRecording(recording, {0});
    m_State.SetTraceMode(TTraceMode::Both);
    m_State.Viewport().SetPlot(0, 300);
  }

  // Computes what the view lacks, as the window's column-batch thread does.
  void ComputeBatches() {
    const std::atomic<bool> cancel{false};
    for (const TSpectralBatchesRequest& request : m_State.BatchRequests(m_State.SpectraNeeded())) {
      TSpectralLoad load = LoadSpectralBatches(request, cancel);
      ASSERT_EQ(load.Error, "");
      for (TSpectralArray& array : load.Arrays) m_State.Spectra().Add(std::move(array));
    }
    m_State.SpectraArrived();
  }

  testing::TTempDir m_Dir;
  std::filesystem::path m_Path;
  TPreviewState m_State;
};

TEST_F(PreviewStateArrays, ColumnBatchesAreAskedOnceEachSignalOnceAndOnlyWhileArraysShow) {
  m_State.SetTraceMode(TTraceMode::Waveform);
  EXPECT_TRUE(m_State.SpectraNeeded().empty());
  m_State.SetTraceMode(TTraceMode::Both);
  m_State.SetSignals({0, 0});  // the same signal on both channels
  m_State.Viewport().SetView(10, 20);
  std::vector<TSpectralNeed> needs = m_State.SpectraNeeded();
  ASSERT_EQ(needs.size(), 1u);
  EXPECT_EQ(needs[0].Signal, 0);
  EXPECT_FALSE(needs[0].Batches.empty());
  const std::vector<TSpectralBatchesRequest> requests = m_State.BatchRequests(needs);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].FileName, m_Path.string());
  EXPECT_EQ(requests[0].Batches, needs[0].Batches);
  EXPECT_TRUE(Covers(needs, m_State.SpectraNeeded()));
  EXPECT_FALSE(Covers({}, needs));

  ComputeBatches();
  EXPECT_TRUE(m_State.SpectraNeeded().empty());
  // Scrolled by a view and a half: only the column batches that come into view, none computed before.
  m_State.Viewport().SetView(40, 20);
  const std::vector<TSpectralNeed> later = m_State.SpectraNeeded();
  ASSERT_EQ(later.size(), 1u);
  EXPECT_FALSE(Covers(needs, later));
  for (const int64_t batch : later[0].Batches)
    EXPECT_EQ(std::count(needs[0].Batches.begin(), needs[0].Batches.end(), batch), 0);
}

TEST_F(PreviewStateArrays, PictureHoldsUntilTheViewOrTheArraysChangeAndColoursMayBeFixed) {
  // 20 s in 300 columns: column batches of 256 columns span 17 s, so 10..30 s takes column batches 0 and 1 and
  // 40..60 s column batches 2 and 3.
  m_State.Viewport().SetView(10, 20);
  // Nothing computed yet: every column pending, the range of no power.
  const TArrayPicture* picture = m_State.ArrayPicture(0, 300, 40);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->Range, (TPowerRange{0, 1}));
  EXPECT_EQ(m_State.ColourRange(0), (TPowerRange{0, 1}));
  EXPECT_EQ(picture->Shown.Pixels.size(), 300u * 40);
  EXPECT_EQ(m_State.ArrayPicture(0, 300, 0), nullptr);
  EXPECT_EQ(m_State.ArrayPicture(3, 300, 40), nullptr);  // no such trace
  EXPECT_EQ(m_State.ColourRange(3), std::nullopt);

  // Fixed, the colours stay when the arrays come; loosened, they span the powers in view.
  m_State.SetColoursFixed(true);
  ComputeBatches();
  picture = m_State.ArrayPicture(0, 300, 40);
  EXPECT_EQ(picture->Range, (TPowerRange{0, 1}));
  EXPECT_TRUE(picture->FixedRange);
  m_State.SetColoursFixed(false);
  picture = m_State.ArrayPicture(0, 300, 40);
  EXPECT_FALSE(picture->FixedRange);
  const TPowerRange computed = picture->Range;
  EXPECT_GT(computed.HighDb, computed.LowDb + 10);  // the tone against the floor

  // Nothing changed: the same picture, not made again; another band or upper frequency: anew.
  const uint32_t* pixels = picture->Shown.Pixels.data();
  EXPECT_EQ(m_State.ArrayPicture(0, 300, 40)->Shown.Pixels.data(), pixels);
  EXPECT_EQ(m_State.ArrayPicture(0, 300, 30)->Shown.Height, 30);
  m_State.SetUpperFrequency(30);
  EXPECT_EQ(m_State.ArrayPicture(0, 300, 30)->Shown.UpperFrequency, 30);
  EXPECT_EQ(m_State.ArrayPicture(0, 300, 30)->Shown.ViewStart, 10);

  // Scrolled where nothing is computed yet: the range stays the one before.
  const TPowerRange before = *m_State.ColourRange(0);
  m_State.Viewport().SetView(40, 20);
  picture = m_State.ArrayPicture(0, 300, 30);
  EXPECT_EQ(picture->Shown.ViewStart, 40);
  EXPECT_EQ(picture->Range, before);
}

}  // namespace
}  // namespace korvane
