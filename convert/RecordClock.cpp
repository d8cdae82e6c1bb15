// Where the data records of a recording lie on its clock.
#include "RecordClock.h"

#include <algorithm>
#include <cmath>

namespace korvane {

TRecordClock::TRecordClock(const std::vector<TEDFRecordRun>& runs, double recordDuration,
                           int32_t records)
    : m_RecordDuration(recordDuration), m_Records(std::max(records, 0)) {
  for (std::size_t i = 0; i < runs.size(); ++i) {
    // Clamping the next run's first record to at least this run's first keeps the spans in
    // ascending order without overlaps. For example, runs at records 0 and 10, with 25 records of
    // 2 s, give spans of 20 s and 30 s, recorded from 0 and from 20.
    const int32_t first = std::clamp(runs[i].FirstRecord, 0, m_Records);
    const int32_t next =
        i + 1 < runs.size() ? std::clamp(runs[i + 1].FirstRecord, first, m_Records) : m_Records;
    // A run that holds no record makes no span.
    if (next <= first) continue;
    // Recorded time counts whole records only, so gaps add nothing to it.
    m_Spans.push_back({runs[i].Start, first * recordDuration, (next - first) * recordDuration,
                       first, next - first});
  }
}

TRecordClock::TRecordClock(const TEDFAnnotationList& annotations)
    : TRecordClock(annotations.RecordRuns, annotations.RecordDuration, annotations.NrDataRecords) {}

// Without spans both Begin and End are 0, so Place only accepts moments near 0.
double TRecordClock::Begin() const { return m_Spans.empty() ? 0 : m_Spans.front().ClockStart; }

double TRecordClock::End() const {
  return m_Spans.empty() ? 0 : m_Spans.back().ClockStart + m_Spans.back().Length;
}

double TRecordClock::RecordedLength() const {
  return m_Spans.empty() ? 0 : m_Spans.back().RecordedStart + m_Spans.back().Length;
}

TClockPlace TRecordClock::Place(double moment) const {
  // The slack is a millionth of a record: 1 µs for records of 1 s. A duration that is not finite
  // gives no slack.
  const double slack = std::isfinite(m_RecordDuration) ? std::abs(m_RecordDuration) * 1e-6 : 0;
  // The comparison is negated so that a moment that is not a number falls Before.
  if (!(moment >= Begin() - slack)) return TClockPlace::Before;
  return moment > End() + slack ? TClockPlace::After : TClockPlace::Within;
}

std::size_t TRecordClock::SpanAt(double moment, TTimeScale scale) const {
  if (m_Spans.empty()) return 0;
  const auto it =
      std::upper_bound(m_Spans.begin(), m_Spans.end(), moment,
                       [scale](double m, const TSpan& span) { return m < span.Start(scale); });
  return it == m_Spans.begin() ? 0 : static_cast<std::size_t>(it - m_Spans.begin()) - 1;
}

double TRecordClock::ClockOf(double recorded) const {
  if (m_Spans.empty()) return recorded;
  const TSpan& span = m_Spans[SpanAt(recorded, TTimeScale::Recorded)];
  return span.ClockStart + std::clamp(recorded - span.RecordedStart, 0.0, span.Length);
}

double TRecordClock::RecordedAt(double clock) const {
  if (m_Spans.empty()) return clock;
  const TSpan& span = m_Spans[SpanAt(clock, TTimeScale::Clock)];
  // In a gap the offset exceeds the span's length, and the clamp gives the end of the span before
  // the gap.
  return span.RecordedStart + std::clamp(clock - span.ClockStart, 0.0, span.Length);
}

int64_t TRecordClock::SampleAt(double moment, int32_t samplesPerRecord) const {
  if (m_Spans.empty() || samplesPerRecord < 1 || !(m_RecordDuration > 0)) return 0;
  // A moment that is not a number, or one before the first span, maps to sample 0.
  if (std::isnan(moment) || moment < m_Spans.front().ClockStart) return 0;
  const TSpan& span = m_Spans[SpanAt(moment, TTimeScale::Clock)];
  const int64_t first = int64_t{samplesPerRecord} * span.FirstRecord;
  const int64_t spanSamples = int64_t{samplesPerRecord} * span.Records;
  // This is the offset in samples from the span's first sample. With 256 samples a record of 1 s,
  // 0.5 s in gives 128.
  const double offset = (moment - span.ClockStart) * samplesPerRecord / m_RecordDuration;
  // After the span's last sample (in the gap after it, or after the recording): its end.
  if (!(offset <= static_cast<double>(spanSamples))) return first + spanSamples;
  // The tolerance keeps 127.0000004 at sample 127, while 127.3 goes up to 128.
  const auto within = static_cast<int64_t>(std::ceil(offset - 1e-6));
  return first + std::clamp<int64_t>(within, 0, spanSamples);
}

double TRecordClock::MomentOf(int64_t sample, int32_t samplesPerRecord) const {
  if (m_Spans.empty() || samplesPerRecord < 1) return Begin();
  const int64_t record = sample / samplesPerRecord;
  auto span =
      std::upper_bound(m_Spans.begin(), m_Spans.end(), record,
                       [](int64_t q, const TSpan& s) { return q < int64_t{s.FirstRecord}; });
  if (span != m_Spans.begin()) --span;
  return span->ClockStart +
         static_cast<double>(sample - int64_t{samplesPerRecord} * span->FirstRecord) *
             m_RecordDuration / samplesPerRecord;
}

TTimeWindow WindowBetween(double begin, double end) {
  // The start is rounded to the millisecond and never goes below 0: 12.3456 becomes 12.346.
  const double start = std::max(0.0, std::round(begin * 1000) / 1000);
  // The tolerance keeps a length of 7653.9999999 ms, caused by floating-point error, at 7654
  // rather than 7653.
  const double length = std::floor((end - start) * 1000 + 1e-6) / 1000;
  return {start, length};
}

}  // namespace korvane
