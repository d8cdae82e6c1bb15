// The gaps of a discontinuous recording written as silence, so that the sound keeps the
// recording's clock: where each gap falls among the samples of a run's time window, how many
// samples of silence it lasts, and the walk over a window's samples with the silence between.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "RecordClock.h"

namespace korvane {

class TEDFFile;

// How a run writes the time no data record covers.
enum class TGapMode {
  Join,     // the records joined back to back: the sound runs over recorded time
  Silence,  // each gap as silence: the sound runs on the recording's clock
};

// A gap written as silence: `Samples` samples of 0 that come before the window's sample `At`
// (counted from the window's first sample, gaps left out).
// Gaps of a window come in ascending At, each with at least one sample.
struct TSilentGap {
  int64_t At = 0;
  int64_t Samples = 0;
  int64_t Through = 0;  // the silence of this gap and of all before it

  bool operator==(const TSilentGap&) const = default;
};

// More silence than this in one gap is not counted further: no WAV file holds it.
inline constexpr int64_t kMaxGapSamples = int64_t{1} << 40;

// Whether the recording is discontinuous (Reserved field "EDF+D" or "BDF+D"): its records may
// leave gaps between them.
bool IsDiscontinuous(const TEDFFile& file);

// The gaps inside the window of `spanSamples` samples from sample `firstSample` on of a signal
// of `samplesPerRecord` samples a record and `sampleFrequency` Hz, in order: a gap counts when
// the window holds samples both before and after it. Each lasts its duration on the clock
// times the sampling frequency, rounded to the nearest sample; records that start before the
// one before them ends leave no gap (they are joined), and so does a gap under half a sample.
std::vector<TSilentGap> SilentGaps(const TRecordClock& clock, int32_t samplesPerRecord,
                                   double sampleFrequency, int64_t firstSample,
                                   int64_t spanSamples);

// The samples of silence of all the gaps.
int64_t SilentSamples(const std::vector<TSilentGap>& gaps);

// The position in the sound of the window's sample `sample` (counted from the window's first
// sample; one before it stays where it is): the sample plus the silence of the gaps before it.
int64_t SoundPosition(const std::vector<TSilentGap>& gaps, int64_t sample);

// The position in the sound of a moment on the recording's clock, for a run whose window
// begins at sample `firstSample` of a signal of `samplesPerRecord` samples a record and
// `sampleFrequency` Hz: the first position not earlier than it. A moment in a gap written as
// silence falls into its silence (a millionth of a sample counting as equal); elsewhere the
// position of the sample TRecordClock::SampleAt gives.
int64_t SoundPositionAt(const std::vector<TSilentGap>& gaps, const TRecordClock& clock,
                        int32_t samplesPerRecord, double sampleFrequency, int64_t firstSample,
                        double moment);

// Walks a window's samples in the pieces they come in, with the silence of each gap where it
// falls: each piece is split at the gaps in it.
class TGapWalk {
public:
  TGapWalk() = default;
  explicit TGapWalk(const std::vector<TSilentGap>* gaps) : m_Gaps(gaps) {}

  // The next `count` samples of the window: `samples(offset, n)` for each stretch of them
  // (offset within the piece) and `silence(n)` for each gap before one of them, in order.
  template <class TSamples, class TSilence>
  void Walk(int64_t count, TSamples&& samples, TSilence&& silence) {
    int64_t offset = 0;
    while (offset < count) {
      if (m_Gaps != nullptr && m_Next < m_Gaps->size() && (*m_Gaps)[m_Next].At <= m_Done) {
        silence((*m_Gaps)[m_Next].Samples);
        ++m_Next;
        continue;
      }
      int64_t n = count - offset;
      if (m_Gaps != nullptr && m_Next < m_Gaps->size())
        n = std::min(n, (*m_Gaps)[m_Next].At - m_Done);
      samples(offset, n);
      offset += n;
      m_Done += n;
    }
  }

  // The samples walked so far.
  int64_t Done() const { return m_Done; }

private:
  const std::vector<TSilentGap>* m_Gaps = nullptr;
  std::size_t m_Next = 0;
  int64_t m_Done = 0;
};

}  // namespace korvane
