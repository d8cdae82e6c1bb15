// Tests of the record timeline: stretches of records with gaps between them (EDF+D), and the
// moves between recorded and clock time.
#include "RecordTimeline.h"

#include <gtest/gtest.h>

#include <vector>

#include "PreviewLoading.h"
#include "TestSupport.h"

namespace korvane {
namespace {

using Span = TRecordTimeline::TSpan;

// Three stretches of records of 0.5 s: records 0-3 from 10 s, 4-5 from 20 s, 6-9 from 100 s.
TRecordTimeline WithGaps() { return TRecordTimeline({{0, 10}, {4, 20}, {6, 100}}, 0.5, 10); }

TEST(TRecordTimeline, RunsBecomeSpans) {
  struct Case {
    const char* name;
    std::vector<TEDFRecordRun> runs;
    int32_t records;
    std::vector<Span> spans;
  } cases[] = {
      {"no gap", {{0, 0}}, 10, {{0, 0, 5}}},
      {"gaps", {{0, 10}, {4, 20}, {6, 100}}, 10, {{10, 0, 2}, {20, 2, 1}, {100, 3, 2}}},
      {"a run past the last record", {{0, 0}, {10, 50}}, 10, {{0, 0, 5}}},
      {"a run of no records", {{0, 0}, {4, 7}, {4, 9}}, 6, {{0, 0, 2}, {9, 2, 1}}},
      {"no records", {{0, 0}}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TRecordTimeline timeline(c.runs, 0.5, c.records);
    EXPECT_EQ(timeline.Spans(), c.spans);
  }
  const TRecordTimeline timeline = WithGaps();
  EXPECT_EQ(timeline.Begin(), 10);
  EXPECT_EQ(timeline.End(), 102);
  EXPECT_EQ(timeline.RecordedLength(), 5);
}

TEST(TRecordTimeline, OneLookupFindsTheSpanOnEitherScale) {
  const TRecordTimeline timeline = WithGaps();
  struct Case {
    double moment;
    TTimeScale scale;
    std::size_t span;
  } cases[] = {
      {0, TTimeScale::Clock, 0},    {10, TTimeScale::Clock, 0},    {19.9, TTimeScale::Clock, 0},
      {20, TTimeScale::Clock, 1},   {50, TTimeScale::Clock, 1},    {100, TTimeScale::Clock, 2},
      {1e9, TTimeScale::Clock, 2},  {-1, TTimeScale::Recorded, 0}, {1.9, TTimeScale::Recorded, 0},
      {2, TTimeScale::Recorded, 1}, {3, TTimeScale::Recorded, 2},  {99, TTimeScale::Recorded, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.moment << (c.scale == TTimeScale::Clock ? " clock" : " recorded"));
    EXPECT_EQ(timeline.SpanAt(c.moment, c.scale), c.span);
  }
  EXPECT_EQ(TRecordTimeline().SpanAt(5, TTimeScale::Clock), 0u);
}

TEST(TRecordTimeline, ClockAndRecordedTimeAcrossGaps) {
  const TRecordTimeline timeline = WithGaps();
  struct Case {
    double recorded;
    double clock;
  } there[] = {{0, 10}, {1.5, 11.5}, {2, 20}, {2.25, 20.25}, {3, 100}, {4.5, 101.5}, {5, 102}};
  for (const Case& c : there) {
    SCOPED_TRACE(c.recorded);
    EXPECT_DOUBLE_EQ(timeline.ClockOf(c.recorded), c.clock);
    EXPECT_DOUBLE_EQ(timeline.RecordedAt(c.clock), c.recorded);
  }
  // Outside the recording: held to its ends; in a gap: the end of the stretch before it.
  EXPECT_EQ(timeline.ClockOf(-3), 10);
  EXPECT_EQ(timeline.ClockOf(7), 102);
  EXPECT_EQ(timeline.RecordedAt(0), 0);
  EXPECT_EQ(timeline.RecordedAt(15), 2);
  EXPECT_EQ(timeline.RecordedAt(60), 3);
  EXPECT_EQ(timeline.RecordedAt(500), 5);
  // Without spans the two scales are one.
  EXPECT_EQ(TRecordTimeline().ClockOf(4.5), 4.5);
  EXPECT_EQ(TRecordTimeline().RecordedAt(4.5), 4.5);
}

TEST(TRecordTimeline, ARealDiscontinuousRecording) {
  const std::atomic<bool> cancel{false};
  const TPreviewLoad load = LoadPreview(
      {testing::FixturePath("edfjl_test_merged_edfplusD.edf").string(), {}, true}, cancel);
  ASSERT_EQ(load.Error, "");
  ASSERT_TRUE(load.Annotations);
  const TEDFAnnotationList& list = *load.Annotations;
  const TRecordTimeline timeline(list.RecordRuns, list.RecordDuration, list.NrDataRecords);
  ASSERT_GT(timeline.Spans().size(), 1u);
  EXPECT_GT(timeline.End() - timeline.Begin(), timeline.RecordedLength());
  const Span& second = timeline.Spans()[1];
  EXPECT_EQ(timeline.RecordedAt(second.ClockStart), second.RecordedStart);
  EXPECT_DOUBLE_EQ(timeline.ClockOf(second.RecordedStart + 0.5), second.ClockStart + 0.5);
  EXPECT_EQ(timeline.RecordedAt(second.ClockStart - 1e-3), second.RecordedStart);  // in the gap
}

TEST(WindowBetween, MillisecondsAndNeverPastTheEnd) {
  struct Case {
    double begin, end, start, length;
  } cases[] = {
      {1.0004, 2.0006, 1.0, 1.0}, {1.0006, 3, 1.001, 1.999}, {-0.2, 1, 0, 1},
      {2.5, 5.5, 2.5, 3},         {0.1, 0.3, 0.1, 0.2},      {3, 3, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.begin << " to " << c.end);
    const TTimeWindow window = WindowBetween(c.begin, c.end);
    EXPECT_DOUBLE_EQ(*window.Start, c.start);
    EXPECT_DOUBLE_EQ(*window.Length, c.length);
    EXPECT_LE(*window.Start + *window.Length, std::max(c.end, 0.0) + 1e-9);
  }
}

}  // namespace
}  // namespace korvane
