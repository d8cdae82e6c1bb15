// What the preview shows of a recording, read from its header.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "PowerSpectrum.h"
#include "TimeAxis.h"

namespace korvane {

class TEDFFile;

// What the preview shows of a recording, read from its header.
struct TPreviewRecording {
  std::string FileName;
  TPreviewClock Clock;  // when recording second 0 was
  double RecordDuration = 1;
  int32_t NrDataRecords = 0;
  struct TSignal {
    std::string Label;  // blanks around it removed
    int32_t SamplesPerRecord = 0;
    double SampleFrequency = 0;  // the recording's fact (RecordingFacts)
    // A derived channel shown (its signal less its reference, Label in UTF-8): none for the
    // file's own signals.
    std::optional<TDerivedChannel> Derived = {};
  };
  // Every signal of the file, in header order, then the derived channels the preview was asked
  // to show (TPreviewState::ChannelSignals), each known by its place here like a signal.
  std::vector<TSignal> Signals;

  // The header values of the open, valid recording `file`. A record duration that is not a
  // positive number counts as 1 s, a negative record count as none.
  static TPreviewRecording FromFile(const TEDFFile& file);
  // Samples per second of signal `signal` (zero-based); 0 outside the signals.
  double SampleFrequency(int signal) const;
  // Samples of signal `signal` (zero-based) over all data records; 0 outside the signals.
  int64_t SampleCount(int signal) const;
  // The derived channel signal `signal` stands for; none for a signal of the file.
  std::optional<TDerivedChannel> DerivedOf(int signal) const;
};

}  // namespace korvane
