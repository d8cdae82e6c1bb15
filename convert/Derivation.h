// Derived channels: a channel's physical values less those of its reference (another signal,
// or the average of the recording's signals of its kind), at the scale of a filtered signal.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "ConversionRequest.h"
#include "RecordingFacts.h"

namespace korvane {

class TEDFFile;
class TRecordSource;

// How a channel is named where it is shown: its signal's label, and for a derived channel
// " − " (a minus sign) and the reference's label or "average" ("EEG T3 − EEG T5").
// `signal` and a reference's signal are zero-based, as in a plan; labels are trimmed, in UTF-8.
std::string ChannelLabel(const TEDFFile& file, int32_t signal, const TReference& reference);

// The values of a run's channels when either is derived, made record after record from the
// samples of every signal they take, each signal read once. A derived channel's value is
// (physical value of its signal - physical value of its reference) x kDerivedStepsPerUnit,
// each signal through its own calibration (offsets included); an average reference is the
// mean of the physical values of its signals. A channel that is not derived gives its digital
// samples as read (a 24-bit recording's whole, as the high-pass filter takes them).
class TDerivedValues {
public:
  // For the channels of `plan` (one, or two in stereo) of the open recording `file`; the plan
  // holds no problem.
  TDerivedValues(const TEDFFile& file, const TConversionPlan& plan);

  // The signals to read, zero-based, each once: the channels' and their references'.
  const std::vector<int>& Signals() const { return m_Signals; }
  // Whether output channel `channel` is derived.
  bool Derived(size_t channel) const { return m_Channels[channel].Derived; }

  // For one derived channel: signal `signal` (zero-based) less the mean of the `reference`
  // signals (zero-based, calibrated, of its samples per record).
  TDerivedValues(const TEDFFile& file, int32_t signal, const std::vector<int32_t>& reference);

  // Reads the `count` data records from `first` on through `reader` (laid out for Signals())
  // and writes each channel's values to out[c], record after record. Raises what the reader
  // raises. Not for two threads at once.
  void Read(TRecordSource& reader, int32_t first, int32_t count, std::span<double* const> out);

private:
  // A signal's part: where it is in Signals(), and its calibration.
  struct TTerm {
    size_t Index = 0;
    TPhysicalScale Scale = {};
  };
  // The reference's signals of one gain, added as whole numbers before they are scaled.
  struct TGainGroup {
    double Gain = 1;
    std::vector<size_t> Indices = {};
  };
  struct TChannelTerms {
    bool Derived = false;
    TTerm Signal = {};
    std::vector<TTerm> Reference = {};  // averaged
    double ReferenceOffsets = 0;        // their offsets' sum
    std::vector<TGainGroup> Groups = {};
  };

  size_t IndexOf(int signal);
  template <class TSample>
  void Make(std::vector<std::vector<TSample>>& read, size_t samples, std::span<double* const> out);

  std::vector<int> m_Signals;
  std::vector<TChannelTerms> m_Channels;
  std::vector<int32_t> m_SamplesPerRecord;  // of each signal read
  bool m_Wide = false;
  std::vector<std::vector<int16_t>> m_Narrow;  // each signal's samples as read (EDF)
  std::vector<std::vector<int32_t>> m_Read24;  // (BDF)
  std::vector<double> m_Sum;                   // a block of the reference's sums
};

}  // namespace korvane
