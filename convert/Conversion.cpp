// The conversion run: chosen EDF or BDF signals, high-pass filtered and summed (or resampled),
// into a 16-bit WAV file.
#include "Conversion.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <span>
#include <thread>
#include <type_traits>
#include <vector>

#include "Derivation.h"
#include "EventMarks.h"
#include "FrameSums.h"
#include "RecordPipeline.h"
#include "RecordReader.h"
#include "RecordingFacts.h"
#include "Resampler.h"
#include "SilentGaps.h"
#include "SysUtils.h"
#include "uBandFilter.h"
#include "uDataFile.h"
#include "uEDFAnnotations.h"
#include "uEDFFile.h"
#include "uFilter.h"
#include "uWav.h"
#include "udStr.h"

namespace korvane {

namespace {

// One output channel: its signal, its gain, with the filter on its high-pass filter, and with
// a band its filters for listening (causal, or forward and backward over the stretch).
struct TChannel {
  int32_t Signal = 0;
  double Gain = 1.0;  // a derived channel's values are at their scale already: 1
  // What a value as read counts for as recorded: 1, but 1/256 for a 24-bit signal read whole
  // among derived values (as a 24-bit sample read for itself counts).
  double Unit = 1.0;
  std::unique_ptr<THPFilter> Filter;
  std::unique_ptr<TSosFilter> Band;
  std::unique_ptr<TZeroPhaseFilter> ZeroPhase;
};

// What the steps of a run share.
struct TRun {
  const TConversionPlan& Plan;
  IConversionObserver& Observer;
  TConversionThreads Threads;
  std::vector<TChannel> Channels = {};
  // The records the time window touches: Records of them from FirstRecord on; the window
  // begins at sample Skip of the first.
  int32_t FirstRecord = 0;
  int32_t Records = 0;
  int32_t Skip = 0;
  bool Cancelled = false;  // the observer cancelled the run
  TSos BandSections = {};  // the band's filters; none without a band
  // With a derived channel: the channels' values, made as the records are read.
  std::unique_ptr<TDerivedValues> Derivation = {};

