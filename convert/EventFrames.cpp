// Where a recording's annotations fall in the WAV file a run writes.
#include "EventFrames.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace korvane {

TClockPlace AnnotationPlace(const TEDFAnnotation& annotation, const TRecordClock& clock) {
  const TClockPlace onset = clock.Place(annotation.Onset);
  if (onset != TClockPlace::Before) return onset;
  // Across the start: its duration reaches past the first record's start.
  const bool across =
      annotation.Duration && annotation.Onset + *annotation.Duration > clock.Begin();
  return across ? TClockPlace::Within : TClockPlace::Before;
}

TChosenEvents EventsInStretch(std::span<const TEDFAnnotation> annotations,
                              const TRecordClock& clock, double from, double to) {
  TChosenEvents chosen;
  for (const TEDFAnnotation& annotation : annotations) {
    if (AnnotationPlace(annotation, clock) != TClockPlace::Within) {
      ++chosen.Outside;
      continue;
    }
    const double at = clock.RecordedAt(annotation.Onset);
    if (at >= from && at <= to) chosen.Events.push_back(annotation);
  }
  return chosen;
}

int64_t AnnotationsOutside(const TEDFAnnotationList& annotations) {
  const TRecordClock clock(annotations);
  return std::count_if(annotations.Annotations.begin(), annotations.Annotations.end(),
                       [&clock](const TEDFAnnotation& a) {
                         return AnnotationPlace(a, clock) != TClockPlace::Within;
                       });
}

std::string AnnotationsOutsideText(int64_t count) {
  if (count == 0) return {};
  return std::to_string(count) + (count == 1 ? " annotation" : " annotations") +
         " outside the recording left out";
}

std::vector<TEventFrame> EventFrames(const TEDFAnnotationList& annotations,
                                     const TConversionPlan& plan, int64_t framesPresent) {
  std::vector<TEventFrame> events;
  if (plan.SubSample < 1 || plan.SamplesPerRecord < 1) return events;
  const int64_t frames =
      framesPresent < 0 ? plan.Frames : std::min<int64_t>(framesPresent, plan.Frames);
  const int64_t k = plan.SubSample;
  // Positions in the sound: the window's samples from 0, with the silence of its gaps. The
  // positions that make the frames present, and the last position that is marked: a whole
  // run's sound ends where its time window does, a run cut short at its last frame.
  const int64_t made = frames * k;
  const int64_t last = frames == plan.Frames ? plan.SpanSamples + plan.SilentSamples : made - 1;
  const TRecordClock clock(annotations);
  const int32_t r = plan.SamplesPerRecord;
  const auto position = [&](double moment) {
    return SoundPositionAt(plan.SilentGaps, clock, r, plan.SampleFrequency, plan.FirstSample,
                           moment);
  };
  const auto frameOf = [k](int64_t at) { return at >= 0 ? at / k : -((-at + k - 1) / k); };
  for (const TEDFAnnotation& annotation : annotations.Annotations) {
    if (AnnotationPlace(annotation, clock) != TClockPlace::Within) continue;
    const int64_t onset = position(annotation.Onset);
    const bool hasDuration = annotation.Duration.has_value();
    const int64_t end =
        hasDuration ? std::max(onset, position(annotation.Onset + *annotation.Duration)) : onset;
    const bool inside = end > onset ? onset <= last && end > 0 : onset >= 0 && onset <= last;
    if (!inside) continue;
    TEventFrame event;
    event.Frame = std::min(frameOf(std::max<int64_t>(onset, 0)), frames);
    event.HasDuration = hasDuration;
    if (end > onset && event.Frame < frames)
      event.Length = frameOf(std::min(end, made) - 1) - event.Frame + 1;
    event.Text = annotation.Text;
    events.push_back(std::move(event));
  }
  std::stable_sort(events.begin(), events.end(),
                   [](const TEventFrame& a, const TEventFrame& b) { return a.Frame < b.Frame; });
  return events;
}

}  // namespace korvane
