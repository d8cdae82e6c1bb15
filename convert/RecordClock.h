// Where the data records of a recording lie on its clock: the stretches without a gap, where a
// moment falls among them, the sample of a signal at a moment and the moment of a sample, and
// the moves between recorded time (gaps left out) and clock time (gaps counted).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "TimeWindow.h"
#include "uEDFAnnotations.h"

namespace korvane {

// The two time scales of a recording, both in seconds after its start.
enum class TTimeScale {
  Clock,     // the recording's clock: gaps counted
  Recorded,  // counted over the samples, gaps left out, as a time window counts them
};

// Where a moment on the recording's clock lies against its data records.
enum class TClockPlace {
  Before,  // before the first record starts
  Within,  // from the first record's start up to and including the last one's end, gaps too
  After,   // after the last record ends
};

// The recording's data records on its clock: runs of records of RecordDuration seconds each,
// every run starting at its own moment.
class TRecordClock {
public:
  // A stretch of records without a gap.
  struct TSpan {
    double ClockStart = 0;     // clock seconds of its first sample
    double RecordedStart = 0;  // recorded seconds of its first sample
    double Length = 0;         // seconds
    int32_t FirstRecord = 0;   // from 0
    int32_t Records = 0;       // at least 1

    // Its start on `scale`.
    double Start(TTimeScale scale) const {
      return scale == TTimeScale::Clock ? ClockStart : RecordedStart;
    }
    bool operator==(const TSpan&) const = default;
  };

  TRecordClock() = default;
  // Runs in ascending FirstRecord, the first one 0; `records` records of recordDuration
  // seconds. Runs holding no record (a FirstRecord at or past the next one's, or past the last
  // record) make no span.
  TRecordClock(const std::vector<TEDFRecordRun>& runs, double recordDuration, int32_t records);
  // The record runs the recording's annotations give.
  explicit TRecordClock(const TEDFAnnotationList& annotations);

  const std::vector<TSpan>& Spans() const { return m_Spans; }
  int32_t Records() const { return m_Records; }
  double Begin() const;  // clock seconds of the first sample
  double End() const;    // clock seconds after the last sample
  double RecordedLength() const;

  // Where `moment` (clock seconds) lies; a millionth of a record from the first record's start
  // or the last one's end counts as on it. Not a number lies before. Without records there is
  // only the moment 0.
  TClockPlace Place(double moment) const;
  // The span holding `moment` on `scale`: the last one starting at or before it, the first
  // one for a moment before them all (so in a gap, the span before the gap); 0 when there are
  // no spans at all. Work: a binary search.
  std::size_t SpanAt(double moment, TTimeScale scale) const;
  // The clock time of a recorded time (clamped to the recording).
  double ClockOf(double recorded) const;
  // The recorded time at a clock time; in a gap, the end of the stretch before it.
  double RecordedAt(double clock) const;

  // For a signal of `samplesPerRecord` samples a record: the first sample that is not earlier
  // than `moment` (clock seconds). A moment between two samples maps to the later one, one in
  // a gap between records to the first sample after the gap, one before the first sample to
  // 0 and one after the last sample to the count of samples. A millionth of a sample counts
  // as equal.
  int64_t SampleAt(double moment, int32_t samplesPerRecord) const;
  // Clock seconds of sample `sample` of such a signal.
  double MomentOf(int64_t sample, int32_t samplesPerRecord) const;

private:
  std::vector<TSpan> m_Spans;
  double m_RecordDuration = 0;
  int32_t m_Records = 0;
};

// The time window between two recorded times, to the millisecond: the start rounded, the
// length rounded down so that the window never ends after `end`.
TTimeWindow WindowBetween(double begin, double end);

}  // namespace korvane
