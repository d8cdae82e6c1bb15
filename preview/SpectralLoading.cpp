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

// Chunks waiting for the FFT thread: enough to ride out a slow FFT or a slow read, few enough
// to stay small (a chunk is at most a batch of one signal, 256 KiB).
constexpr std::size_t kQueuedChunks = 8;
// Stripes of columns the FFT threads share: the overlap of two stripes' windows (half a
// window each side) costs about one stripe in a hundred at the longest window of a day's view.
constexpr int kStripes = 64;

}  // namespace

// An FFT thread with its queue of chunks: the samples of one stripe's stretch, in order.
class TSpectralPass::TWorker {
public:
  struct TChunk {
    std::size_t Stripe = 0;
    int64_t First = 0;
    std::vector<int32_t> Samples;
  };

  explicit TWorker(TSpectralPass& pass) : m_Pass(pass), m_Thread([this] { Work(); }) {}
  ~TWorker() { End(); }

  // Queues a copy of `samples` (samples first.. of the stripe's signal); waits while the queue
  // is full. Does nothing once the work failed.
  template <typename TSample>
  void Push(std::size_t stripe, int64_t first, std::span<const TSample> samples) {
    std::unique_lock lock(m_Mutex);
    m_Changed.wait(lock, [this] { return m_Queue.size() < kQueuedChunks || m_Error; });
    if (m_Error) return;
    TChunk chunk{stripe, first, {}};
    if (!m_Spare.empty()) {
      chunk.Samples = std::move(m_Spare.back());
      m_Spare.pop_back();
    }
    lock.unlock();
    // Every buffer holds a whole batch, so that the spare ones always fit the next chunk (a
    // buffer grown anew costs a page fault a page).
    chunk.Samples.reserve(
        std::max(samples.size(), static_cast<std::size_t>(kEnvelopeBatchSamples)));
    chunk.Samples.assign(samples.begin(), samples.end());
    lock.lock();
    m_Queue.push_back(std::move(chunk));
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
      TChunk chunk;
      {
        std::unique_lock lock(m_Mutex);
        m_Changed.wait(lock, [this] { return !m_Queue.empty() || m_Ended; });
        if (m_Queue.empty()) return;
        chunk = std::move(m_Queue.front());
        m_Queue.pop_front();
        m_Changed.notify_all();
      }
      if (!m_Pass.m_Cancel.load(std::memory_order_relaxed)) {  // else drained unseen
        try {
          m_Pass.m_Stripes[chunk.Stripe]->Add(chunk.First, std::span<const int32_t>(chunk.Samples));
        } catch (...) {
          const std::lock_guard lock(m_Mutex);
          m_Error = std::current_exception();
          m_Queue.clear();
          m_Changed.notify_all();
          return;
        }
      }
      const std::lock_guard lock(m_Mutex);
      m_Spare.push_back(std::move(chunk.Samples));
    }
  }

  TSpectralPass& m_Pass;
  std::mutex m_Mutex;
  std::condition_variable m_Changed;
  std::deque<TChunk> m_Queue;
  std::vector<std::vector<int32_t>> m_Spare;  // buffers of chunks done, to use again
  bool m_Ended = false;                       // no more chunks will come
  std::exception_ptr m_Error;
  std::thread m_Thread;  // last: starts once the rest is made
};

