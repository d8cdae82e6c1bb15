// Where a recording's annotations fall in the WAV file a run writes: moments on the
// recording's clock mapped to samples (through the data records' own start times, so that a
// discontinuous recording's gaps are skipped) and the samples to WAV frames of the run's plan.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ConversionRequest.h"
#include "uEDFAnnotations.h"

namespace korvane {

// Where the samples of one signal lie on the recording's clock: its data records of
// RecordDuration seconds, SamplesPerRecord samples each, placed by the record runs.
class TSampleClock {
public:
  TSampleClock(const TEDFAnnotationList& annotations, int32_t samplesPerRecord);
  TSampleClock(std::vector<TEDFRecordRun> runs, double recordDuration, int32_t samplesPerRecord,
               int32_t records);

  int64_t TotalSamples() const { return int64_t{m_SamplesPerRecord} * m_Records; }
  // The first sample that is not earlier than `moment` (seconds after the recording's start):
  // a moment between two samples maps to the later one, one inside a gap between data
  // records to the first sample after the gap, one before the first sample to 0 and one
  // after the last sample to TotalSamples(). A millionth of a sample counts as equal.
  int64_t SampleAt(double moment) const;
  // Seconds after the recording's start of sample `sample`.
  double MomentOf(int64_t sample) const;

private:
  std::vector<TEDFRecordRun> m_Runs;  // ascending FirstRecord, the first one 0
  double m_RecordDuration = 0;
  int32_t m_SamplesPerRecord = 0;
  int32_t m_Records = 0;
};

// One annotation as it falls into a WAV file: frames counted from the file's first frame.
struct TEventFrame {
  int64_t Frame = 0;         // the frame holding its onset (or the window's first frame)
  int64_t Length = 0;        // frames its duration touches, cut to the file; 0 for none
  bool HasDuration = false;  // the annotation gives a duration
  std::string Text;          // UTF-8, as the recording gives it

  bool operator==(const TEventFrame&) const = default;
};

// The frame that holds sample `sample` of a run of the plan: (sample - FirstSample) div k.
inline int64_t FrameOfSample(const TConversionPlan& plan, int64_t sample) {
  const int64_t offset = sample - plan.FirstSample;
  const int64_t k = plan.SubSample;
  return offset >= 0 ? offset / k : -((-offset + k - 1) / k);
}

// The annotations of `annotations` as they fall into the WAV file of `plan`, in frame order
// (annotations of one frame in the recording's order). Each one's onset and end (onset plus
// duration) go to samples by TSampleClock::SampleAt, then to frames. An annotation that does
// not reach into the time window, or only into samples that make no frame, or into none of the
// first `framesPresent` frames (a run cut short; the plan's Frames when negative), is left
// out; one that straddles an edge is cut to it. Its Length counts the frames from its onset's
// to the one holding its last sample; a duration that covers no sample (none, 0, or one
// inside a gap) makes a point at its onset, of Length 0.
std::vector<TEventFrame> EventFrames(const TEDFAnnotationList& annotations,
                                     const TConversionPlan& plan, int64_t framesPresent = -1);

}  // namespace korvane