  bool ZeroPhase() const { return Plan.Band.On() && Plan.Band.ZeroPhase; }
  // A normalised run goes over the window twice, as does a zero-phase one (its first pass
  // filters forward, the second writes what the backward pass gave, and its peak search reads
  // that too).
  int Passes() const {
    return Plan.Level.Mode == TLevelMode::Normalise || ZeroPhase() ? 2 : 1;
  }
};

// The two passes of a normalised run; every other run has the writing pass only, but a
// zero-phase one, whose first pass filters forward.
enum class TPass {
  PeakSearch,   // finds the largest group sum, writes nothing
  BandForward,  // the zero-phase filters' forward pass, writes nothing
  Writing,
};

// (65534 / (Digimax - Digimin)) x ((Physimax - Physimin) / 1000) in extended precision:
// the full 16-bit range of the signal maps to its physical range in mV. Without a valid
// calibration the gain is 1.
double ChannelGain(const TEDFSignalInfo& signal) {
  if (!Calibrated(signal)) return 1.0;
  const int32_t digitalRange = static_cast<int32_t>(signal.Digimax()) - signal.Digimin();
  const Extended gain =
      (static_cast<Extended>(65534) / static_cast<Extended>(digitalRange)) *
      ((static_cast<Extended>(signal.Physimax()) - static_cast<Extended>(signal.Physimin())) /
       static_cast<Extended>(1000));
  return static_cast<double>(gain);
}

// The linear factor of a gain in dB.
double GainFactor(double gainDb) {
  return static_cast<double>(
      std::pow(static_cast<Extended>(10), static_cast<Extended>(gainDb) / 20));
}

// Selects the chosen signals only, so that each record read loads just their samples.
// With a derived channel, their references' signals too.
void SelectSignals(TEDFFile& file, const TConversionPlan& plan) {
  for (int32_t i = 0; i < file.SignalCount(); ++i) file.Signals(i).SetSelected(false);
  file.Signals(plan.Channel1).SetSelected(true);
  if (plan.Stereo) file.Signals(plan.Channel2).SetSelected(true);
  for (const std::vector<int32_t>* signals : {&plan.ReferenceSignals1, &plan.ReferenceSignals2})
    for (const int32_t signal : *signals) file.Signals(signal).SetSelected(true);
}

// The run's channels, each with its gain and, with the filter on, its filter's sample
// frequency and cutoff set and checked: settings the filter refuses raise here, before
// anything is written (each pass sets the filter's gain). The records the window touches.
TRun SetUpRun(TEDFFile& file, const TConversionPlan& plan, IConversionObserver& observer,
              TConversionThreads threads) {
  TRun run{.Plan = plan, .Observer = observer, .Threads = threads};
  run.Channels.resize(plan.Stereo ? 2 : 1);
  run.Channels[0].Signal = plan.Channel1;
  if (plan.Stereo) run.Channels[1].Signal = plan.Channel2;
  if (plan.Band.On()) run.BandSections = BandSections(plan.Band, plan.SampleFrequency);
  if (Derived(plan)) run.Derivation = std::make_unique<TDerivedValues>(file, plan);
  for (size_t c = 0; c < run.Channels.size(); ++c) {
    TChannel& channel = run.Channels[c];
    channel.Gain = ChannelGain(file.Signals(channel.Signal));
    if (run.Derivation != nullptr) {
      if (run.Derivation->Derived(c))
        channel.Gain = 1.0;
      else if (file.FileType() == TDataFileType::BDF)
        channel.Unit = 1.0 / 256;
    }
    if (plan.Band.On() && !plan.Band.ZeroPhase)
      channel.Band = std::make_unique<TSosFilter>(run.BandSections);
    if (!plan.FilterOn) continue;
    channel.Filter = std::make_unique<THPFilter>();
    channel.Filter->SetSetting(kSampleFrequencySetting, plan.SampleFrequency);
    channel.Filter->SetSetting(kCutoffSetting, plan.Cutoff);
    channel.Filter->Reset();
  }
  const int32_t r = plan.SamplesPerRecord;
  const int64_t end = plan.FirstSample + plan.SpanSamples;
  run.FirstRecord = static_cast<int32_t>(plan.FirstSample / r);
  run.Records =
      plan.SpanSamples > 0 ? static_cast<int32_t>((end - 1) / r + 1 - run.FirstRecord) : 0;
  run.Skip = static_cast<int32_t>(plan.FirstSample - int64_t{run.FirstRecord} * r);
  return run;
}

// ---- The channels' work -------------------------------------------------------------------

// The work of one channel on its samples as read (TSample: int16_t for a 16-bit recording,
// read and written in place; int32_t for a 24-bit one) into the 16-bit samples the sums add,
// marking each sample it writes in `held`: 1 when it held it, else 0. Successive calls carry
// on where the previous one ended; the work starts at sample `skip` of the first call, the
// samples before it are not used.
template <class TSample>
using TWork =
    std::function<void(const TSample* read, int16_t* samples, int32_t count, uint8_t* held)>;

// A sample as read as the value a level scales: a 24-bit recording's divided by 256.
inline double RecordedValue(int16_t sample) { return sample; }
inline double RecordedValue(int32_t sample) { return static_cast<double>(sample) / 256; }
// A value made from several signals (TChannel::Unit scales a plain one read among them).
inline double RecordedValue(double value) { return value; }

// A 24-bit sample's top 16 bits: the sample divided by 256, rounded half to even. Only
// 8388480 and above round beyond the 16-bit range.
inline int32_t TopSixteenBits(int32_t sample) {
  int32_t quotient = sample >> 8;  // rounded down
  const int32_t rest = sample & 0xFF;
  if (rest > 0x80 || (rest == 0x80 && (quotient & 1) != 0)) ++quotient;
  return quotient;
}

// The samples after the first `skip` of a channel's work: how many of the `count` to pass
// over in this call.
inline int32_t Skipped(int32_t& skip, int32_t count) {
  const int32_t skipped = std::min(skip, count);
  skip -= skipped;
  return skipped;
}

// The filter's 16-bit samples, held to -32767..32767 as the filter holds them; those whose
// value lay beyond 16 bits are marked held.
template <class TSample>
TWork<TSample> FilterWork(THPFilter* filter, int32_t skip) {
  return
      [filter, skip](const TSample* read, int16_t* samples, int32_t count, uint8_t* held) mutable {
        const int32_t skipped = Skipped(skip, count);
        filter->SetHeldMarks(held);
        filter->Filter(read, samples, skipped, count - 1, -1);
        filter->SetHeldMarks(nullptr);
      };
}

// Without the filter, at a level: each sample as read times the factor, rounded half to
// even and held to 16 bits.
template <class TSample>
TWork<TSample> ScaleWork(double factor, int32_t skip) {
  return
      [factor, skip](const TSample* read, int16_t* samples, int32_t count, uint8_t* held) mutable {
        for (int32_t i = Skipped(skip, count); i < count; ++i) {
          const double rounded = std::nearbyint(RecordedValue(read[i]) * factor);
          samples[i] = HeldSample(rounded);
          held[i] = Clips(rounded) ? 1 : 0;
        }
      };
}

// A 24-bit recording as recorded without the filter: each sample's top 16 bits.
TWork<int32_t> TopBitsWork() {
  return [](const int32_t* read, int16_t* samples, int32_t count, uint8_t* held) {
    for (int32_t i = 0; i < count; ++i) {
      const int32_t top = TopSixteenBits(read[i]);
      samples[i] = HeldSample(top);
      held[i] = Clips(top) ? 1 : 0;
    }
  };
}

// What the first pass of a normalised run finds on one channel: the largest magnitude of a
// group sum of k unrounded values, over the window's whole groups.
struct TPeakSearch {
  int32_t SubSample = 1;
  int64_t Left = 0;       // samples of the window still to come
  int32_t Countdown = 1;  // samples still to add before the group is whole
  long double Sum = 0;    // the open group's sum
  long double Peak = 0;   // the largest |sum| of a whole group so far
  std::vector<double> Values;
  // Subsampling without aliasing: the window's values low-passed and decimated in place of
  // the sums, and its output values.
  std::unique_ptr<TResampler> Resampler = {};
  std::vector<double> Resampled = {};
  // The gaps written as silence among the window's samples.
  TGapWalk Gaps = {};
};

// Adds the unrounded values v[0..n) of a channel to its peak search: to its resampler when it
// has one, whose output values are the peak's candidates, else to its group sums.
void SearchPeakValues(TPeakSearch& search, const double* v, int32_t n) {
  if (search.Resampler) {
    std::vector<double>& out = search.Resampled;
    out.clear();
    search.Resampler->Add(v, n, out);
    double peak = 0;
    for (const double value : out) peak = std::max(peak, std::fabs(value));
    search.Peak = std::max(search.Peak, static_cast<long double>(peak));
    return;
  }
  if (search.SubSample == 1) {
    // Each value is a group of its own: its magnitude, exact in double, in a loop the
    // compiler vectorises.
    double peak = 0;
    for (int32_t i = 0; i < n; ++i) peak = std::max(peak, std::fabs(v[i]));
    search.Peak = std::max(search.Peak, static_cast<long double>(peak));
    return;
  }
  int32_t countdown = search.Countdown;
  long double sum = search.Sum;
  long double peak = search.Peak;
  for (int32_t i = 0; i < n; ++i) {
    sum += static_cast<long double>(v[i]);
    if (--countdown == 0) {
      peak = std::max(peak, std::fabs(sum));
      sum = 0;
      countdown = search.SubSample;
    }
  }
  search.Countdown = countdown;
  search.Sum = sum;
  search.Peak = peak;
}

// Adds `count` samples of silence to a channel's group sums: they add nothing, but close the
// open group (and whole groups of 0) and start the next one. (A resampling run writes no
// silence.)
void SearchSilence(TPeakSearch& search, int64_t count) {
  if (search.Resampler || search.SubSample == 1) return;
  if (count < search.Countdown) {
    search.Countdown -= static_cast<int32_t>(count);
    return;
  }
  count -= search.Countdown;
  search.Peak = std::max(search.Peak, std::fabs(search.Sum));
  search.Sum = 0;
  search.Countdown = search.SubSample - static_cast<int32_t>(count % search.SubSample);
}

// Adds the next n values of the window to the peak search, with the silence of the gaps among
// them where the writing pass puts it.
void SearchPeak(TPeakSearch& search, const double* v, int32_t n) {
  search.Gaps.Walk(
      n,
      [&](int64_t offset, int64_t m) {
        SearchPeakValues(search, v + offset, static_cast<int32_t>(m));
      },
      [&](int64_t silence) { SearchSilence(search, silence); });
}

// The first pass's work: the channel's values as the filter gives them (unrounded, as 64-bit
// floats) or as recorded, into its peak search; the samples are left as they are.
template <class TSample>
TWork<TSample> PeakWork(THPFilter* filter, double unit, int32_t skip, TPeakSearch* search) {
  return
      [filter, unit, skip, search](const TSample* read, int16_t*, int32_t count, uint8_t*) mutable {
        const int32_t skipped = Skipped(skip, count);
        std::vector<double>& values = search->Values;
        if (values.size() < static_cast<size_t>(count)) values.resize(static_cast<size_t>(count));
        if (filter != nullptr) {
          filter->Filter(read, values.data(), skipped, count - 1, skipped);
        } else {
          for (int32_t i = skipped; i < count; ++i)
            values[static_cast<size_t>(i)] = RecordedValue(read[i]) * unit;
        }
        const int32_t n = static_cast<int32_t>(std::min<int64_t>(count - skipped, search->Left));
        search->Left -= n;
        SearchPeak(*search, values.data() + skipped, n);
      };
}

// With a band: the values the band's filters take, from sample `from` of the `count` read on:
// the high-pass filter's unrounded output at the channel's gain, or without it each sample
// times that gain.
template <class TSample>
void BandInput(THPFilter* filter, double gain, const TSample* read, int32_t from, int32_t count,
               std::vector<double>& values) {
  if (values.size() < static_cast<size_t>(count)) values.resize(static_cast<size_t>(count));
  if (filter != nullptr) {
    filter->Filter(read, values.data(), from, count - 1, from);
  } else {
    for (int32_t i = from; i < count; ++i)
      values[static_cast<size_t>(i)] = static_cast<double>(read[i]) * gain;
  }
}

// A band's value at the level's factor as a written sample: rounded half to even and held as
// the high-pass filter holds its output (to -32767..32767) or, without it, as a scaled sample
// is held (to -32768..32767); marked held when it lay beyond -32768..32767.
inline void StoreBandValue(double value, bool highPassLimits, int16_t& sample, uint8_t& held) {
  const double rounded = std::nearbyint(value);
  held = Clips(rounded) ? 1 : 0;
  if (!highPassLimits) {
    sample = HeldSample(rounded);
    return;
  }
  sample = rounded > 32767    ? int16_t{32767}
           : rounded < -32767 ? int16_t{-32767}
           : rounded == rounded ? static_cast<int16_t>(rounded)
                                : int16_t{0};
}

// The causal band's writing work: the band's input through its filters, at the level's factor,
// rounded and held.
template <class TSample>
TWork<TSample> BandWork(THPFilter* filter, TSosFilter* band, double gain, double factor,
                        int32_t skip) {
  return [filter, band, gain, factor, skip, values = std::vector<double>()](
             const TSample* read, int16_t* samples, int32_t count, uint8_t* held) mutable {
    const int32_t skipped = Skipped(skip, count);
    BandInput(filter, gain, read, skipped, count, values);
    band->Filter(values.data() + skipped, count - skipped);
    const bool limits = filter != nullptr;
    for (int32_t i = skipped; i < count; ++i)
      StoreBandValue(values[static_cast<size_t>(i)] * factor, limits, samples[i], held[i]);
  };
}

// The zero-phase band's first pass: the window's values of the band's input, forward through
// its filters.
template <class TSample>
TWork<TSample> BandForwardWork(THPFilter* filter, TZeroPhaseFilter* band, double gain,
                               int32_t skip, int64_t left) {
  return [filter, band, gain, skip, left, values = std::vector<double>()](
             const TSample* read, int16_t*, int32_t count, uint8_t*) mutable {
    const int32_t skipped = Skipped(skip, count);
    BandInput(filter, gain, read, skipped, count, values);
    const int64_t n = std::min<int64_t>(count - skipped, left);
    left -= n;
    band->Add(values.data() + skipped, n);
  };
}

// The causal band's peak search: the band's output at the channel's gain.
template <class TSample>
TWork<TSample> BandPeakWork(TChannel& channel, int32_t skip, TPeakSearch* search) {
  return [filter = channel.Filter.get(), band = channel.Band.get(), gain = channel.Gain, skip,
          search](const TSample* read, int16_t*, int32_t count, uint8_t*) mutable {
    const int32_t skipped = Skipped(skip, count);
    BandInput(filter, gain, read, skipped, count, search->Values);
    band->Filter(search->Values.data() + skipped, count - skipped);
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(count - skipped, search->Left));
    search->Left -= n;
    SearchPeak(*search, search->Values.data() + skipped, n);
  };
}

// A resampling run's frames of one channel, made by the channel's work (on its thread) and
// taken by the writing pass in order: each resampled value rounded half to even and held to
// 16 bits, marked 1 when it was held.
class TResampledFrames {
public:
  // Appends the frames of `values`.
  void Append(const std::vector<double>& values) {
    m_Rounded.resize(values.size());
    m_Marks.resize(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
      const double rounded = std::nearbyint(values[i]);
      m_Rounded[i] = HeldSample(rounded);
      m_Marks[i] = Clips(rounded) ? 1 : 0;
    }
    const std::lock_guard<std::mutex> lock(m_Mutex);
    m_Samples.insert(m_Samples.end(), m_Rounded.begin(), m_Rounded.end());
    m_Held.insert(m_Held.end(), m_Marks.begin(), m_Marks.end());
  }

