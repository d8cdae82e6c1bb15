// What the preview shows of a recording, read from its header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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
  };
  std::vector<TSignal> Signals;  // every signal of the file, in header order

  // The header values of the open, valid recording `file`. A record duration that is not a
  // positive number counts as 1 s, a negative record count as none.
  static TPreviewRecording FromFile(const TEDFFile& file);
  // Samples per second of signal `signal` (zero-based); 0 outside the signals.
  double SampleFrequency(int signal) const;
  // Samples of signal `signal` (zero-based) over all data records; 0 outside the signals.
  int64_t SampleCount(int signal) const;
};

}  // namespace korvane
