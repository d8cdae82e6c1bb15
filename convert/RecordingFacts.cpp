// A recording's facts, worked out once and asked everywhere.
#include "RecordingFacts.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "Recording.h"
#include "uEDF.h"

namespace korvane {

double SamplingFrequency(int32_t samplesPerRecord, Extended recordDuration) {
  // Dividing in Extended before narrowing gives the same quotient SamplingFrequencyText formats; a
  // duration of 0 yields infinity or NaN unchecked.
  return static_cast<double>(static_cast<Extended>(samplesPerRecord) / recordDuration);
}

double SamplingFrequency(const TEDFFile& file, int signal) {
  return SamplingFrequency(file.Signals(signal).NrSamples(), file.FileInfo()->SampleRecDuration());
}

int64_t SampleCount(int32_t samplesPerRecord, int32_t records) {
  // Widening to 64 bits before multiplying keeps large products exact: 1000 samples x 3,000,000
  // records is 3e9, beyond int32.
  return int64_t{samplesPerRecord} * std::max(records, 0);
}

int64_t SampleCount(const TEDFFile& file, int signal) {
  return SampleCount(file.Signals(signal).NrSamples(), file.FileInfo()->NrDataRecords());
}

int32_t RecordCount(const TEDFFile& file) { return std::max(file.FileInfo()->NrDataRecords(), 0); }

bool RecordDurationKnown(Extended recordDuration) {
  const auto duration = static_cast<double>(recordDuration);
  // NaN fails the > 0 test and infinity fails isfinite, so both count as unknown.
  return duration > 0 && std::isfinite(duration);
}

double ClockRecordDuration(Extended recordDuration) {
  return RecordDurationKnown(recordDuration) ? static_cast<double>(recordDuration) : 1;
}

double ClockRecordDuration(const TEDFFile& file) {
  return ClockRecordDuration(file.FileInfo()->SampleRecDuration());
}

TRecordClock RecordClockOf(const std::vector<TEDFRecordRun>& runs, double recordDuration,
                           int32_t records) {
  // An empty run list becomes one default-constructed run, so the clock always holds at least one
  // run.
  return runs.empty() ? TRecordClock({TEDFRecordRun{}}, recordDuration, records)
                      : TRecordClock(runs, recordDuration, records);
}

bool Calibrated(const TCustomEDFSignalInfo& signal) { return signal.GainValid(); }

TPhysicalScale PhysicalScale(double physimin, double physimax, double digimin, double digimax) {
  // A range of no width would divide by zero; the empty scale is gain 1, offset 0, not calibrated.
  if (digimax == digimin || physimax == physimin) return {};
  const double gain = (physimax - physimin) / (digimax - digimin);
  // Example: physical -100..100 over digital -2048..2047 gives gain 200/4095 ≈ 0.04884 and offset
  // -100 + 2048 x 0.04884 ≈ 0.0244.
  const double offset = physimin - digimin * gain;
  // Limits near the ends of the double range can overflow the gain or offset to infinity, which
  // this rejects.
  if (!std::isfinite(gain) || !std::isfinite(offset)) return {};
  return {gain, offset, true};
}

TPhysicalScale PhysicalScale(const TCustomEDFSignalInfo& signal) {
  if (!Calibrated(signal)) return {};
  return PhysicalScale(signal.Physimin(), signal.Physimax(), signal.Digimin(), signal.Digimax());
}

TPhysicalScale PhysicalScale(const TEDFFile& file, int signal) {
  return PhysicalScale(file.Signals(signal));
}

std::unique_ptr<TEDFFile> OpenValidRecording(const std::string& fileName, bool strict) {
  std::unique_ptr<TEDFFile> file = OpenRecording(fileName, strict);
  // On an invalid file the unique_ptr frees it as the exception leaves.
  if (!file->IsValid()) throw std::runtime_error(std::string(kInvalidRecordingText));
  return file;
}

}  // namespace korvane