TSpectralPass::TSpectralPass(const TEDFFile& file, const std::vector<int>& readSignals,
                             const std::vector<int>& spectra, const TRecordClock& timeline,
                             int columns, const std::atomic<bool>& cancel, int threads)
    : m_Cancel(cancel), m_Spectra(spectra.size()), m_StripesOf(readSignals.size()) {
  columns = std::clamp(columns, 0, kMaxSpectralColumns);
  // Stripes of columns taken by the threads in turn, so that every thread has work while the
  // read goes on (halves would leave the second thread idle through the first half).
  const int stripes = threads > 0 ? std::clamp(columns, 1, kStripes) : 1;
  for (const int signal : spectra) {
    const auto read = std::find(readSignals.begin(), readSignals.end(), signal);
    if (read == readSignals.end()) throw std::invalid_argument("a spectrum of a signal not read");
    const double fs = SamplingFrequency(file, signal);
    const int64_t samples = SampleCount(file, signal);
    const TPhysicalScale scale = PhysicalScale(file, signal);
    const TSpectralGrid grid =
        SpectralGridOf(timeline, fs, samples, timeline.End() - timeline.Begin(), columns);
    for (int p = 0; p < stripes; ++p) {
      const int first = static_cast<int>(int64_t{columns} * p / stripes);
      const int next = static_cast<int>(int64_t{columns} * (p + 1) / stripes);
      m_StripesOf[static_cast<std::size_t>(read - readSignals.begin())].push_back(m_Stripes.size());
      m_Stripes.push_back(std::make_unique<TSpectralArrayBuilder>(
          signal, fs, samples, scale, timeline, grid, first, next - first));
    }
  }
  if (threads > 0 && !m_Stripes.empty())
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
  if (index >= m_StripesOf.size()) return;
  for (const std::size_t stripe : m_StripesOf[index]) {
    if (m_Workers.empty()) {
      m_Stripes[stripe]->Add(first, samples);
      continue;
    }
    // Only the samples the stripe needs cross to its thread.
    const TSampleWindow needed = m_Stripes[stripe]->Needed();
    const int64_t from = std::max(first, needed.First);
    const int64_t to =
        std::min(first + static_cast<int64_t>(samples.size()), needed.First + needed.Count);
    if (to <= from) continue;
    m_Workers[stripe % m_Workers.size()]->Push(
        stripe, from,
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
  const std::size_t stripes = m_Spectra > 0 ? m_Stripes.size() / m_Spectra : 0;
  for (std::size_t s = 0; s < m_Spectra; ++s) {
    // The stripes' columns one after the other.
    TSpectralArray array = m_Stripes[s * stripes]->Finish();
    array.Windows.reserve(array.Windows.size() * stripes);
    array.Power.reserve(array.Power.size() * stripes);
    for (std::size_t p = 1; p < stripes; ++p) {
      const TSpectralArray stripe = m_Stripes[s * stripes + p]->Finish();
      array.Columns += stripe.Columns;
      array.Windows.insert(array.Windows.end(), stripe.Windows.begin(), stripe.Windows.end());
      array.Power.insert(array.Power.end(), stripe.Power.begin(), stripe.Power.end());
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
  view.WindowSamples = grid.WindowSamples;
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

std::vector<int64_t> TSpectralCache::MissingTiles(int signal, const TSpectralGrid& grid,
                                                  double viewStart, int width) const {
  std::vector<int64_t> tiles;
  for (int x = 0; x < width; ++x) {
    const int64_t column = ViewColumn(grid, viewStart, x);
    if (Find(signal, grid, column)) continue;
    const int64_t tile =
        column >= 0 ? column / kSpectralTileColumns : -((-column - 1) / kSpectralTileColumns) - 1;
    if (tiles.empty() || tiles.back() != tile) tiles.push_back(tile);
  }
  return tiles;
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

TSpectralLoad LoadSpectralTiles(const TSpectralTilesRequest& request,
                                const std::atomic<bool>& cancel) {
  return LoadFromRecording<TSpectralLoad>(request.FileName, [&](TEDFFile& file) {
    TSpectralLoad result;
    const int signal = request.Signal;
    const TRecordClock timeline =
        RecordClockOf(request.RecordRuns, ClockRecordDuration(file), RecordCount(file));
    const double fs = SamplingFrequency(file, signal);
    const int64_t samples = SampleCount(file, signal);
    const TPhysicalScale scale = PhysicalScale(file, signal);
    std::vector<std::unique_ptr<TSpectralArrayBuilder>> builders;
    int64_t first = samples;
    int64_t end = 0;
    for (const int64_t tile : request.Tiles) {
      builders.push_back(std::make_unique<TSpectralArrayBuilder>(
          signal, fs, samples, scale, timeline, request.Grid, tile * kSpectralTileColumns,
          kSpectralTileColumns));
      const TSampleWindow needed = builders.back()->Needed();
      if (needed.Count == 0) continue;
      first = std::min(first, needed.First);
      end = std::max(end, needed.First + needed.Count);
    }
    // One read of the stretch all the tiles need; each tile takes its part.
    int64_t next = first;
    const bool done = ReadSignalStretch(file, signal, {first, std::max<int64_t>(end - first, 0)},
                                        &cancel, [&](std::span<const int32_t> part) {
                                          for (auto& builder : builders) builder->Add(next, part);
                                          next += static_cast<int64_t>(part.size());
                                        });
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
    const double fs = SamplingFrequency(file, request.Signal);
    const int32_t n = request.WindowSamples > 0 ? request.WindowSamples
                                                : StretchWindowSamples(fs, request.Stretch.Count);
    if (n < 2 || n > request.Stretch.Count) return result;
    result.Spectrum = StretchSpectrum(file, request.Signal, request.Stretch, n, &cancel);
    result.Cancelled = result.Spectrum.Power.empty();
    return result;
  });
}

}  // namespace korvane