  // The frames made and not yet taken.
  int64_t Ready() {
    const std::lock_guard<std::mutex> lock(m_Mutex);
    return static_cast<int64_t>(m_Samples.size() - m_Taken);
  }

  // Moves the next `count` frames (at most Ready()) to `samples` and their marks to `held`.
  void Take(int64_t count, std::vector<int16_t>& samples, std::vector<uint8_t>& held) {
    const std::lock_guard<std::mutex> lock(m_Mutex);
    const auto from = static_cast<std::ptrdiff_t>(m_Taken);
    const auto to = from + static_cast<std::ptrdiff_t>(count);
    samples.assign(m_Samples.begin() + from, m_Samples.begin() + to);
    held.assign(m_Held.begin() + from, m_Held.begin() + to);
    m_Taken += static_cast<size_t>(count);
    // What was taken leaves once it is the greater part, so that memory stays bounded.
    if (m_Taken > m_Samples.size() / 2) {
      m_Samples.erase(m_Samples.begin(), m_Samples.begin() + static_cast<std::ptrdiff_t>(m_Taken));
      m_Held.erase(m_Held.begin(), m_Held.begin() + static_cast<std::ptrdiff_t>(m_Taken));
      m_Taken = 0;
    }
  }

private:
  std::vector<int16_t> m_Rounded;  // the work's own
  std::vector<uint8_t> m_Marks;
  std::mutex m_Mutex;
  std::vector<int16_t> m_Samples;  // guarded by m_Mutex
  std::vector<uint8_t> m_Held;
  size_t m_Taken = 0;
};

// The writing pass of a resampling run: the window's values at full precision (filtered at
// the channel's gain times the level's factor, or as recorded times the factor; with a band,
// the band's output at the level's factor) low-passed and decimated by k, times k, then
// rounded and held into the channel's frames. The samples in the record are left as they
// are: the frames go to `frames`.
template <class TSample>
TWork<TSample> ResampleWork(const TRun& run, TChannel& channel, double factor,
                            TResampledFrames* frames) {
  struct TState {
    TState(const TRun& run)
        : Skip(run.Skip),
          Left(run.Plan.SpanSamples),
          Resampler(run.Plan.SubSample, run.Plan.SpanSamples) {}
    int32_t Skip;
    int64_t Left;  // samples of the window still to come
    TResampler Resampler;
    std::vector<double> Values = {};
    std::vector<double> Resampled = {};
  };
  auto state = std::make_shared<TState>(run);
  THPFilter* filter = channel.Filter.get();
  if (channel.Band != nullptr) {
    // The band first (on the high-pass filter's values at the channel's gain, or the samples
    // at it), then the level's factor, then the resampler.
    return [filter, band = channel.Band.get(), gain = channel.Gain, factor, frames,
            state](const TSample* read, int16_t*, int32_t count, uint8_t*) {
      const int32_t skipped = Skipped(state->Skip, count);
      const int32_t n = static_cast<int32_t>(std::min<int64_t>(count - skipped, state->Left));
      if (n <= 0) return;
      state->Left -= n;
      std::vector<double>& values = state->Values;
      BandInput(filter, gain, read, skipped, count, values);
      double* window = values.data() + skipped;
      band->Filter(window, n);
      for (int32_t i = 0; i < n; ++i) window[i] *= factor;
      state->Resampled.clear();
      state->Resampler.Add(window, n, state->Resampled);
      frames->Append(state->Resampled);
    };
  }
  // A power of two, the unit leaves the product as it would be apart.
  return [filter, factor = factor * channel.Unit, frames, state](const TSample* read, int16_t*,
                                                                 int32_t count, uint8_t*) {
    const int32_t skipped = Skipped(state->Skip, count);
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(count - skipped, state->Left));
    if (n <= 0) return;
    state->Left -= n;
    std::vector<double>& values = state->Values;
    if (values.size() < static_cast<size_t>(n)) values.resize(static_cast<size_t>(n));
    if (filter != nullptr) {
      // The filter runs on to the end of the call, so that its history stays that of the
      // recording; the values beyond the window are not used.
      if (values.size() < static_cast<size_t>(count)) values.resize(static_cast<size_t>(count));
      filter->Filter(read, values.data(), skipped, count - 1, 0);
    } else {
      for (int32_t i = 0; i < n; ++i)
        values[static_cast<size_t>(i)] = RecordedValue(read[skipped + i]) * factor;
    }
    state->Resampled.clear();
    state->Resampler.Add(values.data(), n, state->Resampled);
    frames->Append(state->Resampled);
  };
}

