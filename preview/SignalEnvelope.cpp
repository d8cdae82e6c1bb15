// The envelope of a signal: the lowest and highest sample of every stretch, at a few zoom
// levels, read once from the recording.
#include "SignalEnvelope.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>

#include "ConversionRequest.h"
#include "PowerSpectrum.h"
#include "RecordReader.h"
#include "RecordingFacts.h"
#include "uEDF.h"

namespace korvane {

namespace {

// Combines two points into one covering both ranges, used to merge buckets.
TEnvelopePoint Widen(TEnvelopePoint a, TEnvelopePoint b) {
  return {std::min(a.Min, b.Min), std::max(a.Max, b.Max)};
}

// Gathers one signal's samples, record after record, into the buckets of the finest level.
class TEnvelopeBuckets {
public:
  // The finest bucket is the smallest power of two that keeps the bucket count within MaxBuckets.
  // Example: 10,000,000 samples with 2,097,152 allowed needs bucket 8 (1,250,000 buckets), since 4
  // would give 2,500,000. A Factor below 2 is raised to 2.
  TEnvelopeBuckets(int signal, int32_t samplesPerRecord, int32_t records,
                   const TEnvelopeOptions& options)
      : m_Factor(std::max(options.Factor, 2)), m_CoarsestBuckets(options.CoarsestBuckets) {
    m_Envelope.Signal = signal;
    m_Envelope.SamplesPerRecord = samplesPerRecord;
    m_Envelope.SampleCount = int64_t{samplesPerRecord} * records;
    const int64_t maxBuckets = std::max<int64_t>(options.MaxBuckets, 1);
    int64_t bucket = 1;
    while ((m_Envelope.SampleCount + bucket - 1) / bucket > maxBuckets) bucket *= 2;
    m_Finest.BucketSamples = bucket;
    m_Finest.Buckets.reserve(
        static_cast<std::size_t>((m_Envelope.SampleCount + bucket - 1) / bucket));
  }

  // Calls may hand over any count of samples. A bucket left partly filled is carried in m_Current
  // and m_Filled into the next call, and the first sample of a fresh bucket seeds low and high.
  // With count 0 the loop never runs, so samples[0] is not read.
  template <typename TSample>
  void Add(const TSample* samples, int32_t count) {
    const int64_t bucket = m_Finest.BucketSamples;
    while (count > 0) {
      const auto take = static_cast<int32_t>(std::min<int64_t>(bucket - m_Filled, count));
      // Casting m_Current back to TSample is exact, because it was built from TSample values of
      // the same Add calls.
      TSample low = m_Filled > 0 ? static_cast<TSample>(m_Current.Min) : samples[0];
      TSample high = m_Filled > 0 ? static_cast<TSample>(m_Current.Max) : samples[0];
      for (int32_t j = 0; j < take; ++j) {
        low = std::min(low, samples[j]);
        high = std::max(high, samples[j]);
      }
      const TEnvelopePoint point{low, high};
      samples += take;
      count -= take;
      m_Filled += take;
      if (m_Filled == bucket) {
        m_Finest.Buckets.push_back(point);
        m_Filled = 0;
      } else {
        m_Current = point;
      }
    }
  }

