// Recordings of sine tones written by the tests, and an independent Welch power spectrum.
#include "TestSpectra.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "TestAnnotated.h"

namespace korvane::testing {

// Maps physical -1000..1000 linearly onto the digital range. For EDF, physical 100 gives 1100 *
// 65535 / 2000 - 32768 = 3276.25, which becomes 3276. Physical 0 gives -0.5, which std::round
// takes to -1.
int32_t ToneDigital(double physical, bool bdf) {
  const double top = bdf ? 8388607 : 32767;
  const double bottom = bdf ? -8388608 : -32768;
  // Physical -1000..1000 over the whole digital range.
  const double digital = (physical + 1000) * (top - bottom) / 2000 + bottom;
  // Rounding happens before clamping, so sums of tones beyond ±1000 stay at the digital limits.
  return static_cast<int32_t>(std::clamp(std::round(digital), bottom, top));
}

// Takes the annotated recording and its calibration, then swaps in a tone for signal 0 only.
TTestEdfFile ToneRecordingWithGaps(double frequency, const std::vector<double>& recordStarts) {
  AnnotatedRecording recording;
  recording.SamplesPerRecord = 256;
  recording.RecordStarts = recordStarts;
  TTestEdfFile edf = AnnotatedRecordingFile(recording);
  edf.SetSignal(0, esfPhysimin, "-1000")
      .SetSignal(0, esfPhysimax, "1000")
      .SetSignal(0, esfDigimin, "-32768")
      .SetSignal(0, esfDigimax, "32767");
  // The annotation generator is copied before it is replaced, so the new lambda can hand other
  // signals to it without calling itself.
  const auto annotations = edf.Samples;
  edf.Samples = [annotations, frequency](int r, int s, int j) {
    // The phase follows the record index r rather than recordStarts, so the sine carries on across
    // a gap without a jump. An amplitude of 100 reaches about ±3276 digital steps.
    return s == 0 ? static_cast<int16_t>(ToneDigital(
                        100 * std::sin(2 * std::numbers::pi * frequency * (r + j / 256.0)), false))
                  : annotations(r, s, j);
  };
  return edf;
}

// The amplitude is in digital steps, written through lround with no calibration. A physical
// minimum equal to the maximum leaves the signal uncalibrated.
TTestEdfFile UncalibratedSineFile(double frequency, double amplitude, int samplesPerRecord,
                                  int records) {
  TTestEdfFile file({samplesPerRecord}, records);
  file.SetSignal(0, esfSignalLabel, "EEG")
      .SetSignal(0, esfPhysimin, "0")
      .SetSignal(0, esfPhysimax, "0")
      .SetSignal(0, esfDigimin, "-32768")
      .SetSignal(0, esfDigimax, "32767");
  file.Samples = [frequency, amplitude, samplesPerRecord](int r, int, int j) {
    // t counts seconds on the assumption that records are 1 second long, the constructor's default
    // duration.
    const double t = r + static_cast<double>(j) / samplesPerRecord;
    return static_cast<int16_t>(
        std::lround(amplitude * std::sin(2 * std::numbers::pi * frequency * t)));
  };
  return file;
}

TTestEdfFile ToneRecordingFile(const std::vector<TTestTone>& tones, int samplesPerRecord,
                               int records, bool bdf) {
  // The BDF base brings 3-byte samples and the 24-bit digital limits; the limits are then set
  // again below to match.
  TTestEdfFile file = bdf ? TTestEdfFile::Bdf({samplesPerRecord}, records)
                          : TTestEdfFile({samplesPerRecord}, records);
  file.SetSignal(0, esfSignalLabel, "EEG")
      .SetSignal(0, esfPhysimin, "-1000")
      .SetSignal(0, esfPhysimax, "1000")
      .SetSignal(0, esfDigimin, bdf ? "-8388608" : "-32768")
      .SetSignal(0, esfDigimax, bdf ? "8388607" : "32767");
  // Tones are captured by value, so the file can outlive the caller's vector.
  const auto value = [tones, samplesPerRecord, bdf](int r, int, int j) {
    const double t = r + static_cast<double>(j) / samplesPerRecord;
    double v = 0;
    // Each tone sounds on the half-open interval [From, To). With the defaults From 0 and To
    // 1e300, a tone lasts the whole recording.
    for (const TTestTone& tone : tones)
      if (t >= tone.From && t < tone.To)
        v += tone.Amplitude * std::sin(2 * std::numbers::pi * tone.Frequency * t);
    return ToneDigital(v, bdf);
  };
  // BDF files take the full 24-bit value. For EDF, ToneDigital has already clamped to the 16-bit
  // range, so narrowing loses nothing.
  if (bdf)
    file.Samples24 = value;
  else
    file.Samples = [value](int r, int s, int j) { return static_cast<int16_t>(value(r, s, j)); };
  return file;
}

std::vector<double> ReferenceWelch(std::span<const double> values, double sampleFrequency, int n) {
  const auto size = static_cast<std::size_t>(n);
  std::vector<double> taper(size), cosines(size), sines(size);
  double sumSquares = 0;
  for (std::size_t j = 0; j < size; ++j) {
    // A periodic Hann taper divides by n rather than n - 1. For even n, w[0] is 0 and w[n/2] is 1.
    taper[j] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(j) / n);
    sumSquares += taper[j] * taper[j];
    // Tables of cos and sin over one period let each product look up its phase as (k * j) % n
    // instead of calling trig functions.
    cosines[j] = std::cos(2 * std::numbers::pi * static_cast<double>(j) / n);
    sines[j] = std::sin(2 * std::numbers::pi * static_cast<double>(j) / n);
  }
  // With n = 256 there are 129 bins and a hop of 128. With n = 5 there are 3 bins and the hop is
  // 3.
  const std::size_t bins = size / 2 + 1;
  const std::size_t hop = size - size / 2;
  std::vector<double> power(bins, 0.0);
  std::vector<double> window(size);
  std::size_t windows = 0;
  // Only whole windows are used, so fewer than n values give no window at all.
  for (std::size_t start = 0; start + size <= values.size(); start += hop, ++windows) {
    double mean = 0;
    for (std::size_t j = 0; j < size; ++j) mean += values[start + j];
    // Removing each window's mean keeps its offset out of bin 0 and out of leakage into the bins
    // near it.
    mean /= n;
    for (std::size_t j = 0; j < size; ++j) window[j] = (values[start + j] - mean) * taper[j];
    for (std::size_t k = 0; k < bins; ++k) {
      double re = 0, im = 0;
      for (std::size_t j = 0; j < size; ++j) {
        const std::size_t at = (k * j) % size;  // exp(-2 pi i k j / n) from the table
        re += window[j] * cosines[at];
        im -= window[j] * sines[at];
      }
      // Every bin except 0 and, for even n, bin n/2 has a mirrored negative-frequency twin, so its
      // power is doubled. For odd n, every k > 0 is doubled.
      const bool twin = k > 0 && 2 * k != size;
      // Dividing by fs times the sum of squared taper values gives power per Hz.
      power[k] += (twin ? 2 : 1) * (re * re + im * im) / (sampleFrequency * sumSquares);
    }
  }
  // Averages over the windows. When there are no windows, dividing by 1 returns all zeros instead
  // of dividing by zero.
  for (double& p : power) p /= static_cast<double>(std::max<std::size_t>(windows, 1));
  return power;
}

}  // namespace korvane::testing
