// The power spectrum of a signal: physical values, Hann-tapered segments with their mean
// removed, each segment's one-sided power density, and their Welch average over a stretch.
#include "PowerSpectrum.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <type_traits>

#include "Derivation.h"
#include "PowerFft.h"
#include "RecordReader.h"
#include "uEDF.h"

namespace korvane {

namespace {

// Samples a batch of records holds.
constexpr int64_t kBatchSamples = int64_t{1} << 16;

}  // namespace

// Any power not above zero, NaN included since the comparison then fails, gives minus infinity;
// 100 gives 20 dB.
double PowerDb(double power) {
  return power > 0 ? 10 * std::log10(power) : -std::numeric_limits<double>::infinity();
}

// Rounds to the nearest sample, so 2 s at 256 Hz gives 512, and 0.1 s at 250 Hz gives 25.
int64_t SpectrumSegmentSamples(double seconds, double sampleFrequency) {
  const double samples = std::round(seconds * sampleFrequency);
  // The negated comparison also sends NaN to 0, along with zero and negative products.
  if (!(samples > 0)) return 0;
  return static_cast<int64_t>(
      std::min(samples, static_cast<double>(std::numeric_limits<int32_t>::max())));
}

// Builds the taper, the per-bin density scale and the work buffers once, so that each segment
// afterwards costs only a fill, a taper and a transform. The hop is raised to at least 1, and T
// picks the FFT's precision.
template <typename T>
TSegmentPowers<T>::TSegmentPowers(int32_t segmentSamples, int32_t hop, double sampleFrequency,
                                  const TPhysicalScale& scale, TSegmentHandler handler)
    : m_N(segmentSamples),
      m_Hop(std::max(hop, 1)),
      m_Handler(std::move(handler)),
      m_Fft(std::make_unique<TPowerFft>(segmentSamples, std::is_same_v<T, float>
                                                            ? TFftPrecision::Single
                                                            : TFftPrecision::Double)) {
  const auto n = static_cast<std::size_t>(m_N);
  m_Taper.resize(n);
  double sumSquares = 0;
  for (std::size_t j = 0; j < n; ++j) {
    // Periodic Hann: divided by N, not N - 1, so w_0 = 0 and the window never returns to 0. For N
    // = 4 the weights are 0, 0.5, 1, 0.5, and the sum of squares is 1.5.
    const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(j) / m_N);
    m_Taper[j] = static_cast<T>(w);
    sumSquares += w * w;
  }
  // Worked out in double and cast to T only per bin. With Gain 1, fs 4 and the N = 4 taper above,
  // density = 1 / (4 x 1.5) = 1/6.
  const double density = scale.Gain * scale.Gain / (sampleFrequency * sumSquares);
  m_BinScale.resize(static_cast<std::size_t>(Bins()));
  for (std::size_t k = 0; k < m_BinScale.size(); ++k) {
    // One-sided: the power of the negative frequencies joins that of the positive ones; 0 Hz
    // and (for an even N) fs/2 have no twin.
    const bool twin = k > 0 && 2 * k != n;
    m_BinScale[k] = static_cast<T>(twin ? 2 * density : density);
  }
  // The integer buffer is always sized; m_Values waits until values first arrive. Four tapered and
  // power buffers are prepared for float, one for double, and the others stay empty.
  m_Buffer.resize(n);
  for (std::size_t w = 0; w < (std::is_same_v<T, float> ? 4 : 1); ++w) {
    m_Tapered[w].resize(n);
    m_Power[w].resize(m_BinScale.size());
  }
}

template <typename T>
TSegmentPowers<T>::~TSegmentPowers() = default;