// One channel's work in a pass; none for a 16-bit recording as recorded without the filter,
// whose samples as read are the samples written.
template <class TSample>
TWork<TSample> ChannelWork(const TRun& run, TChannel& channel, TPass pass, double factor,
                           TPeakSearch* search, TResampledFrames* frames) {
  THPFilter* filter = channel.Filter.get();
  if (pass == TPass::BandForward)
    return BandForwardWork<TSample>(filter, channel.ZeroPhase.get(), channel.Gain, run.Skip,
                                    run.Plan.SpanSamples);
  if (channel.Band != nullptr && pass == TPass::PeakSearch)
    return BandPeakWork<TSample>(channel, run.Skip, search);
  if (pass == TPass::PeakSearch) return PeakWork<TSample>(filter, channel.Unit, run.Skip, search);
  if (run.Plan.Resample) return ResampleWork<TSample>(run, channel, factor, frames);
  if (channel.Band != nullptr)
    return BandWork<TSample>(filter, channel.Band.get(), channel.Gain, factor, run.Skip);
  if (filter != nullptr) return FilterWork<TSample>(filter, run.Skip);
  // The unit, a power of two, leaves the product as it would be apart.
  if (run.Plan.Level.Mode != TLevelMode::AsRecorded || std::is_same_v<TSample, double>)
    return ScaleWork<TSample>(factor * channel.Unit, run.Skip);
  if constexpr (std::is_same_v<TSample, int32_t>) return TopBitsWork();
  return {};
}

