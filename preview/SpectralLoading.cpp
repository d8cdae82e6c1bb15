// Making and keeping the spectral arrays the preview shows, off the window's thread.
#include "SpectralLoading.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "RecordingFacts.h"
#include "uEDF.h"

namespace korvane {

namespace {

// Sample batches waiting for the FFT thread: enough to ride out a slow FFT or a slow read, few enough
// to stay small (a sample batch is at most a record batch of one signal, 256 KiB).
constexpr std::size_t kQueuedSampleBatches = 8;
// Column batches the FFT threads share: the overlap of two column batches' segments (half a
// segment each side) costs about one column batch in a hundred at the longest segment of a day's view.
constexpr int kColumnBatches = 64;

}  // namespace

// An FFT thread with its queue of sample batches: the samples of one column batch's stretch, in order.
class TSpectralPass::TWorker {
public:
  struct TSampleBatch {
    std::size_t ColumnBatch = 0;
    int64_t First = 0;
    std::vector<int32_t> Samples;
  };

  explicit TWorker(TSpectralPass& pass) : m_Pass(pass), m_Thread([this] { Work(); }) {}
  ~TWorker() { End(); }

  // Queues a copy of `samples` (samples first.. of the column batch's signal); waits while the queue
  // is full. Does nothing once the work failed.
  template <typename TSample>
  void Push(std::size_t columnBatch, int64_t first, std::span<const TSample> samples) {
    std::unique_lock lock(m_Mutex);
    m_Changed.wait(lock, [this] { return m_Queue.size() < kQueuedSampleBatches || m_Error; });
    if (m_Error) return;
    TSampleBatch batch{columnBatch, first, {}};
    if (!m_Spare.empty()) {
      batch.Samples = std::move(m_Spare.back());
      m_Spare.pop_back();
    }
    lock.unlock();
    // Every buffer holds a whole record batch, so that the spare ones always fit the next sample batch (a
    // buffer grown anew costs a page fault a page).
    batch.Samples.reserve(
        std::max(samples.size(), static_cast<std::size_t>(kEnvelopeBatchSamples)));
    batch.Samples.assign(samples.begin(), samples.end());
    lock.lock();
    m_Queue.push_back(std::move(batch));
    m_Changed.notify_all();
  }

  // Lets the thread finish the queue and end; the error it met, if any.
  std::exception_ptr End() {
    if (m_Thread.joinable()) {
      {
        const std::lock_guard lock(m_Mutex);
        m_Ended = true;
        m_Changed.notify_all();
      }
      m_Thread.join();
    }
    return m_Error;
  }

private:
  void Work() {
    for (;;) {
      TSampleBatch batch;
      {
        std::unique_lock lock(m_Mutex);
        m_Changed.wait(lock, [this] { return !m_Queue.empty() || m_Ended; });
        if (m_Queue.empty()) return;
        batch = std::move(m_Queue.front());
        m_Queue.pop_front();
        m_Changed.notify_all();
      }
      if (!m_Pass.m_Cancel.load(std::memory_order_relaxed)) {  // else drained unseen
        try {
          m_Pass.m_ColumnBatches[batch.ColumnBatch]->Add(batch.First,
                                                         std::span<const int32_t>(batch.Samples));
        } catch (...) {
          const std::lock_guard lock(m_Mutex);
          m_Error = std::current_exception();
          m_Queue.clear();
          m_Changed.notify_all();
          return;
        }
      }
      const std::lock_guard lock(m_Mutex);
      m_Spare.push_back(std::move(batch.Samples));
    }
  }