template <typename T>
template <typename TSample>
void TSegmentPowers<T>::AddSamples(std::span<const TSample> samples) {
  // Each pass does one of three things: drops skipped samples, or fills the current segment, or,
  // once it is whole, tapers it and slides the buffer to the next segment's start. A segment may
  // span calls.
  std::size_t i = 0;
  while (i < samples.size()) {
    // A skip left by a hop longer than N may outlast this call; the remainder is kept in m_Skip.
    if (m_Skip > 0) {
      const auto skip = static_cast<std::size_t>(
          std::min<int64_t>(m_Skip, static_cast<int64_t>(samples.size() - i)));
      i += skip;
      m_Skip -= static_cast<int64_t>(skip);
      continue;
    }
    constexpr bool values = std::is_same_v<TSample, double>;
    // Chosen at compile time: a stream of values fills m_Values, while int16 or int32 samples fill
    // the integer buffer (int16 widened on copy).
    auto& buffer = [this]() -> auto& {
      if constexpr (values)
        return m_Values;
      else
        return m_Buffer;
    }();
    if constexpr (values)
      if (buffer.empty()) buffer.resize(static_cast<std::size_t>(m_N));
    // Takes only what the segment still lacks, so one call may complete several segments.
    const std::size_t take = std::min(samples.size() - i, static_cast<std::size_t>(m_N - m_Filled));
    auto* to = buffer.data() + m_Filled;
    for (std::size_t j = 0; j < take; ++j) to[j] = samples[i + j];
    i += take;
    m_Filled += static_cast<int32_t>(take);
    // A partial segment stays in the buffer, with m_Filled recording how far it got, until later
    // samples complete it.
    if (m_Filled < m_N) break;
    if constexpr (values)
      TaperValues();
    else
      TaperSegment();
    // Overlap: the last N - hop samples open the next segment. With N = 8 and hop 4, samples 4..7
    // move to 0..3 and m_Filled becomes 4. With hop 10 the buffer empties instead and 2 samples
    // are skipped.
    if (m_Hop < m_N) {
      std::copy(buffer.begin() + m_Hop, buffer.end(), buffer.begin());
      m_Filled = m_N - m_Hop;
    } else {
      m_Filled = 0;
      m_Skip = m_Hop - m_N;
    }
  }
}

template <typename T>
void TSegmentPowers<T>::TaperSegment() {
  const auto n = static_cast<std::size_t>(m_N);
  // Integers add up exactly (and quickly). The mean's whole part is taken off in integers and
  // the rest in T: each value then becomes a T exactly (the samples hold at most 24 bits), and
  // the loop runs on packed integers and T alone. In double precision this is x - mean rounded
  // once, as a plain subtraction gives it.
  // Segments overlapping by half share a half: its sum is the one of the segment before.
  const std::size_t half = n / 2;
  // This holds only when the hop is exactly N/2 (even N). The slide then puts the old second half
  // at the front, so its cached sum is the new first half's. The first segment, with no cache,
  // sums its first half directly.
  const bool halves = 2 * static_cast<int64_t>(m_Hop) == m_N;
  int64_t firstHalf = 0;
  if (halves && m_HalfSum)
    firstHalf = *m_HalfSum;
  else
    for (std::size_t j = 0; j < half; ++j) firstHalf += m_Buffer[j];
  int64_t secondHalf = 0;
  for (std::size_t j = half; j < n; ++j) secondHalf += m_Buffer[j];
  if (halves) m_HalfSum = secondHalf;
  const int64_t sum = firstHalf + secondHalf;
  // With a sum of 10 over N = 4, the mean is 2.5, so whole = 2 and rest = 0.5, and sample 7
  // becomes (7 - 2) - 0.5 = 4.5. A mean of -2.5 gives whole = -3 and rest = 0.5, since floor
  // rounds down.
  const double mean = static_cast<double>(sum) / m_N;
  const auto whole = static_cast<int32_t>(std::floor(mean));
  const auto rest = static_cast<T>(mean - whole);
  const int32_t* samples = m_Buffer.data();
  const T* taper = m_Taper.data();
  T* tapered = m_Tapered[m_Held].data();
  for (std::size_t j = 0; j < n; ++j)
    tapered[j] = (static_cast<T>(samples[j] - whole) - rest) * taper[j];
  // In float the segments wait until four are held, to share one transform; in double each is
  // transformed at once.
  ++m_Held;
  if (!std::is_same_v<T, float> || m_Held == 4) HandHeld();
}

template <typename T>
void TSegmentPowers<T>::TaperValues() {
  const auto n = static_cast<std::size_t>(m_N);
  // Values are already scaled doubles, so the plain double mean is taken off before tapering, and
  // the result is cast to T last.
  double sum = 0;
  for (std::size_t j = 0; j < n; ++j) sum += m_Values[j];
  const double mean = sum / m_N;
  T* tapered = m_Tapered[m_Held].data();
  for (std::size_t j = 0; j < n; ++j)
    tapered[j] = static_cast<T>((m_Values[j] - mean) * static_cast<double>(m_Taper[j]));
  ++m_Held;
  if (!std::is_same_v<T, float> || m_Held == 4) HandHeld();
}

