// A recording's facts, worked out once and asked everywhere: a signal's sampling frequency,
// its sample count and its calibration, the record duration its clock runs on, the stretches
// without a gap, and the opening of a valid recording.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "RecordClock.h"
#include "Types.h"

namespace korvane {

class TEDFFile;
class TCustomEDFSignalInfo;

// ---- Rates and counts

// Samples per second of a signal of `samplesPerRecord` samples in records of
// `recordDuration` seconds: the division in extended precision, kept as a double (256 in 1 s
// give 256, 500 in 1.000301 s give 499.849545286869...). Infinite or not a number for a
// duration that is not positive, as the division gives it.
double SamplingFrequency(int32_t samplesPerRecord, Extended recordDuration);
// The same for signal `signal` (zero-based) of the open recording `file`.
double SamplingFrequency(const TEDFFile& file, int signal);

// The samples of a signal over the whole recording: samples per record x records, in 64 bits
// (a negative record count, "not known", counts as none).
int64_t SampleCount(int32_t samplesPerRecord, int32_t records);
int64_t SampleCount(const TEDFFile& file, int signal);
// The data records the recording holds: its record count, none when that is negative.
int32_t RecordCount(const TEDFFile& file);

// The record duration the recording's clock runs on, in seconds: the header's, or 1 s when it
// is not a positive finite number, so that times stay finite.
double ClockRecordDuration(Extended recordDuration);
// Whether a record duration is a positive finite number.
bool RecordDurationKnown(Extended recordDuration);
double ClockRecordDuration(const TEDFFile& file);

// Where the data records lie on the recording's clock: the record runs (EDF+D), or without
// any one run from second 0 (a continuous recording).
TRecordClock RecordClockOf(const std::vector<TEDFRecordRun>& runs, double recordDuration,
                           int32_t records);

// ---- Calibration

// Whether a signal has a calibration: its physical and digital limits all read, the digital
// maximum differs from the minimum and the physical maximum from the minimum (the engine's
// GainValid). Without one, its samples are taken as their digital values.
bool Calibrated(const TCustomEDFSignalInfo& signal);

// A digital sample's physical value: (digital - Digimin) x (Physimax - Physimin) /
// (Digimax - Digimin) + Physimin, as the signal header defines it, as Gain x digital + Offset;
// without a calibration the digital value itself (gain 1, offset 0).
struct TPhysicalScale {
  double Gain = 1;
  double Offset = 0;
  bool Calibrated = false;  // false: the values are digital

  double operator()(double digital) const { return digital * Gain + Offset; }
};

// The scale of header values whose fields all read: a digital or a physical range of no width,
// or limits that give no finite gain, leave the digital values as they are.
TPhysicalScale PhysicalScale(double physimin, double physimax, double digimin, double digimax);
// The scale of `signal` (the digital values without a calibration).
TPhysicalScale PhysicalScale(const TCustomEDFSignalInfo& signal);
// The scale of signal `signal` (zero-based) of the open recording `file`.
TPhysicalScale PhysicalScale(const TEDFFile& file, int signal);

// ---- Opening

// Opens a recording read-only and leniently (or strictly) and returns it when it is valid;
// raises std::runtime_error with kInvalidRecordingText when it is not, and what the engine
// raises while opening.
std::unique_ptr<TEDFFile> OpenValidRecording(const std::string& fileName, bool strict = false);

}  // namespace korvane