// The channels' work for a pass on samples as read of type TSample, and the pass's record
// loop: the window's records, of r samples a channel, each channel's samples in an array of
// its own and already worked on. Each filter is set for the pass: in the peak search it
// gives unrounded values at the channel's gain, in the writing pass 16-bit samples at the
// channel's gain times the level's factor (as recorded: 1). Read ahead on threads of their
// own, or read and worked on on the calling thread when the run takes them; the same reader
// and the same work either way.
template <class TSample>
std::unique_ptr<TRecordPipeline> PassLoop(TRun& run, TRecordSource& reader, TPass pass,
                                          double factor, std::vector<TPeakSearch>* searches,
                                          std::vector<TResampledFrames>* frames) {
  constexpr bool wide = std::is_same_v<TSample, int32_t>;
  constexpr bool values = std::is_same_v<TSample, double>;
  std::vector<std::conditional_t<
      values, TRecordPipeline::TValueChannelWork,
      std::conditional_t<wide, TRecordPipeline::TWideChannelWork, TRecordPipeline::TChannelWork>>>
      works;
  for (size_t c = 0; c < run.Channels.size(); ++c) {
    TChannel& channel = run.Channels[c];
    THPFilter* filter = channel.Filter.get();
    // With a band the high-pass filter gives its unrounded values at the channel's gain, the
    // level's factor coming after the band.
    const bool band = run.Plan.Band.On();
    if (filter != nullptr) {
      filter->SetInputKind(values ? TSampleKind::skFloat64
                           : wide ? TSampleKind::skInt32
                                  : TSampleKind::skInt16);
      filter->SetOutputKind(pass == TPass::Writing && !band && !run.Plan.Resample
                                ? TSampleKind::skInt16
                                : TSampleKind::skFloat64);
      filter->SetSetting(kFilterGainSetting, channel.Gain * (band ? 1 : factor));
      filter->Reset();
    }
    if (channel.Band != nullptr) channel.Band->Reset();
    TWork<TSample> work = ChannelWork<TSample>(run, channel, pass, factor,
                                               searches != nullptr ? &(*searches)[c] : nullptr,
                                               frames != nullptr ? &(*frames)[c] : nullptr);
    if constexpr (wide || values) {
      works.push_back(std::move(work));
    } else if (work) {
      // A 16-bit recording's samples are worked on in place.
      works.push_back([work = std::move(work)](int16_t* samples, int32_t count, uint8_t* held) {
        work(samples, samples, count, held);
      });
    } else {
      works.emplace_back();
    }
  }
  const size_t channelCount = run.Channels.size();
  const int32_t r = run.Plan.SamplesPerRecord;
  const TRecordPipeline::TLayout layout{run.FirstRecord, run.Records, r,
                                        static_cast<int>(channelCount),
                                        run.Threads == TConversionThreads::Sequential};
  const int32_t batchRecords = TRecordPipeline::RecordsPerBatch(r);
  // A record read ahead was whole when it was read, but the file may have shrunk since:
  // the file's size is asked once a batch, and a record the file no longer holds then
  // fails with the error reading it now would raise.
  auto check = [&reader, batchRecords](int32_t q) { reader.CheckHeld(q, batchRecords); };
  auto read = [&reader, channelCount, derivation = run.Derivation.get()](
                  int32_t first, int32_t count, const std::array<TSample*, 2>& out) {
    if constexpr (values)
      derivation->Read(reader, first, count, std::span<TSample* const>(out.data(), channelCount));
    else
      reader.Read(first, count, std::span<TSample* const>(out.data(), channelCount));
  };
  return std::make_unique<TRecordPipeline>(layout, std::move(read), std::move(works), check);
}

// The record loop of a pass: the one place that asks the width of the samples as read
// (16-bit, or 32-bit for a 24-bit recording). `searches` holds one peak search per channel
// in the peak search, `frames` the channels' frames in a resampling run's writing pass.
std::unique_ptr<TRecordPipeline> MakeRecordLoop(TRun& run, TRecordSource& reader, TPass pass,
                                                double factor, std::vector<TPeakSearch>* searches,
                                                std::vector<TResampledFrames>* frames = nullptr) {
  if (run.Derivation != nullptr)
    return PassLoop<double>(run, reader, pass, factor, searches, frames);
  if (reader.Wide()) return PassLoop<int32_t>(run, reader, pass, factor, searches, frames);
  return PassLoop<int16_t>(run, reader, pass, factor, searches, frames);
}

// The progress bar's position after `done` records of pass `pass` (counted from 0): the
// passes share the bar, each its part.
int PassProgress(const TRun& run, int pass, int32_t done) {
  return ConversionProgress(int64_t{pass} * run.Records + done,
                            int64_t{run.Passes()} * run.Records);
}

// Takes the window's records one after the other through the pass's record loop and hands
// each to `take` (the record, its samples, the loop it came from). Lets the observer handle
// window messages before each record and asks it after each whether to cancel, then shows
// the pass's progress. False when the run was cancelled.
template <class TTake>
bool DriveRecords(TRun& run, std::unique_ptr<TRecordPipeline> loop, TPass pass, TTake&& take) {
  const int passIndex = pass == TPass::Writing ? run.Passes() - 1 : 0;
  for (int32_t n = 0; n < run.Records; ++n) {
    const int32_t q = run.FirstRecord + n;
    run.Observer.ProcessMessages();
    take(q, loop->Record(q), *loop);
    if (run.Observer.Cancelled()) {
      run.Cancelled = true;
      break;
    }
    run.Observer.Progress(PassProgress(run, passIndex, n + 1));
  }
  loop->Stop();
  return !run.Cancelled;
}

// ---- The passes ----------------------------------------------------------------------------

// The factor that puts the window's largest group sum (or resampled value) of either channel
// at the peak asked for (one for both channels; 1 for an all-zero window), from a first pass
// over the window that runs the same filters and sums (or resampling) at full precision and
// writes nothing. None when the
// run was cancelled in it.
std::optional<double> NormaliseFactor(TRun& run, TRecordSource& reader) {
  std::vector<TPeakSearch> searches(run.Channels.size());
  for (TPeakSearch& search : searches) {
    search.SubSample = run.Plan.SubSample;
    search.Countdown = run.Plan.SubSample;
    search.Left = run.Plan.SpanSamples;
    search.Gaps = TGapWalk(&run.Plan.SilentGaps);
    if (run.Plan.Resample)
      search.Resampler = std::make_unique<TResampler>(run.Plan.SubSample, run.Plan.SpanSamples);
  }
  std::unique_ptr<TRecordPipeline> loop =
      MakeRecordLoop(run, reader, TPass::PeakSearch, 1, &searches);
  if (!DriveRecords(run, std::move(loop), TPass::PeakSearch, [](auto&&...) {})) return std::nullopt;
  long double peak = 0;
  for (const TPeakSearch& search : searches) peak = std::max(peak, search.Peak);
  const long double target =
      32767.0L * std::pow(10.0L, static_cast<long double>(run.Plan.Level.PeakDbfs) / 20);
  return peak > 0 ? static_cast<double>(target / peak) : 1.0;
}

// The level's factor: 1 as recorded, the gain's, or the normalising one (none when the run
// was cancelled while finding it).
std::optional<double> LevelFactor(TRun& run, TRecordSource& reader) {
  switch (run.Plan.Level.Mode) {
    case TLevelMode::AsRecorded: break;
    case TLevelMode::Gain: return GainFactor(run.Plan.Level.GainDb);
    case TLevelMode::Normalise: return NormaliseFactor(run, reader);
  }
  return 1.0;
}

