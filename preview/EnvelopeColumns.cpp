// From a signal's envelope to the pixel columns of its trace: the lowest and highest sample
// under each column of a view of the recording's clock.
#include "EnvelopeColumns.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace korvane {

// Each column's clock stretch is cut by every span that overlaps it, starting from the span SpanAt
// finds for the column's start and stopping at the first span that begins at or after the column's
// end. Each overlap is turned into recorded seconds and then into sample indices, and the envelope
// ranges of all overlaps are merged into one column.
std::vector<TEnvelopeColumn> EnvelopeColumns(const TSignalEnvelope& envelope,
                                             const TRecordClock& timeline, double sampleFrequency,
                                             double viewStart, double viewLength, int width) {
  // A negative width gives no columns. Every column starts as nullopt, so an empty envelope or
  // timeline returns all gaps.
  std::vector<TEnvelopeColumn> columns(static_cast<std::size_t>(std::max(width, 0)));
  const std::vector<TRecordClock::TSpan>& spans = timeline.Spans();
  if (envelope.Levels.empty() || spans.empty()) return columns;
  // The divisor is at least 1 so that a width of 0 cannot divide by zero.
  const auto clockAt = [&](int x) { return viewStart + x * viewLength / std::max(width, 1); };
  for (int x = 0; x < width; ++x) {
    const double c0 = clockAt(x);
    const double c1 = clockAt(x + 1);
    TEnvelopeColumn column;
    for (std::size_t s = timeline.SpanAt(c0, TTimeScale::Clock);
         s < spans.size() && spans[s].ClockStart < c1; ++s) {
      const TRecordClock::TSpan& span = spans[s];
      const double o0 = std::max(c0, span.ClockStart);
      const double o1 = std::min(c1, span.ClockStart + span.Length);
      if (o1 <= o0) continue;
      // For example, with RecordedStart 10, ClockStart 100, o0 = 100.5 and 200 samples a second,
      // first = floor(10.5 x 200) = 2100.
      const auto first = static_cast<int64_t>(
          std::floor((span.RecordedStart + o0 - span.ClockStart) * sampleFrequency));
      // Last is at least first + 1, so a column narrower than one sample still takes the sample it
      // falls on.
      const auto last = std::max<int64_t>(
          static_cast<int64_t>(
              std::ceil((span.RecordedStart + o1 - span.ClockStart) * sampleFrequency)),
          first + 1);
      // An overlap that starts past the envelope's last sample adds nothing, and the column stays
      // a gap if nothing else adds to it.
      if (first >= envelope.SampleCount) continue;
      const TEnvelopePoint p = envelope.Range(first, last);
      column =
          column ? TEnvelopePoint{std::min(column->Min, p.Min), std::max(column->Max, p.Max)} : p;
    }
    columns[static_cast<std::size_t>(x)] = column;
  }
  return columns;
}

TEnvelopePoint ColumnLine(const TEnvelopePoint& column, const TEnvelopeColumn& previous) {
  if (!previous) return column;
  // For example, previous {2, 5} and column {7, 9} give {5, 9}, so the line starts at the level
  // where the previous column's line ended.
  return {std::min(column.Min, previous->Max), std::max(column.Max, previous->Min)};
}

TTraceScale RangeScale(const TEnvelopePoint& range) {
  const double low = range.Min;
  const double high = range.Max;
  if (high > low) return {low, high};
  // A flat range, or one with Min above Max, is centred on Min: a Min of 3 gives 2.5 to 3.5.
  return {low - 0.5, low + 0.5};
}

TTraceScale ViewScale(const std::vector<TEnvelopeColumn>& columns, const TTraceScale& whole) {
  TEnvelopeColumn range;
  for (const TEnvelopeColumn& column : columns)
    if (column)
      range = range ? TEnvelopePoint{std::min(range->Min, column->Min),
                                     std::max(range->Max, column->Max)}
                    : *column;
  // Gap columns are skipped, so only columns with samples shape the scale.
  return range ? RangeScale(*range) : whole;
}

}  // namespace korvane
