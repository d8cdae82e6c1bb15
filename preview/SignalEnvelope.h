// The envelope of a signal: the lowest and highest sample of every stretch, at a few zoom
// levels, read once from the recording so that a waveform can be drawn at any zoom without
// going back to the file.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace korvane {

class TEDFFile;
struct TDerivedChannel;

// Samples a batch of the envelope's read holds, over all the signals read.
inline constexpr int64_t kEnvelopeBatchSamples = int64_t{1} << 16;

// The lowest and the highest digital sample of a stretch of samples, as the file holds them
// (16-bit in an EDF file, 24-bit in a BDF file; the drawing scales them to their own range),
// or for a derived channel its lowest and highest value in the steps of its sound.
struct TEnvelopePoint {
  int32_t Min = 0;
  int32_t Max = 0;

  bool operator==(const TEnvelopePoint&) const = default;
};

// One zoom level: bucket i holds samples i x BucketSamples up to (i + 1) x BucketSamples - 1
// (the last bucket may hold fewer).
struct TEnvelopeLevel {
  int64_t BucketSamples = 1;
  std::vector<TEnvelopePoint> Buckets;
};

// The envelope of one signal over all its samples, counted from the first sample of the
// first data record on (record q's samples start at q x SamplesPerRecord; where the record
// lies in time is the annotations' business).
struct TSignalEnvelope {
  int Signal = 0;                // zero-based signal number
  int32_t SamplesPerRecord = 0;  // of this signal
  int64_t SampleCount = 0;       // over all data records
  // Finest first; each level's buckets hold Factor times the samples of the one before, the
  // coarsest has at most a few hundred buckets. Empty when the signal has no samples.
  std::vector<TEnvelopeLevel> Levels;

  // The lowest and highest sample of samples first..last - 1 (clamped to the signal). Exact
  // when the finest buckets hold one sample each or the stretch begins and ends on their
  // edges; otherwise it also takes in the rest of the finest buckets at both ends, so a peak
  // is never missed. {0, 0} for an empty stretch. Work: a few buckets per level.
  TEnvelopePoint Range(int64_t first, int64_t last) const;
};

// Takes the samples the envelope's read hands over, for a second use of the same read (the
// spectral array). Called on the reading thread, batch after batch in record order; a span
// lives only for the call.
class ISignalSamples {
public:
  virtual ~ISignalSamples() = default;
  // Samples first.. of the index-th signal asked for (signalNumbers' order), record after record.
  virtual void Samples(std::size_t index, int64_t first, std::span<const int16_t> samples) = 0;
  virtual void Samples(std::size_t index, int64_t first, std::span<const int32_t> samples) = 0;
};

// How an envelope is made.
struct TEnvelopeOptions {
  // The finest level holds at most this many buckets (8 bytes each): memory stays bounded
  // whatever the length of the recording. Buckets hold one sample each while that fits.
  int64_t MaxBuckets = int64_t{1} << 21;
  // Each level's buckets hold this many buckets of the level below (at least 2).
  int Factor = 4;
  // Levels are added until one holds at most this many buckets.
  int64_t CoarsestBuckets = 512;
  // Polled once per data record; when it becomes true the work stops.
  const std::atomic<bool>* Cancel = nullptr;
  // Told the data records done and the total after each thousandth of them.
  std::function<void(int32_t done, int32_t total)> Progress;
  // Also handed every batch of samples read, when set.
  ISignalSamples* Samples = nullptr;
};

struct TEnvelopeResult {
  bool Cancelled = false;
  std::vector<TSignalEnvelope> Envelopes;  // one per signal asked for, in that order
};

// Reads the open, valid recording `file` once, record after record, loading only
// `signalNumbers` (the selection is put back afterwards), and makes the envelope of each of them.
// The records are read a batch at a time through the conversion run's reader (TRecordReader),
// whole records a span at a time where that is worth it.
// Plain work on the caller's thread, which must have the engine to itself meanwhile. A
// cancelled run returns no envelopes. Raises EDataFileHeaderInvalid when the file is not
// open and valid, the engine's range error for a signal number outside the signals, and what
// the engine raises for a file it cannot read.
TEnvelopeResult ComputeEnvelopes(TEDFFile& file, const std::vector<int>& signalNumbers,
                                 const TEnvelopeOptions& options = {});

// The envelope of a derived channel of the open, valid recording `file`, known as signal
// `signal`: its values as ReadDerivedStretch reads them, at kDerivedStepsPerUnit steps per
// physical unit (the scale of its sound), each batch's physical values also handed to
// `values` (the number of the first, the values) when set. Polls options.Cancel once a batch;
// tells options.Progress the records done. A cancelled run returns no envelope. Raises what
// the engine raises.
TEnvelopeResult ComputeDerivedEnvelope(
    TEDFFile& file, int signal, const TDerivedChannel& channel, const TEnvelopeOptions& options,
    const std::function<void(int64_t first, std::span<const double> values)>& values = {});

}  // namespace korvane