// The zero-phase band's first pass: the window's records through each channel's filters forward,
// then backward over what they kept. False when the run was cancelled in it.
bool ZeroPhasePass(TRun& run, TRecordSource& reader) {
  for (TChannel& channel : run.Channels)
    channel.ZeroPhase =
        std::make_unique<TZeroPhaseFilter>(run.BandSections, run.Plan.SpanSamples,
                                           TZeroPhaseFilter::kDefaultChunk,
                                           run.Threads == TConversionThreads::ReadAhead
                                               ? TZeroPhaseFilter::TChunks::OnAThread
                                               : TZeroPhaseFilter::TChunks::OnTheCaller);
  std::unique_ptr<TRecordPipeline> loop =
      MakeRecordLoop(run, reader, TPass::BandForward, 1, nullptr);
  if (!DriveRecords(run, std::move(loop), TPass::BandForward, [](auto&&...) {})) return false;
  if (run.Channels.size() == 2 && run.Threads == TConversionThreads::ReadAhead) {
    std::thread second([&run] { run.Channels[1].ZeroPhase->Finish(); });
    try {
      run.Channels[0].ZeroPhase->Finish();
    } catch (...) {
      second.join();
      throw;
    }
    second.join();
  } else {
    for (TChannel& channel : run.Channels) channel.ZeroPhase->Finish();
  }
  return true;
}

// The level's factor of a zero-phase run: 1 as recorded, the gain's, or the one that puts the
// largest group sum (or resampled value) of the filtered values (at the channel's gain) at the
// peak asked for.
double ZeroPhaseLevelFactor(const TRun& run) {
  switch (run.Plan.Level.Mode) {
    case TLevelMode::AsRecorded: return 1.0;
    case TLevelMode::Gain: return GainFactor(run.Plan.Level.GainDb);
    case TLevelMode::Normalise: break;
  }
  long double peak = 0;
  constexpr int64_t kBatch = 1 << 16;
  for (const TChannel& channel : run.Channels) {
    TPeakSearch search;
    search.SubSample = run.Plan.SubSample;
    search.Countdown = run.Plan.SubSample;
    search.Gaps = TGapWalk(&run.Plan.SilentGaps);
    if (run.Plan.Resample)
      search.Resampler = std::make_unique<TResampler>(run.Plan.SubSample, run.Plan.SpanSamples);
    std::vector<double> values(kBatch);
    const float* stored = channel.ZeroPhase->Values();
    for (int64_t first = 0; first < channel.ZeroPhase->Count(); first += kBatch) {
      const int64_t n = std::min(kBatch, channel.ZeroPhase->Count() - first);
      std::copy_n(stored + first, n, values.begin());
      SearchPeak(search, values.data(), static_cast<int32_t>(n));
    }
    peak = std::max(peak, search.Peak);
  }
  const long double target =
      32767.0L * std::pow(10.0L, static_cast<long double>(run.Plan.Level.PeakDbfs) / 20);
  return peak > 0 ? static_cast<double>(target / peak) : 1.0;
}

// Opens the WAV output (a caller's stream, the file named as given, or the name with
// ".wav") and sets up its header.
void OpenWave(TWave& wave, const TConversionRequest& request, const TConversionPlan& plan,
              uint16_t channelCount, TStream* output, std::vector<int16_t>* samples) {
  if (samples != nullptr)
    wave.OpenSamples(*samples);
  else if (output != nullptr)
    wave.OpenStream(*output);
  else if (request.WavFileNameAsGiven)
    wave.OpenFileAsNamed(plan.WavFileName);
  else
    wave.OpenFile(plan.WavFileName);
  wave.SetupHeader(plan.SampleRate, channelCount, channelCount * plan.Frames);
}

// Adds samples From..To - 1 of `record` to the sums, with the silence of each gap among them
// where `gaps` puts it.
void AddWithGaps(TFrameSums& sums, int32_t channelCount, const TRecordSamples& record,
                 TGapWalk& gaps) {
  gaps.Walk(
      record.To - record.From,
      [&](int64_t offset, int64_t n) {
        TRecordSamples piece = record;
        piece.From = record.From + static_cast<int32_t>(offset);
        piece.To = piece.From + static_cast<int32_t>(n);
        if (channelCount == 1)
          sums.Add<1>(piece);
        else
          sums.Add<2>(piece);
      },
      [&](int64_t silence) {
        if (channelCount == 1)
          sums.AddSilence<1>(silence);
        else
          sums.AddSilence<2>(silence);
      });
}

// A resampling run's writing pass: after each record, the frames of both channels whose
// moment (frame m's is the window's sample m x k) lies before the record's end, as far as
// the channels' work has made them; a complete run has them all when its last record is taken.
std::array<int64_t, 2> WriteResampled(TRun& run, TRecordSource& reader, double factor,
                                      TFrameSums& sums, TBlockWriter& writer) {
  const TConversionPlan& plan = run.Plan;
  const size_t channelCount = run.Channels.size();
  std::vector<TResampledFrames> frames(channelCount);
  const int64_t end = plan.FirstSample + plan.SpanSamples;
  int64_t written = 0;
  std::array<std::vector<int16_t>, 2> samples;
  std::array<std::vector<uint8_t>, 2> held;
  const auto take = [&](int32_t q, const TRecordPipeline::TChannelSamples&,
                        const TRecordPipeline&) {
    const int64_t through =
        std::min<int64_t>(end, int64_t{q + 1} * plan.SamplesPerRecord) - plan.FirstSample;
    int64_t count = std::min<int64_t>(plan.Frames, (through + plan.SubSample - 1) / plan.SubSample);
    count -= written;
    for (TResampledFrames& channel : frames) count = std::min(count, channel.Ready());
    if (count <= 0) return;
    TRecordSamples made;
    made.To = static_cast<int32_t>(count);
    for (size_t c = 0; c < channelCount; ++c) {
      frames[c].Take(count, samples[c], held[c]);
      made.Samples[c] = samples[c].data();
      made.Held[c] = held[c].data();
    }
    if (channelCount == 1)
      sums.AddMade<1>(made);
    else
      sums.AddMade<2>(made);
    written += count;
  };
  std::unique_ptr<TRecordPipeline> loop =
      MakeRecordLoop(run, reader, TPass::Writing, factor, nullptr, &frames);
  const bool complete = DriveRecords(run, std::move(loop), TPass::Writing, take);
  writer.WriteCompleted();
  if (complete) {
    if (written != plan.Frames) throw std::logic_error("the resampled frames fell short");
    sums.WriteTail();
  }
  return sums.Clipped();
}

