// The power spectrum of a signal: physical values (digital ones without a calibration),
// Hann-tapered segments with their mean removed, each segment's one-sided power density, and
// their Welch average over a stretch.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "RecordingFacts.h"
#include "SpectrumSegment.h"
#include "TimeWindow.h"
#include "uBandFilter.h"

namespace korvane {

class TEDFFile;
class TPowerFft;

// Power in decibels: 10 log10(power); minus infinity for no power.
double PowerDb(double power);

// The samples of a segment of `seconds` at `sampleFrequency`: rounded to the nearest (0 for a
// segment that is not a positive number, held to the int32_t range).
int64_t SpectrumSegmentSamples(double seconds, double sampleFrequency);

// Cuts a stream of digital samples into segments of N samples, the first at the stream's first
// sample and each `hop` samples after the one before (a partial last segment is left out);
// removes each segment's mean, tapers it with a periodic Hann window w_j = 0.5 - 0.5 cos(2 pi
// j / N) and hands over its one-sided power density in the physical unit squared per Hz:
// |X_k|^2 x Gain^2 / (fs x sum w_j^2) for k = 0..N/2, doubled for the bins strictly between
// 0 Hz and fs/2. Segments are counted from 0. The samples stay integers until the mean is
// removed (in double precision), so that a 24-bit signal with a large offset loses nothing
// to a single-precision FFT. T: float (the library's quicker single-precision transform) or
// double.
template <typename T>
class TSegmentPowers {
public:
  using TSegmentHandler = std::function<void(int64_t segment, const T* power)>;

  // N of at least 2, hop of at least 1.
  TSegmentPowers(int32_t segmentSamples, int32_t hop, double sampleFrequency,
                 const TPhysicalScale& scale, TSegmentHandler handler);
  ~TSegmentPowers();
  TSegmentPowers(const TSegmentPowers&) = delete;
  TSegmentPowers& operator=(const TSegmentPowers&) = delete;

  int32_t SegmentSamples() const { return m_N; }
  int32_t Bins() const { return m_N / 2 + 1; }
  int64_t Segments() const { return m_Segments; }

  // The stream's next samples. In single precision the segments go to the handler four at a
  // time (transformed together), in double precision each as soon as it is whole.
  void Add(std::span<const int16_t> samples) { AddSamples(samples); }
  void Add(std::span<const int32_t> samples) { AddSamples(samples); }
  // Values already scaled (filtered ones): the scale's gain applies to them too. A stream takes
  // samples or values, not both.
  void Add(std::span<const double> values) { AddSamples(values); }
  // Hands the segments still held to the handler: at the end of the stream.
  void Flush();

private:
  template <typename TSample>
  void AddSamples(std::span<const TSample> samples);
  void TaperSegment();
  void TaperValues();
  // The segments held (Tapered 0..Held - 1): transformed, scaled and handed over in order.
  void HandHeld();

  int32_t m_N;
  int32_t m_Hop;
  TSegmentHandler m_Handler;
  std::unique_ptr<TPowerFft> m_Fft;
  std::vector<T> m_Taper;
  std::vector<T> m_BinScale;      // density scale of each bin, the doubling included
  std::vector<int32_t> m_Buffer;  // the samples of the segment being filled
  std::vector<double> m_Values;   // or its values, for a stream of values
  std::vector<T> m_Tapered[4];    // the segments held, tapered, waiting for their transform
  std::vector<T> m_Power[4];
  int m_Held = 0;
  // With segments overlapping by half: the sum of the last segment's second half, which is the
  // next one's first.
  std::optional<int64_t> m_HalfSum;
  int32_t m_Filled = 0;
  int64_t m_Skip = 0;  // samples to drop before the next segment (a hop longer than N)
  int64_t m_Segments = 0;
};

// A Welch power spectrum: the mean over the segments of their one-sided power density.
struct TWelchSpectrum {
  double SampleFrequency = 0;
  int32_t SegmentSamples = 0;  // N
  int64_t Segments = 0;        // averaged
  std::vector<double> Power;  // bin k = 0..N/2: physical unit squared per Hz
  bool Digital = false;       // without a calibration: digital units squared per Hz