template <typename T>
void TSegmentPowers<T>::Flush() {
  // In double precision nothing is ever held between segments, so this matters only for float
  // streams.
  if (m_Held > 0) HandHeld();
}

template <typename T>
void TSegmentPowers<T>::HandHeld() {
  if constexpr (std::is_same_v<T, float>) {
    // Fewer than four (the stream's last) go through the same transform, the lanes left over
    // repeating the last segment, so that a segment's powers never depend on the segments beside
    // it.
    const T* in[4];
    T* power[4];
    for (int w = 0; w < 4; ++w) {
      const auto held = static_cast<std::size_t>(std::min(w, m_Held - 1));
      in[w] = m_Tapered[held].data();
      power[w] = m_Power[static_cast<std::size_t>(w)].data();
    }
    m_Fft->PowerOfFour(in, power);
  } else {
    m_Fft->Power(m_Tapered[0].data(), m_Power[0].data());
  }
  // Scales each power in place; the pointer handed over stays valid only during the handler call,
  // because the next batch overwrites the same buffer. Segment numbers run on across batches.
  for (int w = 0; w < m_Held; ++w) {
    std::vector<T>& power = m_Power[w];
    for (std::size_t k = 0; k < power.size(); ++k) power[k] *= m_BinScale[k];
    m_Handler(m_Segments++, power.data());
  }
  m_Held = 0;
}

// The template bodies live here, so only these precisions and sample types are available to
// callers.
template class TSegmentPowers<float>;
template class TSegmentPowers<double>;
template void TSegmentPowers<float>::AddSamples(std::span<const int16_t>);
template void TSegmentPowers<float>::AddSamples(std::span<const int32_t>);
template void TSegmentPowers<double>::AddSamples(std::span<const int16_t>);
template void TSegmentPowers<double>::AddSamples(std::span<const int32_t>);
template void TSegmentPowers<float>::AddSamples(std::span<const double>);
template void TSegmentPowers<double>::AddSamples(std::span<const double>);

// With fs 256 and N 512, bin 10 lies at 5 Hz; a spectrum with no segment length gives 0 rather
// than dividing by zero.
double TWelchSpectrum::Frequency(std::size_t bin) const {
  return SegmentSamples > 0 ? static_cast<double>(bin) * SampleFrequency / SegmentSamples : 0;
}

// max_element returns the first of equal maxima, hence the lowest frequency.
std::size_t TWelchSpectrum::PeakBin() const {
  if (Power.empty()) return 0;
  return static_cast<std::size_t>(std::max_element(Power.begin(), Power.end()) - Power.begin());
}

// The hop is N - floor(N/2), so the overlap is floor(N/2): N = 512 hops by 256, and N = 5 hops by
// 3, overlapping 2. The handler only adds each segment into m_Sum, which is declared, and so
// built, before m_Segments, whose handler captures it.
TWelchEstimator::TWelchEstimator(int32_t segmentSamples, double sampleFrequency,
                                 const TPhysicalScale& scale)
    : m_SampleFrequency(sampleFrequency),
      m_Digital(!scale.Calibrated),
      m_Sum(static_cast<std::size_t>(segmentSamples / 2 + 1), 0.0),
      m_Segments(segmentSamples, segmentSamples - segmentSamples / 2, sampleFrequency, scale,
                 [this](int64_t, const double* power) {
                   for (std::size_t k = 0; k < m_Sum.size(); ++k) m_Sum[k] += power[k];
                 }) {}

// Copies the running sum and divides it by the count, leaving all zeros when no segment finished.
// Without a Flush, nothing is lost, because the double-precision segments are handed over as soon
// as each is whole.
TWelchSpectrum TWelchEstimator::Result() const {
  TWelchSpectrum spectrum;
  spectrum.SampleFrequency = m_SampleFrequency;
  spectrum.SegmentSamples = m_Segments.SegmentSamples();
  spectrum.Segments = m_Segments.Segments();
  spectrum.Power = m_Sum;
  spectrum.Digital = m_Digital;
  if (spectrum.Segments > 0)
    for (double& p : spectrum.Power) p /= static_cast<double>(spectrum.Segments);
  return spectrum;
}

