// Where the data records of a recording lie on its clock: the stretches without a gap, and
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

// Where the data records of a recording lie: recorded seconds against seconds on the
// recording's clock.
class TRecordTimeline {
public:
  // A stretch of records without a gap.
  struct TSpan {
    double ClockStart = 0;     // clock seconds of its first sample
    double RecordedStart = 0;  // recorded seconds of its first sample
    double Length = 0;         // seconds

    // Its start on `scale`.
    double Start(TTimeScale scale) const {
      return scale == TTimeScale::Clock ? ClockStart : RecordedStart;
    }
    bool operator==(const TSpan&) const = default;
  };

  TRecordTimeline() = default;
  // Runs in ascending FirstRecord, the first one 0; records of recordDuration seconds. Runs
  // holding no record (a FirstRecord at or past the next one's, or past the last record) make
  // no span.
  TRecordTimeline(const std::vector<TEDFRecordRun>& runs, double recordDuration, int32_t records);

  const std::vector<TSpan>& Spans() const { return m_Spans; }
  double Begin() const;  // clock seconds of the first sample
  double End() const;    // clock seconds after the last sample
  double RecordedLength() const;

  // The span holding `moment` on `scale`: the last one starting at or before it, the first
  // one for a moment before them all (so in a gap, the span before the gap); 0 when there are
  // no spans at all. Work: a binary search.
  std::size_t SpanAt(double moment, TTimeScale scale) const;
  // The clock time of a recorded time (clamped to the recording).
  double ClockOf(double recorded) const;
  // The recorded time at a clock time; in a gap, the end of the stretch before it.
  double RecordedAt(double clock) const;

private:
  std::vector<TSpan> m_Spans;
};

// The time window between two recorded times, to the millisecond: the start rounded, the
// length rounded down so that the window never ends after `end`.
TTimeWindow WindowBetween(double begin, double end);

}  // namespace korvane