// The writing pass: the window's records through the channels' work at the level's factor,
// summed in groups of k (or resampled) and written in blocks of a record's length. A
// complete run also writes the last, incomplete block; a cancelled one keeps the blocks
// completed so far. Returns the clipped samples per channel of the blocks written.
std::array<int64_t, 2> WriteRecords(TRun& run, TRecordSource& reader, double factor, TWave& wave) {
  const TConversionPlan& plan = run.Plan;
  const auto channelCount = static_cast<int32_t>(run.Channels.size());
  TBlockWriter writer(wave, channelCount * plan.SamplesPerRecord);
  TFrameSums sums(plan.SubSample, writer);
  if (plan.Resample) return WriteResampled(run, reader, factor, sums, writer);
  const int64_t end = plan.FirstSample + plan.SpanSamples;
  TGapWalk gaps(&plan.SilentGaps);
  const auto take = [&](int32_t q, const TRecordPipeline::TChannelSamples& samples,
                        const TRecordPipeline& loop) {
    // The record's samples in the window: all of them but in its first and its last record.
    const int64_t recordStart = int64_t{q} * plan.SamplesPerRecord;
    TRecordSamples record;
    record.From = static_cast<int32_t>(std::max<int64_t>(plan.FirstSample - recordStart, 0));
    record.To = static_cast<int32_t>(std::min<int64_t>(end - recordStart, plan.SamplesPerRecord));
    for (int32_t c = 0; c < channelCount; ++c) {
      record.Samples[static_cast<size_t>(c)] = samples[static_cast<size_t>(c)];
      record.Held[static_cast<size_t>(c)] = loop.Held(c);
    }
    AddWithGaps(sums, channelCount, record, gaps);
  };
  std::unique_ptr<TRecordPipeline> loop =
      MakeRecordLoop(run, reader, TPass::Writing, factor, nullptr);
  const bool complete = DriveRecords(run, std::move(loop), TPass::Writing, take);
  writer.WriteCompleted();
  if (complete) sums.WriteTail();
  return sums.Clipped();
}

// The writing pass of a zero-phase run: the values the backward pass left, a record's worth at a
// time, at the level's factor, rounded, held, summed in groups of k (or resampled, then rounded
// and held) and written as WriteRecords writes; the observer is asked as for records read.
// Returns the clipped samples per channel.
std::array<int64_t, 2> WriteStored(TRun& run, double factor, TWave& wave) {
  const TConversionPlan& plan = run.Plan;
  const auto channelCount = static_cast<int32_t>(run.Channels.size());
  const int32_t r = plan.SamplesPerRecord;
  TBlockWriter writer(wave, channelCount * r);
  TFrameSums sums(plan.SubSample, writer);
  const int64_t end = plan.FirstSample + plan.SpanSamples;
  std::array<std::vector<int16_t>, 2> samples;
  std::array<std::vector<uint8_t>, 2> held;
  for (int32_t c = 0; c < channelCount; ++c) {
    samples[static_cast<size_t>(c)].resize(static_cast<size_t>(r));
    held[static_cast<size_t>(c)].resize(static_cast<size_t>(r));
  }
  const bool limits = plan.FilterOn;
  // Subsampling without aliasing: each channel's values at the level's factor through a
  // resampler of its own, its output rounded and held into its frames.
  std::vector<std::unique_ptr<TResampler>> resamplers;
  std::vector<TResampledFrames> frames(plan.Resample ? static_cast<size_t>(channelCount) : 0);
  if (plan.Resample)
    for (int32_t c = 0; c < channelCount; ++c)
      resamplers.push_back(std::make_unique<TResampler>(plan.SubSample, plan.SpanSamples));
  std::vector<double> scaled;
  std::vector<double> resampled;
  int64_t written = 0;
  bool complete = true;
  TGapWalk gaps(&plan.SilentGaps);
  for (int32_t n = 0; n < run.Records; ++n) {
    const int32_t q = run.FirstRecord + n;
    run.Observer.ProcessMessages();
    const int64_t recordStart = int64_t{q} * r;
    TRecordSamples record;
    record.From = static_cast<int32_t>(std::max<int64_t>(plan.FirstSample - recordStart, 0));
    record.To = static_cast<int32_t>(std::min<int64_t>(end - recordStart, r));
    if (plan.Resample) {
      const int64_t offset = recordStart - plan.FirstSample;
      for (int32_t c = 0; c < channelCount; ++c) {
        const auto ci = static_cast<size_t>(c);
        const float* values = run.Channels[ci].ZeroPhase->Values();
        scaled.clear();
        for (int32_t j = record.From; j < record.To; ++j)
          scaled.push_back(static_cast<double>(values[offset + j]) * factor);
        resampled.clear();
        resamplers[ci]->Add(scaled.data(), static_cast<int64_t>(scaled.size()), resampled);
        frames[ci].Append(resampled);
      }
      int64_t count = plan.Frames - written;
      for (TResampledFrames& channel : frames) count = std::min(count, channel.Ready());
      if (count > 0) {
        TRecordSamples made;
        made.To = static_cast<int32_t>(count);
        for (int32_t c = 0; c < channelCount; ++c) {
          const auto ci = static_cast<size_t>(c);
          frames[ci].Take(count, samples[ci], held[ci]);
          made.Samples[ci] = samples[ci].data();
          made.Held[ci] = held[ci].data();
        }
        if (channelCount == 1)
          sums.AddMade<1>(made);
        else
          sums.AddMade<2>(made);
        written += count;
      }
    }
    for (int32_t c = 0; c < channelCount && !plan.Resample; ++c) {
      const auto ci = static_cast<size_t>(c);
      // The stretch's value of the record's sample j.
      const float* values = run.Channels[ci].ZeroPhase->Values();
      const int64_t offset = recordStart - plan.FirstSample;
      for (int32_t j = record.From; j < record.To; ++j)
        StoreBandValue(static_cast<double>(values[offset + j]) * factor, limits,
                       samples[ci][static_cast<size_t>(j)], held[ci][static_cast<size_t>(j)]);
      record.Samples[ci] = samples[ci].data();
      record.Held[ci] = held[ci].data();
    }
    if (!plan.Resample) AddWithGaps(sums, channelCount, record, gaps);
    if (run.Observer.Cancelled()) {
      run.Cancelled = true;
      complete = false;
      break;
    }
    run.Observer.Progress(PassProgress(run, run.Passes() - 1, n + 1));
  }
  writer.WriteCompleted();
  if (complete) {
    if (plan.Resample && written != plan.Frames)
      throw std::logic_error("the resampled frames fell short");
    sums.WriteTail();
  }
  return sums.Clipped();
}

