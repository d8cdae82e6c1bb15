// Where a recording's annotations fall in the WAV file a run writes.
#include "EventFrames.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace korvane {

TSampleClock::TSampleClock(const TEDFAnnotationList& annotations, int32_t samplesPerRecord)
    : TSampleClock(annotations.RecordRuns, annotations.RecordDuration, samplesPerRecord,
                   annotations.NrDataRecords) {}

TSampleClock::TSampleClock(std::vector<TEDFRecordRun> runs, double recordDuration,
                           int32_t samplesPerRecord, int32_t records)
    : m_Runs(std::move(runs)),
      m_RecordDuration(recordDuration),
      m_SamplesPerRecord(std::max(samplesPerRecord, 0)),
      m_Records(std::max(records, 0)) {
  if (m_Runs.empty()) m_Runs.push_back({});
}

int64_t TSampleClock::SampleAt(double moment) const {
  const int64_t total = TotalSamples();
  if (total == 0 || !(m_RecordDuration > 0)) return 0;
  if (std::isnan(moment)) return 0;
  // The last run starting at or before the moment; the first one for an earlier moment.
  auto run = std::upper_bound(m_Runs.begin(), m_Runs.end(), moment,
                              [](double m, const TEDFRecordRun& r) { return m < r.Start; });
  if (run == m_Runs.begin()) return 0;
  --run;
  const int32_t first = std::clamp(run->FirstRecord, 0, m_Records);
  const int32_t next =
      run + 1 != m_Runs.end() ? std::clamp((run + 1)->FirstRecord, first, m_Records) : m_Records;
  const int64_t runSamples = int64_t{m_SamplesPerRecord} * (next - first);
  const double offset = (moment - run->Start) * m_SamplesPerRecord / m_RecordDuration;
  // After the run's last sample (in the gap after it, or after the recording): the run's end.
  if (!(offset <= static_cast<double>(runSamples))) return int64_t{m_SamplesPerRecord} * next;
  const auto within = static_cast<int64_t>(std::ceil(offset - 1e-6));
  return int64_t{m_SamplesPerRecord} * first + std::clamp<int64_t>(within, 0, runSamples);
}

double TSampleClock::MomentOf(int64_t sample) const {
  if (m_SamplesPerRecord == 0) return m_Runs.front().Start;
  const auto record = static_cast<int32_t>(sample / m_SamplesPerRecord);
  auto run = std::upper_bound(m_Runs.begin(), m_Runs.end(), record,
                              [](int32_t q, const TEDFRecordRun& r) { return q < r.FirstRecord; });
  if (run != m_Runs.begin()) --run;
  return run->Start + static_cast<double>(sample - int64_t{m_SamplesPerRecord} * run->FirstRecord) *
                          m_RecordDuration / m_SamplesPerRecord;
}

std::vector<TEventFrame> EventFrames(const TEDFAnnotationList& annotations,
                                     const TConversionPlan& plan, int64_t framesPresent) {
  std::vector<TEventFrame> events;
  if (plan.SubSample < 1 || plan.SamplesPerRecord < 1) return events;
  const int64_t frames =
      framesPresent < 0 ? plan.Frames : std::min<int64_t>(framesPresent, plan.Frames);
  const int64_t k = plan.SubSample;
  // The samples that make the frames present.
  const int64_t first = plan.FirstSample;
  const int64_t limit = first + frames * k;
  const TSampleClock clock(annotations, plan.SamplesPerRecord);
  for (const TEDFAnnotation& annotation : annotations.Annotations) {
    const int64_t onset = clock.SampleAt(annotation.Onset);
    const bool hasDuration = annotation.Duration.has_value();
    const int64_t end =
        hasDuration ? std::max(onset, clock.SampleAt(annotation.Onset + *annotation.Duration))
                    : onset;
    const bool inside =
        end > onset ? onset < limit && end > first : onset >= first && onset < limit;
    if (!inside) continue;
    TEventFrame event;
    event.Frame = FrameOfSample(plan, std::max(onset, first));
    event.HasDuration = hasDuration;
    if (end > onset) event.Length = FrameOfSample(plan, std::min(end, limit) - 1) - event.Frame + 1;
    event.Text = annotation.Text;
    events.push_back(std::move(event));
  }
  std::stable_sort(events.begin(), events.end(),
                   [](const TEventFrame& a, const TEventFrame& b) { return a.Frame < b.Frame; });
  return events;
}

}  // namespace korvane
