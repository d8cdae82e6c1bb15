// The gaps of a discontinuous recording written as silence.
#include "SilentGaps.h"

#include <cmath>

#include "uEDF.h"

namespace korvane {

// A missing file info counts as continuous.
bool IsDiscontinuous(const TEDFFile& file) {
  const TEDFFileInfo* info = file.FileInfo();
  if (info == nullptr) return false;
  const std::string_view reserved = info->Reserved();
  return reserved.starts_with("EDF+D") || reserved.starts_with("BDF+D");
}

std::vector<TSilentGap> SilentGaps(const TRecordClock& clock, int32_t samplesPerRecord,
                                   double sampleFrequency, int64_t firstSample,
                                   int64_t spanSamples) {
  std::vector<TSilentGap> gaps;
  const std::vector<TRecordClock::TSpan>& spans = clock.Spans();
  // A non-positive samples per record, or a frequency that is zero, negative or NaN, yields no
  // gaps.
  if (samplesPerRecord < 1 || !(sampleFrequency > 0)) return gaps;
  int64_t through = 0;
  // Each gap lies between span i-1 and span i, so the loop starts at 1. A gap counts only when the
  // window holds samples both before and after it.
  for (std::size_t i = 1; i < spans.size(); ++i) {
    // Worked example: span FirstRecord 10 at 256 samples a record, with a window from sample 1000,
    // gives at = 2560 - 1000 = 1560.
    const int64_t at = int64_t{spans[i].FirstRecord} * samplesPerRecord - firstSample;
    if (at <= 0 || at >= spanSamples) continue;
    const double seconds = spans[i].ClockStart - (spans[i - 1].ClockStart + spans[i - 1].Length);
    // Not a number, overlapping records and a gap under half a sample leave nothing between.
    const double samples = std::nearbyint(seconds * sampleFrequency);
    if (!(samples >= 1)) continue;
    // A gap is capped at kMaxGapSamples before the cast to integer.
    const int64_t count = samples < static_cast<double>(kMaxGapSamples)
                              ? static_cast<int64_t>(samples)
                              : kMaxGapSamples;
    // Through accumulates, so the last gap's Through is the total silence SilentSamples returns.
    through += count;
    gaps.push_back({at, count, through});
  }
  return gaps;
}

int64_t SilentSamples(const std::vector<TSilentGap>& gaps) {
  return gaps.empty() ? 0 : gaps.back().Through;
}

int64_t SoundPosition(const std::vector<TSilentGap>& gaps, int64_t sample) {
  // upper_bound finds the first gap with At greater than the sample. A gap at exactly the sample
  // counts, because its silence precedes it. Example: gap {At 100, Samples 50, Through 50} maps
  // sample 100 to 150 and sample 99 to 99.
  const auto after = std::upper_bound(gaps.begin(), gaps.end(), sample,
                                      [](int64_t s, const TSilentGap& gap) { return s < gap.At; });
  return after == gaps.begin() ? sample : sample + (after - 1)->Through;
}

int64_t SoundPositionAt(const std::vector<TSilentGap>& gaps, const TRecordClock& clock,
                        int32_t samplesPerRecord, double sampleFrequency, int64_t firstSample,
                        double moment) {
  const int64_t sample = clock.SampleAt(moment, samplesPerRecord) - firstSample;
  if (gaps.empty() || clock.Spans().empty()) return SoundPosition(gaps, sample);
  const std::vector<TRecordClock::TSpan>& spans = clock.Spans();
  // A moment in the last span has no following gap, so it takes the plain position.
  const std::size_t i = clock.SpanAt(moment, TTimeScale::Clock);
  if (i + 1 >= spans.size()) return SoundPosition(gaps, sample);
  // The moment maps to the first sample after the gap: in the gap when it lies before it.
  const TRecordClock::TSpan& next = spans[i + 1];
  const int64_t at = int64_t{next.FirstRecord} * samplesPerRecord - firstSample;
  const double slack = 1e-6 / sampleFrequency;
  // The moment lies in the gap only when SampleAt lands on the next span's first sample and the
  // moment is before that span's clock start by more than the slack.
  if (sample != at || !(moment < next.ClockStart - slack)) return SoundPosition(gaps, sample);
  const auto gap = std::lower_bound(gaps.begin(), gaps.end(), at,
                                    [](const TSilentGap& g, int64_t a) { return g.At < a; });
  if (gap == gaps.end() || gap->At != at) return SoundPosition(gaps, sample);
  const double end = spans[i].ClockStart + spans[i].Length;
  // Gap samples elapsed since the previous span ended, rounded up to the first position not
  // earlier. This is bounded to 0..Samples.
  const double into = std::ceil(std::max(0.0, moment - end) * sampleFrequency - 1e-6);
  const int64_t offset = into < static_cast<double>(gap->Samples)
                             ? static_cast<int64_t>(std::max(into, 0.0))
                             : gap->Samples;
  // SoundPosition(at) lies after the gap's silence, so the silence is subtracted back out and the
  // elapsed part added. Example: gap at 100 of 50 samples, 20 into it, gives 150 - 50 + 20 = 120.
  return SoundPosition(gaps, at) - gap->Samples + offset;
}

}  // namespace korvane