  // The envelope with the last, partly filled bucket and the coarser levels.
  TSignalEnvelope Finish() {
    // Each coarser level merges Factor buckets, the last possibly fewer, until a level holds at
    // most CoarsestBuckets or only one. Example: 1,250,000 buckets at factor 4 and limit 512 give
    // 312,500, 78,125, 19,532, 4,883, 1,221 and then 306, where it stops.
    if (m_Filled > 0) m_Finest.Buckets.push_back(m_Current);
    if (m_Finest.Buckets.empty()) return std::move(m_Envelope);
    m_Envelope.Levels.push_back(std::move(m_Finest));
    while (static_cast<int64_t>(m_Envelope.Levels.back().Buckets.size()) > m_CoarsestBuckets &&
           m_Envelope.Levels.back().Buckets.size() > 1) {
      // `fine` is used only before the push_back below, which may reallocate Levels and leave the
      // reference dangling.
      const TEnvelopeLevel& fine = m_Envelope.Levels.back();
      TEnvelopeLevel coarse;
      coarse.BucketSamples = fine.BucketSamples * m_Factor;
      const std::size_t factor = static_cast<std::size_t>(m_Factor);
      coarse.Buckets.reserve((fine.Buckets.size() + factor - 1) / factor);
      for (std::size_t i = 0; i < fine.Buckets.size(); i += factor) {
        TEnvelopePoint point = fine.Buckets[i];
        for (std::size_t k = i + 1; k < std::min(i + factor, fine.Buckets.size()); ++k)
          point = Widen(point, fine.Buckets[k]);
        coarse.Buckets.push_back(point);
      }
      m_Envelope.Levels.push_back(std::move(coarse));
    }
    return std::move(m_Envelope);
  }

private:
  int m_Factor;
  int64_t m_CoarsestBuckets;
  TSignalEnvelope m_Envelope;
  TEnvelopeLevel m_Finest;
  TEnvelopePoint m_Current;
  int64_t m_Filled = 0;
};

// Reads the records a batch at a time into the buckets; stops (Cancelled) when asked to.
template <typename TSample>
void ReadEnvelopes(TRecordReader& reader, std::vector<TEnvelopeBuckets>& buckets, int32_t records,
                   int32_t batchRecords, const TEnvelopeOptions& options, TEnvelopeResult& result) {
  // Each signal gets one buffer sized for a whole batch of its records, and `out` hands the reader
  // their data pointers.
  std::vector<std::vector<TSample>> batch(buckets.size());
  std::vector<TSample*> out(buckets.size());
  for (std::size_t k = 0; k < buckets.size(); ++k) {
    batch[k].resize(static_cast<std::size_t>(batchRecords) *
                    static_cast<std::size_t>(reader.SamplesPerRecord(k)));
    out[k] = batch[k].data();
  }
  for (int32_t q = 0; q < records; ++q) {
    // Checked before every record. A cancelled read leaves the buckets partly filled, and the
    // caller then returns without calling Finish.
    if (options.Cancel && options.Cancel->load(std::memory_order_relaxed)) {
      result.Cancelled = true;
      return;
    }
    // A batch is read only when q reaches a multiple of batchRecords, and the last batch holds
    // whatever records remain. Each record in between is taken from that buffer at offset inBatch
    // × n.
    const int32_t inBatch = q % batchRecords;
    if (inBatch == 0) {
      const int32_t count = std::min(batchRecords, records - q);
      reader.Read(q, count, std::span<TSample* const>(out));
      if (options.Samples)
        for (std::size_t k = 0; k < buckets.size(); ++k) {
          const int64_t n = reader.SamplesPerRecord(k);
          options.Samples->Samples(
              k, q * n, std::span<const TSample>(out[k], static_cast<std::size_t>(count * n)));
        }
    }
    for (std::size_t k = 0; k < buckets.size(); ++k) {
      const int32_t n = reader.SamplesPerRecord(k);
      buckets[k].Add(out[k] + static_cast<std::size_t>(inBatch) * static_cast<std::size_t>(n), n);
    }
    // Fires when the thousandths done change, or at the last record. With 5,000 records it fires
    // every 5th record; with 200 records it fires on every record.
    if (options.Progress &&
        (int64_t{q + 1} * 1000 / records != int64_t{q} * 1000 / records || q + 1 == records))
      options.Progress(q + 1, records);
  }
}

}  // namespace

TEnvelopePoint TSignalEnvelope::Range(int64_t first, int64_t last) const {
  first = std::max<int64_t>(first, 0);
  last = std::min(last, SampleCount);
  if (Levels.empty() || first >= last) return {};
  const int64_t finest = Levels.front().BucketSamples;
  // Buckets lo..hi - 1 of the current level; a run of buckets that starts and ends on the
  // edges of the next level's buckets is taken from that level.
  int64_t lo = first / finest;
  int64_t hi = (last + finest - 1) / finest;
  std::optional<TEnvelopePoint> result;
  const auto take = [&result](TEnvelopePoint p) { result = result ? Widen(*result, p) : p; };
  for (std::size_t level = 0; lo < hi; ++level) {
    const std::vector<TEnvelopePoint>& buckets = Levels[level].Buckets;
    if (level + 1 == Levels.size()) {
      for (int64_t i = lo; i < hi; ++i) take(buckets[static_cast<std::size_t>(i)]);
      break;
    }
    const int64_t factor = Levels[level + 1].BucketSamples / Levels[level].BucketSamples;
    while (lo < hi && lo % factor != 0) take(buckets[static_cast<std::size_t>(lo++)]);
    while (lo < hi && hi % factor != 0 && hi != static_cast<int64_t>(buckets.size()))
      take(buckets[static_cast<std::size_t>(--hi)]);
    if (lo >= hi) break;
    lo /= factor;
    hi = (hi + factor - 1) / factor;
  }
  // `result` is set here: first < last leaves lo < hi, and the loop takes at least one bucket
  // before it ends.
  return *result;
}

TEnvelopeResult ComputeEnvelopes(TEDFFile& file, const std::vector<int>& signalNumbers,
                                 const TEnvelopeOptions& options) {
  if (!file.Active() || !file.Valid() || !file.FileInfo()) throw EDataFileHeaderInvalid();
  // The selection lasts for this scope, so it is put back on return and when an exception is
  // thrown.
  const TScopedSelection selection(file, signalNumbers);
  const int32_t records = file.FileInfo()->NrDataRecords();
  std::vector<TEnvelopeBuckets> buckets;
  buckets.reserve(signalNumbers.size());
  for (const int s : signalNumbers)
    buckets.emplace_back(s, file.Signals(s).NrSamples(), records, options);

  // The records are read a batch of about kEnvelopeBatchSamples samples at a time, through the
  // reader the conversion run uses: whole records a span at a time where that is worth it.
  TRecordReader reader(file, signalNumbers, TRecordReader::kSkipBytesWithTheWork);
  int64_t recordSamples = 0;
  for (std::size_t k = 0; k < signalNumbers.size(); ++k)
    recordSamples += reader.SamplesPerRecord(k);
  // Example: 65,536 batch samples over signals of 256 and 128 samples per record give 170 records
  // a batch. A record larger than the batch is still read one at a time.
  const auto batchRecords = static_cast<int32_t>(
      std::max<int64_t>(1, kEnvelopeBatchSamples / std::max<int64_t>(recordSamples, 1)));
  // A 24-bit recording's samples are read as 32-bit integers, an EDF file's as 16-bit ones.
  TEnvelopeResult result;
  if (reader.Wide())
    ReadEnvelopes<int32_t>(reader, buckets, records, batchRecords, options, result);
  else
    ReadEnvelopes<int16_t>(reader, buckets, records, batchRecords, options, result);
  // A cancelled run returns before Finish, so it carries no envelopes.
  if (result.Cancelled) return result;
  for (TEnvelopeBuckets& b : buckets) result.Envelopes.push_back(b.Finish());
  return result;
}

TEnvelopeResult ComputeDerivedEnvelope(
    TEDFFile& file, int signal, const TDerivedChannel& channel, const TEnvelopeOptions& options,
    const std::function<void(int64_t first, std::span<const double> values)>& values) {
  if (!file.Active() || !file.Valid() || !file.FileInfo()) throw EDataFileHeaderInvalid();
  const int32_t records = file.FileInfo()->NrDataRecords();
  const int32_t perRecord = file.Signals(channel.Signal).NrSamples();
  TEnvelopeBuckets buckets(signal, perRecord, records, options);
  const int64_t total = SampleCount(file, channel.Signal);
  // The largest step a 32-bit envelope point holds: a value beyond it is drawn at it.
  constexpr double kLargest = 2147483647.0;
  std::vector<int32_t> steps;
  int64_t next = 0;
  int32_t recordsDone = 0;
  const bool read = ReadDerivedStretch(
      file, channel, {0, total}, options.Cancel, [&](std::span<const double> batch) {
        if (values) values(next, batch);
        steps.resize(batch.size());
        for (std::size_t i = 0; i < batch.size(); ++i)
          steps[i] = static_cast<int32_t>(
              std::clamp(std::round(batch[i] * kDerivedStepsPerUnit), -kLargest, kLargest));
        buckets.Add(steps.data(), static_cast<int32_t>(steps.size()));
        next += static_cast<int64_t>(batch.size());
        // With no samples per record, every record is counted as done.
        const auto done = static_cast<int32_t>(perRecord > 0 ? next / perRecord : records);
        if (options.Progress && done != recordsDone) options.Progress(done, records);
        recordsDone = done;
      });
  TEnvelopeResult result;
  // ReadDerivedStretch's false is taken as a cancelled read, so no envelope is made.
  result.Cancelled = !read;
  if (read) result.Envelopes.push_back(buckets.Finish());
  return result;
}

}  // namespace korvane
