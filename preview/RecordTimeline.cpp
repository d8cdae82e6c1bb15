// Where the data records of a recording lie on its clock: the stretches without a gap, and
// the moves between recorded time (gaps left out) and clock time (gaps counted).
#include "RecordTimeline.h"

#include <algorithm>
#include <cmath>

namespace korvane {

// Each run's records reach up to the next run's FirstRecord, and the last run's reach up to
// `records`. A span takes the run's Start as its clock start and first × recordDuration as its
// recorded start. Example: 10 s records with runs at records 0 and 3 of 5 give spans {Start0, 0,
// 30} and {Start1, 30, 20}.
TRecordTimeline::TRecordTimeline(const std::vector<TEDFRecordRun>& runs, double recordDuration,
                                 int32_t records) {
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const int32_t first = std::clamp(runs[i].FirstRecord, 0, records);
    const int32_t next =
        i + 1 < runs.size() ? std::clamp(runs[i + 1].FirstRecord, first, records) : records;
    if (next <= first) continue;
    m_Spans.push_back({runs[i].Start, first * recordDuration, (next - first) * recordDuration});
  }
}

double TRecordTimeline::Begin() const { return m_Spans.empty() ? 0 : m_Spans.front().ClockStart; }

double TRecordTimeline::End() const {
  return m_Spans.empty() ? 0 : m_Spans.back().ClockStart + m_Spans.back().Length;
}

double TRecordTimeline::RecordedLength() const {
  return m_Spans.empty() ? 0 : m_Spans.back().RecordedStart + m_Spans.back().Length;
}

std::size_t TRecordTimeline::SpanAt(double moment, TTimeScale scale) const {
  if (m_Spans.empty()) return 0;
  const auto it =
      std::upper_bound(m_Spans.begin(), m_Spans.end(), moment,
                       [scale](double m, const TSpan& span) { return m < span.Start(scale); });
  // upper_bound finds the first span starting after the moment, so the span before it holds the
  // moment; a moment before every span yields begin, hence 0.
  return it == m_Spans.begin() ? 0 : static_cast<std::size_t>(it - m_Spans.begin()) - 1;
}

double TRecordTimeline::ClockOf(double recorded) const {
  if (m_Spans.empty()) return recorded;
  const TSpan& span = m_Spans[SpanAt(recorded, TTimeScale::Recorded)];
  // The offset is clamped to the span, so a time past the span's end stays at its last moment.
  return span.ClockStart + std::clamp(recorded - span.RecordedStart, 0.0, span.Length);
}

double TRecordTimeline::RecordedAt(double clock) const {
  if (m_Spans.empty()) return clock;
  const TSpan& span = m_Spans[SpanAt(clock, TTimeScale::Clock)];
  return span.RecordedStart + std::clamp(clock - span.ClockStart, 0.0, span.Length);
}

TTimeWindow WindowBetween(double begin, double end) {
  const double start = std::max(0.0, std::round(begin * 1000) / 1000);
  // The 1e-6 keeps a product that lands just below a whole millisecond, such as 1765.9999…, from
  // losing that millisecond. Example: begin 1.2344 and end 3.0 give start 1.234 and length 1.766.
  // A negative begin starts at 0.
  const double length = std::floor((end - start) * 1000 + 1e-6) / 1000;
  return {start, length};
}

}  // namespace korvane
