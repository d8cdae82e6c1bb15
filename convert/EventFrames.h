// Where a recording's annotations fall in the WAV file a run writes: moments on the
// recording's clock mapped to samples (through the data records' own start times, so that a
// discontinuous recording's gaps are skipped) and the samples to WAV frames of the run's plan;
// which annotations lie outside the recording, and which lie in a stretch of it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "ConversionRequest.h"
#include "RecordClock.h"
#include "uEDFAnnotations.h"

namespace korvane {

// Where an annotation lies against the recording: Before when it ends before the first record
// starts (a point, or one whose duration does not reach the start), After when its onset is
// after the last record ends, Within otherwise (one across the start counts as within).
TClockPlace AnnotationPlace(const TEDFAnnotation& annotation, const TRecordClock& clock);

// The annotations of a recording chosen for its events.
struct TChosenEvents {
  std::vector<TEDFAnnotation> Events;  // in the order given
  int64_t Outside = 0;                 // left out for lying outside the recording
};

// The annotations within the recording (AnnotationPlace) whose onset lies in the stretch from
// `from` to `to` recorded seconds, both included: an onset in a gap between records counts as
// the end of the stretch before it (which is the start of the one after), one before the first
// record as 0. Those outside the recording are left out and counted, whatever the stretch.
TChosenEvents EventsInStretch(std::span<const TEDFAnnotation> annotations,
                              const TRecordClock& clock, double from, double to);

// How many of the recording's annotations lie outside it.
int64_t AnnotationsOutside(const TEDFAnnotationList& annotations);

// "2 annotations outside the recording left out"; empty for none.
std::string AnnotationsOutsideText(int64_t count);

// One annotation as it falls into a WAV file: frames counted from the file's first frame.
struct TEventFrame {
  int64_t Frame = 0;         // the frame holding its onset (or the window's first frame)
  int64_t Length = 0;        // frames its duration touches, cut to the file; 0 for none
  bool HasDuration = false;  // the annotation gives a duration
  std::string Text;          // UTF-8, as the recording gives it

  bool operator==(const TEventFrame&) const = default;
};

// The frame that holds sample `sample` of a run of the plan without silent gaps:
// (sample - FirstSample) div k.
inline int64_t FrameOfSample(const TConversionPlan& plan, int64_t sample) {
  const int64_t offset = sample - plan.FirstSample;
  const int64_t k = plan.SubSample;
  return offset >= 0 ? offset / k : -((-offset + k - 1) / k);
}

// The annotations of `annotations` as they fall into the WAV file of `plan`, in frame order
// (annotations of one frame in the recording's order). Each one's onset and end (onset plus
// duration) go to samples by TRecordClock::SampleAt, then to frames; with the plan's gaps
// written as silence, to positions in the sound (SoundPositionAt: a moment in a gap falls into
// its silence), then to frames. The positions of a whole
// run's sound go from its first frame up to and including its end (the frame count): the
// samples from the time window's first up to and including its end, those after the last frame
// at the end. An annotation outside the recording, or not reaching into those samples, is left
// out; one that straddles an edge is cut to it. A run cut short (`framesPresent` below the
// plan's Frames; the plan's Frames when negative) marks only the samples of the frames it
// wrote, not its end. Length counts the frames from the onset's to the one holding the last
// sample; a duration that covers no sample (none, 0, or one inside a gap joined) or none of the
// frames makes a point at its onset, of Length 0.
std::vector<TEventFrame> EventFrames(const TEDFAnnotationList& annotations,
                                     const TConversionPlan& plan, int64_t framesPresent = -1);

}  // namespace korvane
