// Tests of the record clock: stretches of records with gaps between them (EDF+D), where a
// moment lies, samples at moments, and the moves between recorded and clock time.
#include "RecordClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "TestEdf.h"
#include "TestSupport.h"
#include "uEDF.h"

namespace korvane {
namespace {

using Span = TRecordClock::TSpan;

// Three stretches of records of 0.5 s: records 0-3 from 10 s, 4-5 from 20 s, 6-9 from 100 s.
TRecordClock WithGaps() { return TRecordClock({{0, 10}, {4, 20}, {6, 100}}, 0.5, 10); }

// Each expected span reads as clock start, recorded start, length in seconds, first record and
// record count. In "gaps", the run at record 4 from 20 s becomes {20, 2, 1, 4, 2}: four 0.5 s
// records come before it, and two follow before record 6. A run that starts at or past the record
// count, or that holds no records, gives no span.
TEST(TRecordClock, RunsBecomeSpans) {
  struct Case {
    const char* name;
    std::vector<TEDFRecordRun> runs;
    int32_t records;
    std::vector<Span> spans;
  } cases[] = {
      {"no gap", {{0, 0}}, 10, {{0, 0, 5, 0, 10}}},
      {"gaps",
       {{0, 10}, {4, 20}, {6, 100}},
       10,
       {{10, 0, 2, 0, 4}, {20, 2, 1, 4, 2}, {100, 3, 2, 6, 4}}},
      {"a run past the last record", {{0, 0}, {10, 50}}, 10, {{0, 0, 5, 0, 10}}},
      {"a run of no records", {{0, 0}, {4, 7}, {4, 9}}, 6, {{0, 0, 2, 0, 4}, {9, 2, 1, 4, 2}}},
      {"no records", {{0, 0}}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The second argument is the length of one record in seconds, so every span's length is its
    // record count times 0.5.
    const TRecordClock timeline(c.runs, 0.5, c.records);
    EXPECT_EQ(timeline.Spans(), c.spans);
  }
  // WithGaps ends at 100 + 4 × 0.5 = 102 on the clock, while its ten records of 0.5 s hold only 5
  // s of recorded time.
  const TRecordClock timeline = WithGaps();
  EXPECT_EQ(timeline.Begin(), 10);
  EXPECT_EQ(timeline.End(), 102);
  EXPECT_EQ(timeline.RecordedLength(), 5);
}

TEST(TRecordClock, OneLookupFindsTheSpanOnEitherScale) {
  const TRecordClock timeline = WithGaps();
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
  // An empty clock still answers span 0.
  EXPECT_EQ(TRecordClock().SpanAt(5, TTimeScale::Clock), 0u);
}

TEST(TRecordClock, ClockAndRecordedTimeAcrossGaps) {
  const TRecordClock timeline = WithGaps();
  struct Case {
    double recorded;
    double clock;
  } there[] = {{0, 10}, {1.5, 11.5}, {2, 20}, {2.25, 20.25}, {3, 100}, {4.5, 101.5}, {5, 102}};
  // Recorded 2 is both the end of the first stretch and the start of the second, and it maps to
  // 20, the second's clock start, not to 12.
  for (const Case& c : there) {
    SCOPED_TRACE(c.recorded);
    EXPECT_DOUBLE_EQ(timeline.ClockOf(c.recorded), c.clock);
    EXPECT_DOUBLE_EQ(timeline.RecordedAt(c.clock), c.recorded);
  }
  // Outside the recording: held to its ends; in a gap: the end of the stretch before it.
  EXPECT_EQ(timeline.ClockOf(-3), 10);
  EXPECT_EQ(timeline.ClockOf(7), 102);
  EXPECT_EQ(timeline.RecordedAt(0), 0);
  // 15 s lies in the gap after the first stretch, so it maps to recorded 2, where that stretch
  // ends; 60 s likewise gives 3.
  EXPECT_EQ(timeline.RecordedAt(15), 2);
  EXPECT_EQ(timeline.RecordedAt(60), 3);
  EXPECT_EQ(timeline.RecordedAt(500), 5);
  // Without spans the two scales are one.
  EXPECT_EQ(TRecordClock().ClockOf(4.5), 4.5);
  EXPECT_EQ(TRecordClock().RecordedAt(4.5), 4.5);
}

TEST(TRecordClock, ARealDiscontinuousRecording) {
  auto file = testing::OpenEdf(testing::FixturePath("edfjl_test_merged_edfplusD.edf"));
  ASSERT_TRUE(file->Valid());
  const TEDFAnnotationList list = ReadAnnotations(*file);
  const TRecordClock timeline(list);
  ASSERT_GT(timeline.Spans().size(), 1u);
  // The gaps make the clock range longer than the recorded time.
  EXPECT_GT(timeline.End() - timeline.Begin(), timeline.RecordedLength());
  EXPECT_EQ(timeline.End(), list.End());
  const Span& second = timeline.Spans()[1];
  EXPECT_EQ(timeline.RecordedAt(second.ClockStart), second.RecordedStart);
  EXPECT_DOUBLE_EQ(timeline.ClockOf(second.RecordedStart + 0.5), second.ClockStart + 0.5);
  // A millisecond before the second stretch lies in the gap, so it maps to the end of the first
  // stretch, which equals the second's recorded start.
  EXPECT_EQ(timeline.RecordedAt(second.ClockStart - 1e-3), second.RecordedStart);  // in the gap
}

TEST(TRecordClock, WhereAMomentLies) {
  // Records of 0.5 s: 10..12 s, 20..21 s and 100..102 s.
  const TRecordClock clock = WithGaps();
  struct Case {
    double moment;
    TClockPlace place;
  } cases[] = {
      {9, TClockPlace::Before},
      {10 - 1e-3, TClockPlace::Before},
      {10 - 1e-8, TClockPlace::Within},  // a millionth of a record counts as on the start
      {10, TClockPlace::Within},
      {50, TClockPlace::Within},  // in a gap
      {102, TClockPlace::Within},
      {102 + 1e-8, TClockPlace::Within},
      {102 + 1e-3, TClockPlace::After},
      {std::numeric_limits<double>::infinity(), TClockPlace::After},
      {-std::numeric_limits<double>::infinity(), TClockPlace::Before},
      {std::nan(""), TClockPlace::Before},
  };
  // Infinities fall on their own sides, and NaN counts as before the recording.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.moment);
    EXPECT_EQ(clock.Place(c.moment), c.place);
  }
  // An empty clock covers only moment 0: 0 is within and 1 is after.
  EXPECT_EQ(TRecordClock().Place(0), TClockPlace::Within);
  EXPECT_EQ(TRecordClock().Place(1), TClockPlace::After);
}

TEST(TRecordClock, GapsMapToTheFirstSampleAfterThem) {
  // Two runs of 10-sample records of 1 s: records 0..1 from 0 s, records 2..3 from 100 s.
  const TRecordClock clock({{0, 0.0}, {2, 100.0}}, 1.0, 4);
  struct Case {
    const char* name;
    double moment;
    int64_t sample;
  } cases[] = {
      {"before the start", -5, 0},
      {"the start", 0, 0},
      {"between samples: the later one", 0.05, 1},
      {"on a sample", 0.1, 1},
      {"a millionth of a sample before one", 0.1 - 1e-8, 1},
      {"after the run's last sample: the next run's first", 1.95, 20},
      {"in the gap", 50, 20},
      {"the next run's start", 100, 20},
      {"in the next run", 101.3, 33},
      {"the end", 102, 40},
      {"after the end", 500, 40},
      {"not a number", std::nan(""), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A moment between samples maps to the later one, so 0.05 s gives sample 1. 101.3 s is 1.3 s
    // into the second run, whose first sample is 20, giving 20 + 13 = 33. Anything after sample 19
    // (1.9 s) and through the gap maps to 20.
    EXPECT_EQ(clock.SampleAt(c.moment, 10), c.sample);
  }
  EXPECT_DOUBLE_EQ(clock.MomentOf(0, 10), 0);
  // MomentOf goes the other way: sample 20 sits at the second run's start, 100 s, not at 2 s.
  EXPECT_DOUBLE_EQ(clock.MomentOf(20, 10), 100);
  EXPECT_DOUBLE_EQ(clock.MomentOf(33, 10), 101.3);
  EXPECT_DOUBLE_EQ(clock.MomentOf(40, 10), 102);
  // No samples to map to.
  EXPECT_EQ(clock.SampleAt(50, 0), 0);
  EXPECT_EQ(TRecordClock().SampleAt(50, 10), 0);
  EXPECT_EQ(TRecordClock({{0, 0.0}}, 0, 4).SampleAt(50, 10), 0);
}

// The start is rounded to the nearest millisecond, and the length is kept whole milliseconds that
// do not pass the end. Begin 1.0004 gives start 1.0, and end 2.0006 gives length 1.0, not 1.001.
// Begin 1.0006 gives 1.001 and length 1.999. A negative begin is raised to 0, and an equal begin
// and end give length 0.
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
    // The 1e-9 allows for floating rounding in the sum of start and length.
    EXPECT_LE(*window.Start + *window.Length, std::max(c.end, 0.0) + 1e-9);
  }
}

}  // namespace
}  // namespace korvane