  TSpectralPass& m_Pass;
  std::mutex m_Mutex;
  std::condition_variable m_Changed;
  std::deque<TSampleBatch> m_Queue;
  std::vector<std::vector<int32_t>> m_Spare;  // buffers of sample batches done, to use again
  bool m_Ended = false;                       // no more sample batches will come
  std::exception_ptr m_Error;
  std::thread m_Thread;  // last: starts once the rest is made
};

TSpectralPass::TSpectralPass(const TEDFFile& file, const std::vector<int>& readSignals,
                             const std::vector<int>& spectra, const TRecordClock& timeline,
                             int columns, const std::atomic<bool>& cancel, int threads)
    : m_Cancel(cancel), m_Spectra(spectra.size()), m_ColumnBatchesOf(readSignals.size()) {
  columns = std::clamp(columns, 0, kMaxSpectralColumns);
  // Column batches taken by the threads in turn, so that every thread has work while the
  // read goes on (halves would leave the second thread idle through the first half).
  const int columnBatches = threads > 0 ? std::clamp(columns, 1, kColumnBatches) : 1;
  for (const int signal : spectra) {
    const auto read = std::find(readSignals.begin(), readSignals.end(), signal);
    if (read == readSignals.end()) throw std::invalid_argument("a spectrum of a signal not read");
    const double fs = SamplingFrequency(file, signal);
    const int64_t samples = SampleCount(file, signal);
    const TPhysicalScale scale = PhysicalScale(file, signal);
    const TSpectralGrid grid =
        SpectralGridOf(timeline, fs, samples, timeline.End() - timeline.Begin(), columns);
    for (int p = 0; p < columnBatches; ++p) {
      const int first = static_cast<int>(int64_t{columns} * p / columnBatches);
      const int next = static_cast<int>(int64_t{columns} * (p + 1) / columnBatches);
      m_ColumnBatchesOf[static_cast<std::size_t>(read - readSignals.begin())].push_back(
          m_ColumnBatches.size());
      m_ColumnBatches.push_back(std::make_unique<TSpectralArrayBuilder>(
          signal, fs, samples, scale, timeline, grid, first, next - first));
    }
  }
  if (threads > 0 && !m_ColumnBatches.empty())
    for (int t = 0; t < threads; ++t) m_Workers.push_back(std::make_unique<TWorker>(*this));
}

TSpectralPass::~TSpectralPass() { (void)Stop(); }

int TSpectralPass::DefaultThreads() { return std::thread::hardware_concurrency() >= 2 ? 2 : 0; }

void TSpectralPass::Samples(std::size_t index, int64_t first, std::span<const int16_t> samples) {
  Take(index, first, samples);
}

void TSpectralPass::Samples(std::size_t index, int64_t first, std::span<const int32_t> samples) {
  Take(index, first, samples);
}

template <typename TSample>
void TSpectralPass::Take(std::size_t index, int64_t first, std::span<const TSample> samples) {
  if (index >= m_ColumnBatchesOf.size()) return;
  for (const std::size_t columnBatch : m_ColumnBatchesOf[index]) {
    if (m_Workers.empty()) {
      m_ColumnBatches[columnBatch]->Add(first, samples);
      continue;
    }
    // Only the samples the column batch needs cross to its thread.
    const TSampleSpan needed = m_ColumnBatches[columnBatch]->Needed();
    const int64_t from = std::max(first, needed.First);
    const int64_t to =
        std::min(first + static_cast<int64_t>(samples.size()), needed.First + needed.Count);
    if (to <= from) continue;
    m_Workers[columnBatch % m_Workers.size()]->Push(
        columnBatch, from,
        samples.subspan(static_cast<std::size_t>(from - first),
                        static_cast<std::size_t>(to - from)));
  }
}

std::exception_ptr TSpectralPass::Stop() {
  std::exception_ptr error;
  for (const std::unique_ptr<TWorker>& worker : m_Workers)
    if (const std::exception_ptr e = worker->End(); e && !error) error = e;
  m_Workers.clear();
  return error;
}

std::vector<TSpectralArray> TSpectralPass::Finish() {
  if (const std::exception_ptr error = Stop()) std::rethrow_exception(error);
  std::vector<TSpectralArray> arrays;
  if (m_Cancel.load(std::memory_order_relaxed)) return arrays;
  const std::size_t columnBatches = m_Spectra > 0 ? m_ColumnBatches.size() / m_Spectra : 0;
  for (std::size_t s = 0; s < m_Spectra; ++s) {
    // The column batches' columns one after the other.
    TSpectralArray array = m_ColumnBatches[s * columnBatches]->Finish();
    array.Segments.reserve(array.Segments.size() * columnBatches);
    array.Power.reserve(array.Power.size() * columnBatches);
    for (std::size_t p = 1; p < columnBatches; ++p) {
      const TSpectralArray columnBatch = m_ColumnBatches[s * columnBatches + p]->Finish();
      array.Columns += columnBatch.Columns;
      array.Segments.insert(array.Segments.end(), columnBatch.Segments.begin(),
                            columnBatch.Segments.end());
      array.Power.insert(array.Power.end(), columnBatch.Power.begin(), columnBatch.Power.end());
    }
    arrays.push_back(std::move(array));
  }
  return arrays;
}

int64_t ViewColumn(const TSpectralGrid& grid, double viewStart, int x) {
  if (!(grid.ColumnSeconds > 0)) return 0;
  // Held far beyond any recording before it becomes an integer.
  constexpr double kFar = 1e15;
  return static_cast<int64_t>(std::clamp(
      std::floor((viewStart - grid.Origin) / grid.ColumnSeconds + x + 0.5), -kFar, kFar));
}

void TSpectralCache::Add(TSpectralArray array) {
  m_Arrays.push_front(std::move(array));
  std::size_t bytes = Bytes();
  while (bytes > m_Budget && m_Arrays.size() > 1) {
    bytes -= m_Arrays.back().Bytes();
    m_Arrays.pop_back();
  }
}

const TSpectralArray* TSpectralCache::Find(int signal, const TSpectralGrid& grid,
                                           int64_t column) const {
  for (const TSpectralArray& array : m_Arrays)
    if (array.Signal == signal && array.Holds(column) && array.Grid.SameAs(grid)) return &array;
  return nullptr;
}

TSpectralView TSpectralCache::View(int signal, const TSpectralGrid& grid, double viewStart,
                                   int width) {
  TSpectralView view;
  view.SegmentSamples = grid.SegmentSamples;
  const auto columns = static_cast<std::size_t>(std::max(width, 0));
  view.States.assign(columns, TSpectralColumnState::Pending);
  view.Columns.assign(columns, nullptr);
  std::vector<const TSpectralArray*> used;
  for (int x = 0; x < width; ++x) {
    const int64_t column = ViewColumn(grid, viewStart, x);
    const TSpectralArray* array = Find(signal, grid, column);
    if (!array) continue;
    view.SampleFrequency = array->SampleFrequency;
    const auto i = static_cast<std::size_t>(x);
    if (array->IsGap(column)) {
      view.States[i] = TSpectralColumnState::Gap;
    } else {
      view.States[i] = TSpectralColumnState::Shown;
      view.Columns[i] = array->Column(column).data();
    }
    if (std::find(used.begin(), used.end(), array) == used.end()) used.push_back(array);
  }
  // The arrays used move to the front (splice keeps their addresses).
  for (const TSpectralArray* array : used)
    for (auto it = m_Arrays.begin(); it != m_Arrays.end(); ++it)
      if (&*it == array) {
        m_Arrays.splice(m_Arrays.begin(), m_Arrays, it);
        break;
      }
  return view;
}

std::vector<int64_t> TSpectralCache::MissingBatches(int signal, const TSpectralGrid& grid,
                                                    double viewStart, int width) const {
  std::vector<int64_t> batches;
  for (int x = 0; x < width; ++x) {
    const int64_t column = ViewColumn(grid, viewStart, x);
    if (Find(signal, grid, column)) continue;
    const int64_t batch =
        column >= 0 ? column / kSpectralBatchColumns : -((-column - 1) / kSpectralBatchColumns) - 1;
    if (batches.empty() || batches.back() != batch) batches.push_back(batch);
  }
  return batches;
}

std::size_t TSpectralCache::Bytes() const {
  std::size_t bytes = 0;
  for (const TSpectralArray& array : m_Arrays) bytes += array.Bytes();
  return bytes;
}

namespace {

// The result of `load` on the recording `fileName` opened anew (read-only, lenient, an engine
// object of the calling thread's own); an error becomes the result's Error, with nothing else.
template <typename TResult, typename TLoad>
TResult LoadFromRecording(const std::string& fileName, const TLoad& load) {
  try {
    const std::unique_ptr<TEDFFile> file = OpenValidRecording(fileName);
    return load(*file);
  } catch (const std::exception& e) {
    TResult failed;
    failed.Error = e.what();
    return failed;
  }
}

}  // namespace

TSpectralLoad LoadSpectralBatches(const TSpectralBatchesRequest& request,
                                  const std::atomic<bool>& cancel) {
  return LoadFromRecording<TSpectralLoad>(request.FileName, [&](TEDFFile& file) {
    TSpectralLoad result;
    const int signal = request.Signal;
    // A derived channel's values come in physical units, at its own signal's rate.
    const int source = request.Derived ? request.Derived->Signal : signal;
    const TRecordClock timeline =
        RecordClockOf(request.RecordRuns, ClockRecordDuration(file), RecordCount(file));
    const double fs = SamplingFrequency(file, source);
    const int64_t samples = SampleCount(file, source);
    const TPhysicalScale scale = request.Derived
                                     ? TPhysicalScale{.Gain = 1, .Offset = 0, .Calibrated = true}
                                     : PhysicalScale(file, signal);
    std::vector<std::unique_ptr<TSpectralArrayBuilder>> builders;
    int64_t first = samples;
    int64_t end = 0;
    for (const int64_t batch : request.Batches) {
      builders.push_back(std::make_unique<TSpectralArrayBuilder>(
          signal, fs, samples, scale, timeline, request.Grid, batch * kSpectralBatchColumns,
          kSpectralBatchColumns));
      const TSampleSpan needed = builders.back()->Needed();
      if (needed.Count == 0) continue;
      first = std::min(first, needed.First);
      end = std::max(end, needed.First + needed.Count);
    }
    // One read of the stretch all the column batches need; each column batch takes its own columns.
    int64_t next = first;
    const auto take = [&](auto values) {
      for (auto& builder : builders) builder->Add(next, values);
      next += static_cast<int64_t>(values.size());
    };
    const TSampleSpan stretch{first, std::max<int64_t>(end - first, 0)};
    const bool done =
        request.Derived ? ReadDerivedStretch(file, *request.Derived, stretch, &cancel,
                                             [&](std::span<const double> values) { take(values); })
                        : ReadSignalStretch(file, signal, stretch, &cancel,
                                            [&](std::span<const int32_t> values) { take(values); });
    if (!done || cancel.load(std::memory_order_relaxed)) {
      result.Cancelled = true;
      return result;
    }
    for (auto& builder : builders) result.Arrays.push_back(builder->Finish());
    return result;
  });
}

TStretchSpectrumLoad LoadStretchSpectrum(const TStretchSpectrumRequest& request,
                                         const std::atomic<bool>& cancel) {
  return LoadFromRecording<TStretchSpectrumLoad>(request.FileName, [&](TEDFFile& file) {
    TStretchSpectrumLoad result;
    const double fs =
        SamplingFrequency(file, request.Derived ? request.Derived->Signal : request.Signal);
    const int32_t n = request.SegmentSamples > 0 ? request.SegmentSamples
                                                 : StretchSegmentSamples(fs, request.Stretch.Count);
    if (n < 2 || n > request.Stretch.Count) return result;
    result.Spectrum = request.Derived
                          ? StretchSpectrum(file, *request.Derived, request.Stretch, n, &cancel)
                          : StretchSpectrum(file, request.Signal, request.Stretch, n, &cancel);
    result.Cancelled = result.Spectrum.Power.empty();
    return result;
  });
}

}  // namespace korvane