namespace {

// Reads whole records in batches of about kBatchSamples samples and hands on only the stretch's
// part of each batch. With 256 per record, first 300 and count 1000, the end is 1300 and q starts
// at record 1. It reads 5 records, from sample 256 up to 1536, and hands over positions 44 up to
// 1044, which are samples 300 to 1299.
template <typename TSample>
bool ReadStretchAs(TRecordReader& reader, int64_t first, int64_t count,
                   const std::atomic<bool>* cancel,
                   const std::function<void(std::span<const int32_t>)>& take) {
  const int64_t perRecord = reader.SamplesPerRecord(0);
  // At least one record per batch, even when a record alone exceeds kBatchSamples.
  const auto batchRecords = static_cast<int32_t>(std::max<int64_t>(1, kBatchSamples / perRecord));
  std::vector<TSample> batch(static_cast<std::size_t>(batchRecords * perRecord));
  std::vector<int32_t> wide;
  TSample* const out[] = {batch.data()};
  const int64_t end = first + count;
  for (auto q = static_cast<int32_t>(first / perRecord); q * perRecord < end; q += batchRecords) {
    // Polled once per batch, before the read, so a cancel takes effect within one batch.
    if (cancel && cancel->load(std::memory_order_relaxed)) return false;
    const auto records = static_cast<int32_t>(
        std::min<int64_t>(batchRecords, (end - q * perRecord + perRecord - 1) / perRecord));
    reader.Read(q, records, std::span<TSample* const>(out));
    const int64_t from = std::max<int64_t>(first - q * perRecord, 0);
    const int64_t to = std::min<int64_t>(records * perRecord, end - q * perRecord);
    // Copies the wanted slice into 32-bit integers whatever the stored width, so that the taker
    // sees a single type.
    wide.assign(batch.begin() + from, batch.begin() + to);
    take(wide);
  }
  return true;
}

}  // namespace

bool ReadSignalStretch(TEDFFile& file, int signal, TSampleSpan stretch,
                       const std::atomic<bool>* cancel,
                       const std::function<void(std::span<const int32_t>)>& take) {
  if (!file.Active() || !file.Valid() || !file.FileInfo()) throw EDataFileHeaderInvalid();
  const int64_t total = SampleCount(file, signal);
  // The stretch is clipped to the signal: with 1000 samples, First 900 and Count 500 read 100
  // samples, and a negative First starts at 0.
  const int64_t first = std::clamp<int64_t>(stretch.First, 0, total);
  const int64_t count = std::clamp<int64_t>(stretch.Count, 0, total - first);
  // With nothing to read, the result still reports whether a cancel was requested.
  if (count == 0) return !(cancel && cancel->load(std::memory_order_relaxed));
  const int signals[] = {signal};
  const TScopedSelection selection(file, signals);
  TRecordReader reader(file, {signal}, TRecordReader::kSkipBytesWithTheWork);
  // Chooses the record reader's stored width once for the whole stretch.
  return reader.Wide() ? ReadStretchAs<int32_t>(reader, first, count, cancel, take)
                       : ReadStretchAs<int16_t>(reader, first, count, cancel, take);
}

TWelchSpectrum StretchSpectrum(TEDFFile& file, int signal, TSampleSpan stretch,
                               int32_t segmentSamples, const std::atomic<bool>* cancel) {
  // This is checked against the requested count, before clamping; a stretch clipped below the
  // segment then yields no segment and an all-zero spectrum.
  if (segmentSamples < 2 || segmentSamples > stretch.Count)
    throw std::invalid_argument("the spectrum's window must hold 2 samples up to the stretch's");
  if (!file.Active() || !file.Valid() || !file.FileInfo()) throw EDataFileHeaderInvalid();
  TWelchEstimator estimator(segmentSamples, SamplingFrequency(file, signal),
                            PhysicalScale(file, signal));
  // Integer samples go straight in, so the estimator removes each mean exactly; a cancel returns a
  // spectrum with no bins.
  if (!ReadSignalStretch(
          file, signal, stretch, cancel,
          [&estimator](std::span<const int32_t> samples) { estimator.Add(samples); }))
    return {};
  return estimator.Result();
}