// After an error the file keeps what was written, under a header that says so. When the
// writer cannot finish (its own write failed, as on a full disk), the header's sizes are
// set to the whole frames in the file directly; a file without a whole header is removed.
// The same holds for a caller's stream, emptied instead of removed.
void CloseAfterError(std::unique_ptr<TWave>& wave, const std::string& fileName, uint16_t channels,
                     TStream* output, std::vector<int16_t>* samples) {
  if (!wave->IsOpen()) return;  // the file was never made
  try {
    wave->Finish();
    return;
  } catch (...) {
    // The first error is the one to report.
  }
  wave.reset();  // closes the file
  if (samples != nullptr) return;  // samples have no header to mend
  try {
    if (output != nullptr) {
      if (!RepairWaveSizes(*output, channels)) output->SetSize(0);
    } else if (!RepairWaveSizes(fileName, channels)) {
      DeleteFile(fileName);
    }
  } catch (...) {
    // Nothing more can be done for the file; the first error is reported.
  }
}

}  // namespace

TConversionThreads DefaultConversionThreads() {
  return std::thread::hardware_concurrency() > 1 ? TConversionThreads::ReadAhead
                                                 : TConversionThreads::Sequential;
}

std::string_view ConversionResultText(TConversionResult result) {
  switch (result) {
    case TConversionResult::Cancelled: return "Conversion Canceled";
    case TConversionResult::Complete: return "Conversion complete";
    case TConversionResult::NotValid: break;
  }
  return "File is not Valid";
}

std::string ClippedSamplesText(std::span<const int64_t> perChannel) {
  if (std::all_of(perChannel.begin(), perChannel.end(), [](int64_t n) { return n == 0; }))
    return {};
  const auto samples = [](int64_t n) {
    return std::to_string(n) + (n == 1 ? " sample" : " samples");
  };
  if (perChannel.size() == 1) return samples(perChannel[0]) + " clipped";
  return samples(perChannel[0]) + " clipped left, " + std::to_string(perChannel[1]) + " right";
}

int ConversionProgress(int64_t done, int64_t total) {
  if (total <= 0) return kConversionProgressMax;
  const Extended fraction = static_cast<Extended>(done) / static_cast<Extended>(total);
  const Extended position = static_cast<Extended>(kConversionProgressMax) * fraction;
  return static_cast<int>(static_cast<double>(RoundHalfEven(position)));
}

namespace {

// The run, into the WAV file, `output`'s bytes or `samples`, its records read from `file` or
// from `records` when given.
TConversionResult Run(TEDFFile& file, const TConversionRequest& request,
                      IConversionObserver& observer, TConversionThreads threads, TStream* output,
                      std::vector<int16_t>* samples, const TRecordSourceMaker& records = {}) {
  // Gaps as silence need where the records lie: the recording's time-keeping annotations.
  std::optional<std::vector<TEDFRecordRun>> runs;
  if (request.Gaps == TGapMode::Silence && IsDiscontinuous(file))
    runs = ReadAnnotations(file).RecordRuns;
  const TConversionPlan plan = PlanConversion(file, request, runs ? &*runs : nullptr);
  RaiseFirstProblem(plan);
  SelectSignals(file, plan);
  TRun run = SetUpRun(file, plan, observer, threads);
  const auto channelCount = static_cast<uint16_t>(run.Channels.size());

  observer.Started(plan);
  auto wave = std::make_unique<TWave>();
  std::array<int64_t, 2> clipped{};
  try {
    std::vector<int> signals;
    if (run.Derivation != nullptr)
      signals = run.Derivation->Signals();
    else
      for (const TChannel& channel : run.Channels) signals.push_back(channel.Signal);
    const std::unique_ptr<TRecordSource> source =
        records ? records(file, std::move(signals))
                : std::make_unique<TRecordReader>(file, std::move(signals));
    TRecordSource& reader = *source;
    std::optional<double> factor;
    if (!run.ZeroPhase())
      factor = LevelFactor(run, reader);
    else if (ZeroPhasePass(run, reader))
      factor = ZeroPhaseLevelFactor(run);
    if (!factor) {
      // Cancelled before the writing began: no WAV file is made.
      if (output != nullptr) output->SetSize(0);
      if (samples != nullptr) samples->clear();
      observer.Finished(TConversionResult::Cancelled);
      return TConversionResult::Cancelled;
    }
    OpenWave(*wave, request, plan, channelCount, output, samples);
    clipped = run.ZeroPhase() ? WriteStored(run, *factor, *wave)
                              : WriteRecords(run, reader, *factor, *wave);
    wave->Finish();
    if ((request.Markers || request.LabelTrack) && samples == nullptr)
      observer.AnnotationsLeftOut(WriteEventMarks(file, plan, request.Markers, request.LabelTrack,
                                                  wave->FileName(), output,
                                                  wave->SamplesWritten() / channelCount));
  } catch (...) {
    CloseAfterError(wave, plan.WavFileName, channelCount, output, samples);
    observer.Finished(run.Cancelled ? TConversionResult::Cancelled : TConversionResult::NotValid);
    throw;
  }

  const TConversionResult result = run.Cancelled     ? TConversionResult::Cancelled
                                   : wave->IsValid() ? TConversionResult::Complete
                                                     : TConversionResult::NotValid;
  observer.Clipped(std::span<const int64_t>(clipped.data(), channelCount));
  observer.Finished(result);
  return result;
}

}  // namespace

TConversionResult RunConversion(TEDFFile& file, const TConversionRequest& request,
                                IConversionObserver& observer, TConversionThreads threads,
                                TStream* output) {
  return Run(file, request, observer, threads, output, nullptr);
}

TConversionResult RunConversion(TEDFFile& file, const TConversionRequest& request,
                                IConversionObserver& observer, TConversionThreads threads,
                                std::vector<int16_t>& samples) {
  return Run(file, request, observer, threads, nullptr, &samples);
}

TConversionResult RunConversion(TEDFFile& file, const TConversionRequest& request,
                                IConversionObserver& observer, TConversionThreads threads,
                                const TRecordSourceMaker& records) {
  return Run(file, request, observer, threads, nullptr, nullptr, records);
}

}  // namespace korvane
