// From a signal's envelope to the pixel columns of its trace: the lowest and highest sample
// under each column of a view of the recording's clock.
#pragma once

#include <optional>
#include <vector>

#include "RecordClock.h"
#include "SignalEnvelope.h"

namespace korvane {

// A column of a view: nullopt where no sample of the signal lies under it (a gap, or past the
// recording), else the lowest and highest sample there.
using TEnvelopeColumn = std::optional<TEnvelopePoint>;

// The `width` columns of the view of `viewLength` clock seconds from `viewStart`: column i
// covers the clock times from viewStart + i x viewLength / width up to the next column's,
// mapped to the signal's samples through the timeline (a column across a gap takes the
// samples on both sides). `sampleFrequency` is the signal's samples per second. Work: a few
// envelope buckets per column, whatever the zoom.
std::vector<TEnvelopeColumn> EnvelopeColumns(const TSignalEnvelope& envelope,
                                             const TRecordClock& timeline, double sampleFrequency,
                                             double viewStart, double viewLength, int width);

// The vertical line drawn for `column`: joined to the column before it (when that one had
// samples), so that a steep slope stays one unbroken line.
TEnvelopePoint ColumnLine(const TEnvelopePoint& column, const TEnvelopeColumn& previous);

// The vertical scale of a trace: the sample values drawn at the bottom and at the top of its
// band, Low below High.
struct TTraceScale {
  double Low = 0;
  double High = 1;

  bool operator==(const TTraceScale&) const = default;
};

// The scale that spans `range` from its lowest to its highest sample; a flat range gets one
// unit around its value, so that its line lies in the middle of the band.
TTraceScale RangeScale(const TEnvelopePoint& range);

// The scale of a trace over the stretch in view: the range of the samples under `columns`, or
// `whole` (the scale of the whole recording) when no column has a sample.
TTraceScale ViewScale(const std::vector<TEnvelopeColumn>& columns, const TTraceScale& whole);

}  // namespace korvane
