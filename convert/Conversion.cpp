// The conversion run: chosen EDF or BDF signals, high-pass filtered and summed, into a 16-bit
// WAV file.
#include "Conversion.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <thread>
#include <type_traits>
#include <vector>

#include "EventMarks.h"
#include "RecordPipeline.h"
#include "RecordReader.h"
#include "SysUtils.h"
#include "uDataFile.h"
#include "uEDFFile.h"
#include "uFilter.h"
#include "uWav.h"
#include "udStr.h"

namespace korvane {

namespace {

// One output channel: its signal, gain and optional filter.
struct TChannel {
  int32_t Signal = 0;
  double Gain = 1.0;
  std::unique_ptr<THPFilter> Filter;
};

// The sum of k samples, held to the 16-bit range.
inline int16_t Saturate(int64_t sum) {
  if (sum > 32767) return 32767;
  if (sum < -32768) return -32768;
  return static_cast<int16_t>(sum);
}

// (65534 / (Digimax - Digimin)) x ((Physimax - Physimin) / 1000) in extended precision:
// the full 16-bit range of the signal maps to its physical range in mV. Without a valid
// calibration the gain is 1.
double ChannelGain(const TEDFSignalInfo& signal) {
  if (!signal.GainValid()) return 1.0;
  const int32_t digitalRange = static_cast<int32_t>(signal.Digimax()) - signal.Digimin();
  const Extended gain =
      (static_cast<Extended>(65534) / static_cast<Extended>(digitalRange)) *
      ((static_cast<Extended>(signal.Physimax()) - static_cast<Extended>(signal.Physimin())) /
       static_cast<Extended>(1000));
  return static_cast<double>(gain);
}

// A high-pass filter from samples of `input` kind (16-bit, or 32-bit for a 24-bit recording),
// set up and reset; raises ERangeError for settings it refuses. Its output is 16-bit as
// recorded, else unrounded (64-bit floats) for the level.
std::unique_ptr<THPFilter> MakeFilter(double sampleFrequency, double gain, double cutoff,
                                      TSampleKind input, TSampleKind output) {
  auto filter = std::make_unique<THPFilter>();
  filter->SetInputKind(input);
  filter->SetOutputKind(output);
  filter->SetSetting(kSampleFrequencySetting, sampleFrequency);
  filter->SetSetting(kFilterGainSetting, gain);
  filter->SetSetting(kCutoffSetting, cutoff);
  filter->Reset();
  return filter;
}

// 1 for a mono run, 2 for a stereo one.
int32_t OutputChannels(const TConversionPlan& plan) { return plan.Stereo ? 2 : 1; }

// Whether a written 16-bit sample sits at full scale, where the filter and the level hold
// what goes beyond it (the filter's 16-bit output stops at -32767..32767).
inline bool AtFullScale(int16_t v) { return v >= 32767 || v <= -32767; }

// A scaled sample rounded half to even (the default rounding mode) and held to the 16-bit
// range; a value that is not a number is 0.
inline int16_t ScaledSample(double value) {
  const double rounded = std::nearbyint(value);
  if (rounded >= 32767) return 32767;
  if (rounded <= -32768) return -32768;
  if (!(rounded == rounded)) return 0;
  return static_cast<int16_t>(rounded);
}

// The linear factor of a gain in dB.
double GainFactor(double gainDb) {
  return static_cast<double>(
      std::pow(static_cast<Extended>(10), static_cast<Extended>(gainDb) / 20));
}

// A channel's samples as the filter gives them (or as recorded without one), unrounded, from
// sample `skipped` of the `count` on, into `values` (the samples before `skipped` stay as they
// are). The filter must give 64-bit floats.
// A 24-bit recording's samples (32-bit) give, without the filter, their value divided by 256.
template <class TSample>
void ChannelValues(THPFilter* filter, const TSample* samples, int32_t skipped, int32_t count,
                   std::vector<double>& values) {
  if (values.size() < static_cast<size_t>(count)) values.resize(static_cast<size_t>(count));
  if (filter != nullptr) {
    filter->Filter(samples, values.data(), skipped, count - 1, skipped);
  } else if constexpr (std::is_same_v<TSample, int16_t>) {
    for (int32_t i = skipped; i < count; ++i) values[static_cast<size_t>(i)] = samples[i];
  } else {
    for (int32_t i = skipped; i < count; ++i)
      values[static_cast<size_t>(i)] = static_cast<double>(samples[i]) / 256;
  }
}

// A 24-bit sample's top 16 bits: the sample divided by 256, rounded half to even and held
// to the 16-bit range (only 8388607 lies above it).
inline int16_t TopSixteenBits(int32_t sample) {
  int32_t quotient = sample >> 8;  // rounded down
  const int32_t rest = sample & 0xFF;
  if (rest > 0x80 || (rest == 0x80 && (quotient & 1) != 0)) ++quotient;
  return static_cast<int16_t>(std::min(quotient, 32767));
}

// The channel's work as recorded: the filter (if on) in place, 16-bit in and out.
TRecordPipeline::TChannelWork AsRecordedWork(THPFilter* filter, int32_t skip) {
  if (filter == nullptr) return {};
  return [filter, skip](int16_t* samples, int32_t count) mutable {
    const int32_t skipped = std::min(skip, count);
    skip -= skipped;
    filter->Filter(samples, samples, skipped, count - 1, -1);
  };
}

// The channel's work at a gain: the unrounded filtered (or recorded) value of the samples as
// read times `factor`, rounded half to even and held to 16 bits. TSample is int16_t for a
// 16-bit recording (read and written in place), int32_t for a 24-bit one. `values` is the
// channel's own scratch.
template <class TSample>
auto ScaleWork(THPFilter* filter, int32_t skip, double factor, std::vector<double>* values) {
  return
      [filter, skip, factor, values](const TSample* read, int16_t* samples, int32_t count) mutable {
        const int32_t skipped = std::min(skip, count);
        skip -= skipped;
        ChannelValues(filter, read, skipped, count, *values);
        const double* v = values->data();
        for (int32_t i = skipped; i < count; ++i) samples[i] = ScaledSample(v[i] * factor);
      };
}

TRecordPipeline::TChannelWork ScaledWork(THPFilter* filter, int32_t skip, double factor,
                                         std::vector<double>* values) {
  return [scale = ScaleWork<int16_t>(filter, skip, factor, values)](
             int16_t* samples, int32_t count) mutable { scale(samples, samples, count); };
}

// A 24-bit recording's channel work as recorded: its samples as read (32-bit) into the
// 16-bit samples the group sums add: filtered when the channel has a filter, else their top
// 16 bits.
TRecordPipeline::TWideChannelWork WideAsRecordedWork(THPFilter* filter, int32_t skip) {
  if (filter == nullptr)
    return [](const int32_t* read, int16_t* samples, int32_t count) {
      std::transform(read, read + count, samples, TopSixteenBits);
    };
  return [filter, skip](const int32_t* read, int16_t* samples, int32_t count) mutable {
    const int32_t skipped = std::min(skip, count);
    skip -= skipped;
    filter->Filter(read, samples, skipped, count - 1, -1);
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
};

// Adds the unrounded values v[0..n) of a channel to its peak search.
void SearchPeak(TPeakSearch& search, const double* v, int32_t n) {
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

// The channel's work of the first pass: finds the peak, writes nothing of use. TSample is
// int16_t for the samples of a 16-bit recording, int32_t for those of a 24-bit one.
template <class TSample>
auto PeakWork(THPFilter* filter, int32_t skip, TPeakSearch* search) {
  return [filter, skip, search](const TSample* read, int32_t count) mutable {
    const int32_t skipped = std::min(skip, count);
    skip -= skipped;
    ChannelValues(filter, read, skipped, count, search->Values);
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(count - skipped, search->Left));
    search->Left -= n;
    SearchPeak(*search, search->Values.data() + skipped, n);
  };
}

// The work of one channel in either width: 16-bit samples worked on in place, or a 24-bit
// recording's 32-bit samples turned into 16-bit ones.
struct TChannelWorks {
  std::vector<TRecordPipeline::TChannelWork> Narrow;
  std::vector<TRecordPipeline::TWideChannelWork> Wide;
};

// Hands the output to the writer one block (a record's length of frames) at a time, and
// writes the completed blocks in batches of about a megabyte: the file holds the same
// bytes as with one write per block, at a fraction of the system calls.
class TBlockWriter {
public:
  TBlockWriter(TWave& wave, int32_t blockSamples)
      : m_Wave(wave),
        m_BlockSamples(blockSamples),
        m_BatchBlocks(std::max<int32_t>(1, kBatchSamples / std::max<int32_t>(blockSamples, 1))),
        m_Block(static_cast<size_t>(blockSamples)) {}

  int32_t BlockSamples() const { return m_BlockSamples; }
  // The block in hand, to be filled from index 0.
  TDynSmallIntArray& Block() { return m_Block; }

  // The block in hand is full: store it in the writer.
  void CompleteBlock() {
    Store(m_BlockSamples);
    if (++m_Pending == m_BatchBlocks) WriteCompleted();
  }
  // Writes the blocks completed and not yet written.
  void WriteCompleted() {
    if (m_Pending == 0) return;
    m_Wave.FlushBlock(m_Pending * m_BlockSamples);
    m_Pending = 0;
  }
  // Stores the first `count` samples of the block in hand: the last, incomplete block,
  // written by the writer's Finish.
  void WriteTail(int32_t count) { Store(count); }

private:
  static constexpr int32_t kBatchSamples = 1 << 19;

  void Store(int32_t count) {
    m_Wave.SetSamples(m_Base, std::span<const int16_t>(m_Block.data(), static_cast<size_t>(count)));
    m_Base += count;
  }

  TWave& m_Wave;
  int32_t m_BlockSamples;
  int32_t m_BatchBlocks;
  TDynSmallIntArray m_Block;
  int32_t m_Base = 0;     // writer index of the block in hand
  int32_t m_Pending = 0;  // blocks stored and not yet written
};

// Sums groups of k samples of each channel, which may span records, into one output frame
// each (channels interleaved, each sum held to 16 bits) and hands the frames to the writer.
// The channel count is a template argument: the mono and the stereo run share this loop,
// and the compiler unrolls the loop over the channels, so neither pays for the other.
class TFrameSums {
public:
  explicit TFrameSums(int32_t subSample) : m_SubSample(subSample), m_Countdown(subSample) {}

  // Samples of the block in hand that are filled.
  int32_t Stored() const { return m_Stored; }
  // Per channel: the frames made whose sum went beyond 16 bits or that hold a sample at
  // full scale (AtFullScale).
  const std::array<int64_t, 2>& Clipped() const { return m_Clipped; }
  // The same over the blocks completed, which are all a cancelled run writes.
  const std::array<int64_t, 2>& ClippedInCompletedBlocks() const { return m_ClippedCompleted; }

  // Adds the `count` samples of each of the first ChannelCount inputs.
  template <size_t ChannelCount>
  void Add(const std::array<const int16_t*, 2>& input, int32_t count, TBlockWriter& writer) {
    int16_t* out = writer.Block().data();
    const int32_t blockSamples = writer.BlockSamples();
    int32_t stored = m_Stored;
    if (m_SubSample == 1) {
      // Each sample is a frame of its own: copied in mono, interleaved in stereo.
      constexpr auto channels = static_cast<int32_t>(ChannelCount);
      for (int32_t j = 0; j < count;) {
        const int32_t n = std::min(count - j, (blockSamples - stored) / channels);
        for (size_t c = 0; c < ChannelCount; ++c) m_Clipped[c] += CountAtFullScale(input[c] + j, n);
        if constexpr (ChannelCount == 1) {
          std::copy_n(input[0] + j, n, out + stored);
          stored += n;
        } else {
          for (int32_t i = 0; i < n; ++i, stored += channels)
            for (size_t c = 0; c < ChannelCount; ++c)
              out[stored + static_cast<int32_t>(c)] = input[c][j + i];
        }
        j += n;
        if (stored == blockSamples) {
          writer.CompleteBlock();
          m_ClippedCompleted = m_Clipped;
          stored = 0;
        }
      }
      m_Stored = stored;
      return;
    }
    int32_t countdown = m_Countdown;
    std::array<int64_t, ChannelCount> sums;
    std::array<bool, ChannelCount> full;  // the open group holds a sample at full scale
    for (size_t c = 0; c < ChannelCount; ++c) {
      sums[c] = m_Sums[c];
      full[c] = m_Full[c];
    }
    for (int32_t j = 0; j < count; ++j) {
      for (size_t c = 0; c < ChannelCount; ++c) {
        sums[c] += input[c][j];
        full[c] = full[c] || AtFullScale(input[c][j]);
      }
      if (--countdown == 0) {
        for (size_t c = 0; c < ChannelCount; ++c) {
          m_Clipped[c] += (full[c] || sums[c] > 32767 || sums[c] < -32768) ? 1 : 0;
          out[stored++] = Saturate(sums[c]);
          sums[c] = 0;
          full[c] = false;
        }
        countdown = m_SubSample;
        if (stored == blockSamples) {
          writer.CompleteBlock();
          m_ClippedCompleted = m_Clipped;
          stored = 0;
        }
      }
    }
    for (size_t c = 0; c < ChannelCount; ++c) {
      m_Sums[c] = sums[c];
      m_Full[c] = full[c];
    }
    m_Countdown = countdown;
    m_Stored = stored;
  }

private:
  // The samples at full scale among `count`: a scan the compiler vectorises.
  static int64_t CountAtFullScale(const int16_t* samples, int32_t count) {
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i) n += AtFullScale(samples[i]) ? 1 : 0;
    return n;
  }

  int32_t m_SubSample;
  int32_t m_Countdown;              // samples still to add before the next frame
  int32_t m_Stored = 0;             // samples of the block in hand
  std::array<int64_t, 2> m_Sums{};  // the open group's sum per channel
  std::array<bool, 2> m_Full{};     // the open group holds a sample at full scale
  std::array<int64_t, 2> m_Clipped{};
  std::array<int64_t, 2> m_ClippedCompleted{};
};

// The record loop of a run: the records from `firstRecord` on, `records` of them, of r
// samples a channel, each channel's samples in an array of its own and already worked on
// by `works` (filtered, scaled; the work starts at sample `skip` of the first record, the
// samples before it stay as read, the run does not use them). A 24-bit recording's samples
// are read as 32-bit integers and each channel's wide work turns them into 16-bit ones.
// Read ahead on threads of their own, or read and worked on on the calling thread when the
// run takes them; the same reader and the same work either way.
std::unique_ptr<TRecordPipeline> MakeRecordLoop(TRecordReader& reader, TChannelWorks works,
                                                size_t channelCount, int32_t r, int32_t firstRecord,
                                                int32_t records, TConversionThreads threads) {
  const bool onCallingThread = threads == TConversionThreads::Sequential;
  const TRecordPipeline::TLayout layout{firstRecord, records, r, static_cast<int>(channelCount),
                                        onCallingThread};
  const int32_t batchRecords = TRecordPipeline::RecordsPerBatch(r);
  // A record read ahead was whole when it was read, but the file may have shrunk since:
  // the file's size is asked once a batch, and a record the file no longer holds then
  // fails with the error reading it now would raise.
  auto check = [&reader, batchRecords](int32_t q) { reader.CheckHeld(q, batchRecords); };
  if (reader.Wide()) {
    return std::make_unique<TRecordPipeline>(
        layout,
        [&reader, channelCount](int32_t first, int32_t count,
                                const TRecordPipeline::TWideChannelSamples& out) {
          reader.Read(first, count, std::span<int32_t* const>(out.data(), channelCount));
        },
        std::move(works.Wide), check);
  }
  return std::make_unique<TRecordPipeline>(
      layout,
      [&reader, channelCount](int32_t first, int32_t count,
                              const TRecordPipeline::TChannelSamples& out) {
        reader.Read(first, count, std::span<int16_t* const>(out.data(), channelCount));
      },
      std::move(works.Narrow), check);
}

// After an error the file keeps what was written, under a header that says so. When the
// writer cannot finish (its own write failed, as on a full disk), the header's sizes are
// set to the whole frames in the file directly; a file without a whole header is removed.
// The same holds for a caller's stream, emptied instead of removed.
void CloseAfterError(std::unique_ptr<TWave>& wave, const std::string& fileName, uint16_t channels,
                     TStream* output) {
  if (!wave->IsOpen()) return;  // the file was never made
  try {
    wave->Finish();
    return;
  } catch (...) {
    // The first error is the one to report.
  }
  wave.reset();  // closes the file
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

int ConversionProgress(int32_t done, int32_t total) {
  if (total <= 0) return kConversionProgressMax;
  const Extended fraction = static_cast<Extended>(done) / static_cast<Extended>(total);
  const Extended position = static_cast<Extended>(kConversionProgressMax) * fraction;
  return static_cast<int>(static_cast<double>(RoundHalfEven(position)));
}

TConversionResult RunConversion(TEDFFile& file, const TConversionRequest& request,
                                IConversionObserver& observer, TConversionThreads threads,
                                TStream* output) {
  const TConversionPlan plan = PlanConversion(file, request);
  RaiseFirstProblem(plan);

  // Select the wanted signals only, so that each record read loads just their samples.
  for (int32_t i = 0; i < file.SignalCount(); ++i) file.Signals(i).SetSelected(false);
  file.Signals(plan.Channel1).SetSelected(true);
  if (plan.Stereo) file.Signals(plan.Channel2).SetSelected(true);

  const TLevelMode mode = plan.Level.Mode;
  const int32_t r = plan.SamplesPerRecord;
  std::vector<TChannel> channels(static_cast<size_t>(OutputChannels(plan)));
  channels[0].Signal = plan.Channel1;
  if (plan.Stereo) channels[1].Signal = plan.Channel2;
  for (TChannel& channel : channels) {
    channel.Gain = ChannelGain(file.Signals(channel.Signal));
    if (plan.FilterOn)
      channel.Filter = MakeFilter(
          plan.SampleFrequency, channel.Gain, plan.Cutoff,
          file.FileType() == TDataFileType::BDF ? TSampleKind::skInt32 : TSampleKind::skInt16,
          mode == TLevelMode::AsRecorded ? TSampleKind::skInt16 : TSampleKind::skFloat64);
  }
  const auto channelCount = static_cast<uint16_t>(channels.size());

  // The records the window touches: samples `from` to `to` - 1 of each (all of them but
  // in the first and the last record of a window).
  const int64_t end = plan.FirstSample + plan.WindowSamples;
  const auto firstRecord = static_cast<int32_t>(plan.FirstSample / r);
  const auto records =
      plan.WindowSamples > 0 ? static_cast<int32_t>((end - 1) / r + 1 - firstRecord) : 0;
  const auto skip = static_cast<int32_t>(plan.FirstSample - int64_t{firstRecord} * r);
  // A normalised run goes over the window twice: the bar's first half for the search of the
  // peak, its second for the writing.
  const int passes = mode == TLevelMode::Normalise ? 2 : 1;
  const auto progress = [passes, records](int pass, int32_t done) {
    if (passes == 1) return ConversionProgress(done, records);
    if (records <= 0) return kConversionProgressMax;
    const Extended position = static_cast<Extended>(kConversionProgressMax / 2) *
                              (static_cast<Extended>(pass) +
                               static_cast<Extended>(done) / static_cast<Extended>(records));
    return static_cast<int>(static_cast<double>(RoundHalfEven(position)));
  };

  observer.Started(plan);
  bool cancelled = false;
  auto wave = std::make_unique<TWave>();
  std::optional<TFrameSums> sums;
  try {
    std::vector<int> signals;
    for (const TChannel& channel : channels) signals.push_back(channel.Signal);
    TRecordReader reader(file, std::move(signals));

    // The level's factor: the gain's, or the one that puts the window's largest group sum
    // at the peak asked for (one for both channels; an all-zero window stays zero).
    double factor = 1;
    if (mode == TLevelMode::Gain) factor = GainFactor(plan.Level.GainDb);
    if (mode == TLevelMode::Normalise) {
      std::vector<TPeakSearch> searches(channels.size());
      TChannelWorks works;
      for (size_t c = 0; c < channels.size(); ++c) {
        searches[c].SubSample = plan.SubSample;
        searches[c].Countdown = plan.SubSample;
        searches[c].Left = plan.WindowSamples;
        THPFilter* filter = channels[c].Filter.get();
        // The first pass changes nothing of the samples read.
        if (reader.Wide()) {
          works.Wide.push_back(
              [search = PeakWork<int32_t>(filter, skip, &searches[c])](
                  const int32_t* read, int16_t*, int32_t count) mutable { search(read, count); });
        } else {
          works.Narrow.push_back(
              [search = PeakWork<int16_t>(filter, skip, &searches[c])](
                  int16_t* samples, int32_t count) mutable { search(samples, count); });
        }
      }
      const std::unique_ptr<TRecordPipeline> loop = MakeRecordLoop(
          reader, std::move(works), channels.size(), r, firstRecord, records, threads);
      for (int32_t n = 0; n < records; ++n) {
        observer.ProcessMessages();
        (void)loop->Record(firstRecord + n);
        if (observer.Cancelled()) {
          cancelled = true;
          break;
        }
        observer.Progress(progress(0, n + 1));
      }
      loop->Stop();
      if (cancelled) {
        // Cancelled before the writing began: no WAV file is made.
        if (output != nullptr) output->SetSize(0);
        observer.Finished(TConversionResult::Cancelled);
        return TConversionResult::Cancelled;
      }
      long double peak = 0;
      for (const TPeakSearch& search : searches) peak = std::max(peak, search.Peak);
      const long double target =
          32767.0L * std::pow(10.0L, static_cast<long double>(plan.Level.PeakDbfs) / 20);
      if (peak > 0) factor = static_cast<double>(target / peak);
      for (TChannel& channel : channels)
        if (channel.Filter) channel.Filter->Reset();
    }

    if (output != nullptr)
      wave->OpenStream(*output);
    else if (request.WavFileNameAsGiven)
      wave->OpenFileAsNamed(plan.WavFileName);
    else
      wave->OpenFile(plan.WavFileName);
    wave->SetupHeader(plan.SampleRate, channelCount, channelCount * plan.Frames);
    TBlockWriter writer(*wave, channelCount * r);
    sums.emplace(plan.SubSample);

    std::vector<std::vector<double>> scratch(channels.size());
    TChannelWorks works;
    for (size_t c = 0; c < channels.size(); ++c) {
      THPFilter* filter = channels[c].Filter.get();
      if (reader.Wide())
        works.Wide.push_back(mode == TLevelMode::AsRecorded
                                 ? WideAsRecordedWork(filter, skip)
                                 : ScaleWork<int32_t>(filter, skip, factor, &scratch[c]));
      else
        works.Narrow.push_back(mode == TLevelMode::AsRecorded
                                   ? AsRecordedWork(filter, skip)
                                   : ScaledWork(filter, skip, factor, &scratch[c]));
    }
    const std::unique_ptr<TRecordPipeline> loop =
        MakeRecordLoop(reader, std::move(works), channels.size(), r, firstRecord, records, threads);
    for (int32_t n = 0; n < records; ++n) {
      const int32_t q = firstRecord + n;
      const int64_t recordStart = static_cast<int64_t>(q) * r;
      const auto from = static_cast<int32_t>(std::max<int64_t>(plan.FirstSample - recordStart, 0));
      const auto to = static_cast<int32_t>(std::min<int64_t>(end - recordStart, r));
      const int32_t count = to - from;
      observer.ProcessMessages();
      const TRecordPipeline::TChannelSamples record = loop->Record(q);
      // Samples `from` on of each channel, filtered when the filter is on.
      std::array<const int16_t*, 2> input{};
      for (size_t c = 0; c < channels.size(); ++c) input[c] = record[c] + from;

      if (channelCount == 1) {
        sums->Add<1>(input, count, writer);
      } else {
        sums->Add<2>(input, count, writer);
      }

      if (observer.Cancelled()) {
        cancelled = true;
        break;
      }
      observer.Progress(progress(passes - 1, n + 1));
    }

    loop->Stop();
    // A complete run also writes the last, incomplete block; a cancelled one keeps the
    // blocks completed so far, and Finish makes the header say so.
    writer.WriteCompleted();
    if (!cancelled) writer.WriteTail(sums->Stored());
    wave->Finish();
    if (request.Markers || request.LabelTrack)
      observer.AnnotationsLeftOut(WriteEventMarks(file, plan, request.Markers, request.LabelTrack,
                                                  wave->FileName(), output,
                                                  wave->SamplesWritten() / channelCount));
  } catch (...) {
    CloseAfterError(wave, plan.WavFileName, channelCount, output);
    observer.Finished(cancelled ? TConversionResult::Cancelled : TConversionResult::NotValid);
    throw;
  }

  const TConversionResult result = cancelled         ? TConversionResult::Cancelled
                                   : wave->IsValid() ? TConversionResult::Complete
                                                     : TConversionResult::NotValid;
  // A cancelled run drops the block in hand, and the frames of it clipped with it.
  const std::array<int64_t, 2>& clipped =
      cancelled ? sums->ClippedInCompletedBlocks() : sums->Clipped();
  observer.Clipped(std::span<const int64_t>(clipped.data(), channelCount));
  observer.Finished(result);
  return result;
}

}  // namespace korvane
