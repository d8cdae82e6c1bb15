// What the preview shows of a recording, read from its header.
#include "PreviewRecording.h"

#include <algorithm>
#include <cmath>

#include "RecordingFacts.h"
#include "uEDF.h"

namespace korvane {

namespace {

// The text without the white space around it.
std::string Trimmed(const std::string& text) {
  // These are the six characters that isspace accepts in the C locale. Text made only of them
  // becomes empty.
  constexpr const char* kSpace = " \t\n\v\f\r";
  const std::size_t first = text.find_first_not_of(kSpace);
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

}  // namespace

TPreviewRecording TPreviewRecording::FromFile(const TEDFFile& file) {
  TPreviewRecording recording;
  recording.FileName = file.FileName();
  const TEDFFileInfo& info = *file.FileInfo();
  recording.Clock = TPreviewClock(info.StartDateTime());
  recording.RecordDuration = ClockRecordDuration(file);
  recording.NrDataRecords = RecordCount(file);
  const bool durationKnown = RecordDurationKnown(info.SampleRecDuration());
  // Taking the smaller of the header's count and the file's list keeps Signals(i) inside both.
  const int n = std::min<int>(info.NrSignals(), file.SignalCount());
  for (int i = 0; i < n; ++i) {
    const TEDFSignalInfo& signal = file.Signals(i);
    recording.Signals.push_back(
        {Trimmed(signal.SignalLabel()), signal.NrSamples(),
         durationKnown ? SamplingFrequency(file, i) : SamplingFrequency(signal.NrSamples(), 1)});
  }
  return recording;
}

double TPreviewRecording::SampleFrequency(int signal) const {
  if (signal < 0 || signal >= static_cast<int>(Signals.size())) return 0;
  return Signals[static_cast<std::size_t>(signal)].SampleFrequency;
}

int64_t TPreviewRecording::SampleCount(int signal) const {
  if (signal < 0 || signal >= static_cast<int>(Signals.size())) return 0;
  // The qualification reaches the free function, which this member's own name hides.
  return korvane::SampleCount(Signals[static_cast<std::size_t>(signal)].SamplesPerRecord,
                              NrDataRecords);
}

std::optional<TDerivedChannel> TPreviewRecording::DerivedOf(int signal) const {
  if (signal < 0 || signal >= static_cast<int>(Signals.size())) return std::nullopt;
  // Empty for the file's own signals, whose entries carry no Derived.
  return Signals[static_cast<std::size_t>(signal)].Derived;
}

}  // namespace korvane