namespace {

using TValuesTaker = std::function<void(std::span<const double>)>;

// Hands the `count` values `read` reads (handing them to its taker in order; false when it
// stopped for a cancel) through the band's filters to the estimator: causally from rest, or
// forward and backward over them all. False when the reading stopped.
bool AddThroughBand(const TSpectrumBand& band, int64_t count, TWelchEstimator& estimator,
                    const std::function<bool(const TValuesTaker&)>& read) {
  // Causal: the filter's state carries over from one batch to the next, and a copy of each batch
  // is filtered in place. Zero-phase: the filter must hold all `count` values before its backward
  // pass, and is then fed to the estimator in kBatchSamples chunks.
  std::vector<double> values;
  if (!band.ZeroPhase) {
    TSosFilter filter(band.Sections);
    return read([&](std::span<const double> v) {
      values.assign(v.begin(), v.end());
      filter.Filter(values.data(), static_cast<int64_t>(values.size()));
      estimator.Add(values);
    });
  }
  TZeroPhaseFilter filter(band.Sections, count);
  if (!read(
          [&](std::span<const double> v) { filter.Add(v.data(), static_cast<int64_t>(v.size())); }))
    return false;
  filter.Finish();
  const float* filtered = filter.Values();
  for (int64_t i = 0; i < count; i += kBatchSamples) {
    const int64_t n = std::min(kBatchSamples, count - i);
    // The filtered values are stored as floats and widened back to double here.
    values.assign(filtered + i, filtered + i + n);
    estimator.Add(values);
  }
  return true;
}

}  // namespace

TWelchSpectrum StretchSpectrum(TEDFFile& file, int signal, TSampleSpan stretch,
                               int32_t segmentSamples, const std::atomic<bool>* cancel,
                               const TSpectrumBand& band) {
  // Without sections, the unfiltered path applies, with its own argument checks.
  if (band.Sections.empty()) return StretchSpectrum(file, signal, stretch, segmentSamples, cancel);
  if (segmentSamples < 2 || segmentSamples > stretch.Count)
    throw std::invalid_argument("the spectrum's window must hold 2 samples up to the stretch's");
  if (!file.Active() || !file.Valid() || !file.FileInfo()) throw EDataFileHeaderInvalid();
  // The filters take the values without the offset, as a conversion's do; each segment's mean
  // goes anyway. The estimator's scale then is 1, its calibration the signal's.
  TPhysicalScale scale = PhysicalScale(file, signal);
  // The gain is applied by hand to each sample before filtering, so the estimator must not apply
  // it a second time; the scale's calibration flag is kept, so the result's Digital still follows
  // the signal.
  const double gain = scale.Gain;
  scale.Gain = 1;
  scale.Offset = 0;
  TWelchEstimator estimator(segmentSamples, SamplingFrequency(file, signal), scale);
  const int64_t total = SampleCount(file, signal);
  const int64_t first = std::clamp<int64_t>(stretch.First, 0, total);
  const int64_t count = std::clamp<int64_t>(stretch.Count, 0, total - first);
  // A stretch too short for one segment gives an all-zero spectrum with Segments 0, unlike a
  // cancel, which gives no bins.
  if (count < segmentSamples) return estimator.Result();  // no segment
  std::vector<double> values;
  const bool read = AddThroughBand(band, count, estimator, [&](const TValuesTaker& take) {
    return ReadSignalStretch(file, signal, {first, count}, cancel,
                             [&](std::span<const int32_t> samples) {
                               // A single buffer is reused for every batch; each integer sample
                               // becomes a double times the gain before filtering.
                               values.resize(samples.size());
                               for (std::size_t i = 0; i < samples.size(); ++i)
                                 values[i] = samples[i] * gain;
                               take(values);
                             });
  });
  if (!read) return {};
  return estimator.Result();
}