  // Bin k's frequency: k x fs / N.
  double Frequency(std::size_t bin) const;
  // The highest frequency a spectrum of this sampling frequency holds: fs / 2.
  double HalfSampleFrequency() const { return SampleFrequency / 2; }
  // The bin of the highest power (the lowest frequency among equals); 0 when there are none.
  std::size_t PeakBin() const;
};

// Averages the segments of a stream, N samples each overlapping the one before by floor(N/2)
// (the usual Welch estimate with a Hann taper and each segment's mean removed), in double
// precision throughout.
class TWelchEstimator {
public:
  TWelchEstimator(int32_t segmentSamples, double sampleFrequency, const TPhysicalScale& scale);

  void Add(std::span<const int16_t> samples) { m_Segments.Add(samples); }
  void Add(std::span<const int32_t> samples) { m_Segments.Add(samples); }
  void Add(std::span<const double> values) { m_Segments.Add(values); }
  // The mean of the segments so far (all zero power when there was none).
  TWelchSpectrum Result() const;

private:
  double m_SampleFrequency;
  bool m_Digital;
  std::vector<double> m_Sum;
  TSegmentPowers<double> m_Segments;
};

// Reads samples stretch.First .. stretch.First + stretch.Count - 1 of signal `signal`
// (zero-based) of the open, valid recording `file`, counted over the data records one after
// the other (as a conversion takes them), a batch of records at a time through the
// conversion's record reader, and hands them to `take` in order, widened to 32 bits. Polls
// `cancel` once a batch; false when it stopped for it. The stretch is clamped to the signal.
// Raises what the engine raises for a file it cannot read.
bool ReadSignalStretch(TEDFFile& file, int signal, TSampleSpan stretch,
                       const std::atomic<bool>* cancel,
                       const std::function<void(std::span<const int32_t>)>& take);

// The Welch spectrum of a stretch of a signal, as ReadSignalStretch reads it, with segments of
// `segmentSamples` (2 up to the stretch's samples; std::invalid_argument otherwise). Empty
// (no bins) when cancelled.
TWelchSpectrum StretchSpectrum(TEDFFile& file, int signal, TSampleSpan stretch,
                               int32_t segmentSamples, const std::atomic<bool>* cancel = nullptr);

// The filters a stretch's spectrum looks through, as a conversion runs them over the stretch:
// the sections causally from rest, or forward and backward (zero-phase). No sections: none.
struct TSpectrumBand {
  TSos Sections = {};
  bool ZeroPhase = false;
};

// The Welch spectrum of what the band lets through: the stretch's samples times the signal's
// gain, filtered in double precision, then as StretchSpectrum. Without sections, StretchSpectrum.
TWelchSpectrum StretchSpectrum(TEDFFile& file, int signal, TSampleSpan stretch,
                               int32_t segmentSamples, const std::atomic<bool>* cancel,
                               const TSpectrumBand& band);

// A derived channel as a spectrum reads it: signal `Signal` less the mean of the `Reference`
// signals (zero-based; calibrated, of its samples per record), in physical values.
struct TDerivedChannel {
  int Signal = 0;
  std::vector<int32_t> Reference = {};
};

// Reads a stretch of a derived channel as ReadSignalStretch reads a signal's (every signal it
// takes read once a batch) and hands its physical values to `take` in order.
bool ReadDerivedStretch(TEDFFile& file, const TDerivedChannel& channel, TSampleSpan stretch,
                        const std::atomic<bool>* cancel,
                        const std::function<void(std::span<const double>)>& take);

// The Welch spectrum of a stretch of a derived channel, through the band when it has sections,
// in its signal's physical unit squared per Hz.
TWelchSpectrum StretchSpectrum(TEDFFile& file, const TDerivedChannel& channel, TSampleSpan stretch,
                               int32_t segmentSamples, const std::atomic<bool>* cancel,
                               const TSpectrumBand& band = {});

// The segment of a stretch's spectrum in the preview: kDefaultSpectrumSegmentSeconds, or the
// whole stretch when it is shorter; 0 when the stretch holds fewer than 2 samples.
int32_t StretchSegmentSamples(double sampleFrequency, int64_t stretchSamples);

}  // namespace korvane
