// Recordings of sine tones written by the tests, and an independent Welch power spectrum to
// check the program's against: a plain discrete Fourier transform in double precision.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "TestEdf.h"

namespace korvane::testing {

// A sine tone of `Amplitude` physical units from second From up to second To.
struct TTestTone {
  double Frequency = 10;
  double Amplitude = 100;
  double From = 0;
  double To = 1e300;
};

// One signal ("EEG", uV, physical -1000..1000) of `samplesPerRecord` samples per 1-second
// record over `records` records holding the sum of `tones`: a 16-bit EDF file, or with `bdf`
// a 24-bit BDF file of the same physical values.
TTestEdfFile ToneRecordingFile(const std::vector<TTestTone>& tones, int samplesPerRecord,
                               int records, bool bdf = false);
// A discontinuous recording (EDF+D) of one signal of 256 samples in each 1-second record,
// physical -1000..1000 over the 16-bit range, holding a sine tone of `frequency` Hz and 100
// units, and an annotation signal; record q starts recordStarts[q] seconds after the start.
TTestEdfFile ToneRecordingWithGaps(double frequency, const std::vector<double>& recordStarts);
// One 16-bit signal ("EEG", digital -32768..32767) of `samplesPerRecord` samples in each
// 1-second record over `records` records holding a sine of `frequency` Hz and `amplitude`
// digital steps, whose physical minimum and maximum are both 0: it has no calibration.
TTestEdfFile UncalibratedSineFile(double frequency, double amplitude, int samplesPerRecord,
                                  int records);
// The digital sample of a physical value in ToneRecordingFile's signal.
int32_t ToneDigital(double physical, bool bdf);

// The one-sided Welch density of `values` at `sampleFrequency`: windows of n samples, each
// n - n/2 after the one before (a partial last one left out), each window's mean removed, a
// periodic Hann taper, |X_k|^2 / (fs sum w^2) doubled between 0 Hz and fs/2; bins 0..n/2.
std::vector<double> ReferenceWelch(std::span<const double> values, double sampleFrequency, int n);

}  // namespace korvane::testing