// Batches as ReadStretchAs does, with the batch size set from the per-record count of the reader's
// first signal; derived.Read fills the batch from the signals it reads.
bool ReadDerivedStretch(TEDFFile& file, const TDerivedChannel& channel, TSampleSpan stretch,
                        const std::atomic<bool>* cancel,
                        const std::function<void(std::span<const double>)>& take) {
  if (!file.Active() || !file.Valid() || !file.FileInfo()) throw EDataFileHeaderInvalid();
  const int64_t total = SampleCount(file, channel.Signal);
  const int64_t first = std::clamp<int64_t>(stretch.First, 0, total);
  const int64_t count = std::clamp<int64_t>(stretch.Count, 0, total - first);
  if (count == 0) return !(cancel && cancel->load(std::memory_order_relaxed));
  TDerivedValues derived(file, channel.Signal, channel.Reference);
  const TScopedSelection selection(file, derived.Signals());
  TRecordReader reader(file, derived.Signals(), TRecordReader::kSkipBytesWithTheWork);
  const int64_t perRecord = reader.SamplesPerRecord(0);
  const auto batchRecords = static_cast<int32_t>(std::max<int64_t>(1, kBatchSamples / perRecord));
  std::vector<double> batch(static_cast<std::size_t>(batchRecords * perRecord));
  double* const out[] = {batch.data()};
  // The derived values come at the scale of a written sample; the spectrum takes physical ones.
  constexpr double kUnitsPerStep = 1 / kDerivedStepsPerUnit;
  std::vector<double> values;
  const int64_t end = first + count;
  for (auto q = static_cast<int32_t>(first / perRecord); q * perRecord < end; q += batchRecords) {
    if (cancel && cancel->load(std::memory_order_relaxed)) return false;
    const auto records = static_cast<int32_t>(
        std::min<int64_t>(batchRecords, (end - q * perRecord + perRecord - 1) / perRecord));
    derived.Read(reader, q, records, std::span<double* const>(out));
    const int64_t from = std::max<int64_t>(first - q * perRecord, 0);
    const int64_t to = std::min<int64_t>(records * perRecord, end - q * perRecord);
    values.resize(static_cast<std::size_t>(to - from));
    // Only the stretch's part of the batch is copied, scaled and handed on.
    for (int64_t i = from; i < to; ++i)
      values[static_cast<std::size_t>(i - from)] =
          batch[static_cast<std::size_t>(i)] * kUnitsPerStep;
    take(values);
  }
  return true;
}

TWelchSpectrum StretchSpectrum(TEDFFile& file, const TDerivedChannel& channel, TSampleSpan stretch,
                               int32_t segmentSamples, const std::atomic<bool>* cancel,
                               const TSpectrumBand& band) {
  if (segmentSamples < 2 || segmentSamples > stretch.Count)
    throw std::invalid_argument("the spectrum's window must hold 2 samples up to the stretch's");
  if (!file.Active() || !file.Valid() || !file.FileInfo()) throw EDataFileHeaderInvalid();
  // The values are physical already.
  TWelchEstimator estimator(segmentSamples, SamplingFrequency(file, channel.Signal),
                            TPhysicalScale{.Gain = 1, .Offset = 0, .Calibrated = true});
  const int64_t total = SampleCount(file, channel.Signal);
  const int64_t first = std::clamp<int64_t>(stretch.First, 0, total);
  const int64_t count = std::clamp<int64_t>(stretch.Count, 0, total - first);
  if (count < segmentSamples) return estimator.Result();  // no segment
  const auto readStretch = [&](const TValuesTaker& take) {
    return ReadDerivedStretch(file, channel, {first, count}, cancel, take);
  };
  // Without sections the values go straight in; otherwise the band's filters take the same reader.
  const bool read = band.Sections.empty()
                        ? readStretch([&](std::span<const double> v) { estimator.Add(v); })
                        : AddThroughBand(band, count, estimator, readStretch);
  if (!read) return {};
  return estimator.Result();
}

// The preferred length is clamped to the stretch: a 100-sample stretch with a preferred 512 gets
// 100, and a preferred 0 is raised to 2.
int32_t StretchSegmentSamples(double sampleFrequency, int64_t stretchSamples) {
  if (stretchSamples < 2) return 0;
  const int64_t wanted = SpectrumSegmentSamples(kDefaultSpectrumSegmentSeconds, sampleFrequency);
  return static_cast<int32_t>(std::clamp<int64_t>(wanted, 2, stretchSamples));
}

}  // namespace korvane
