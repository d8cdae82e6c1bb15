// Making and keeping the spectral arrays the preview shows, off the window's thread: the
// whole recording's array in the envelope's own read, the tiles of other zooms from a read of
// the stretch they cover, the arrays kept within a memory bound, and the power spectrum of a
// stretch.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "PowerSpectrum.h"
#include "SignalEnvelope.h"
#include "SpectralArray.h"
#include "SpectralPicture.h"
#include "uEDFAnnotations.h"

namespace korvane {

class TEDFFile;

// Columns a tile holds: the arrays of a zoom other than the whole recording's are made and
// kept a tile at a time, so that scrolling computes only the columns that come into view.
inline constexpr int32_t kSpectralTileColumns = 256;
// The most the kept arrays take (the whole recording's view of one signal in 1920 columns of
// 2049 rows takes 15 MiB).
inline constexpr std::size_t kSpectralCacheBytes = std::size_t{64} << 20;

// The timeline of record runs (the annotations' RecordRuns, or none read: one run from 0).
TRecordTimeline TimelineOf(const std::vector<TEDFRecordRun>& runs, double recordDuration,
                           int32_t records);

// Makes the whole recording's spectral array of some of the signals the envelope's read
// takes, from the samples that read hands over (TEnvelopeOptions::Samples): on a thread of its
// own when asked (the reading thread then only copies each batch into a short queue, so the
// FFTs run beside the reading), or on the reading thread. Stops when `cancel` is raised.
class TSpectralPass final : public ISignalSamples {
public:
  // `readSignals` the signals of the read (zero-based, in its order), `spectra` those whose
  // array to make, on the grid of the whole recording (its timeline) in `columns` columns.
  TSpectralPass(const TEDFFile& file, const std::vector<int>& readSignals,
                const std::vector<int>& spectra, const TRecordTimeline& timeline, int columns,
                const std::atomic<bool>& cancel, bool ownThread);
  ~TSpectralPass() override;  // stops the thread, if it still runs
  TSpectralPass(const TSpectralPass&) = delete;
  TSpectralPass& operator=(const TSpectralPass&) = delete;

  void Samples(std::size_t index, int64_t first, std::span<const int16_t> samples) override;
  void Samples(std::size_t index, int64_t first, std::span<const int32_t> samples) override;
  // The arrays, in the order of `spectra`, once the read has handed over every sample; raises
  // what the computation raised. Nothing when cancelled.
  std::vector<TSpectralArray> Finish();

private:
  struct TChunk {
    std::size_t Builder = 0;
    int64_t First = 0;
    std::vector<int32_t> Samples;
  };
  template <typename TSample>
  void Take(std::size_t index, int64_t first, std::span<const TSample> samples);
  void Work();
  void Stop();

  const std::atomic<bool>& m_Cancel;
  std::vector<std::unique_ptr<TSpectralArrayBuilder>> m_Builders;
  std::vector<int> m_BuilderOf;  // per signal of the read: its builder, or -1
  // The queue to the FFT thread.
  std::thread m_Thread;
  std::mutex m_Mutex;
  std::condition_variable m_Changed;
  std::deque<TChunk> m_Queue;
  std::vector<std::vector<int32_t>> m_Spare;  // buffers of chunks done, to use again
  bool m_Ended = false;                       // no more chunks will come
  bool m_Failed = false;
  std::exception_ptr m_Error;
};

// Arrays kept for the views to come, within a memory bound; the one used least recently goes
// first. Used on one thread (the window's).
class TSpectralCache {
public:
  explicit TSpectralCache(std::size_t budgetBytes = kSpectralCacheBytes) : m_Budget(budgetBytes) {}

  void Clear() { m_Arrays.clear(); }
  // Keeps `array` (the one just added is kept even when it alone is over the budget).
  void Add(TSpectralArray array);
  // The view of `width` pixel columns from clock `viewStart` on `grid`: pixel x shows the grid
  // column under its middle (for a view whose grid was made for it, column x exactly). Marks
  // the arrays it takes as used. The pointers live until the cache next changes.
  TSpectralView View(int signal, const TSpectralGrid& grid, double viewStart, int width);
  // The tiles of `grid` (column / kSpectralTileColumns, ascending) that such a view needs and
  // no kept array holds.
  std::vector<int64_t> MissingTiles(int signal, const TSpectralGrid& grid, double viewStart,
                                    int width) const;
  std::size_t Bytes() const;

private:
  const TSpectralArray* Find(int signal, const TSpectralGrid& grid, int64_t column) const;

  std::size_t m_Budget;
  std::list<TSpectralArray> m_Arrays;  // most recently used first
};

// The grid column under the middle of pixel column x of a view from clock `viewStart`.
int64_t ViewColumn(const TSpectralGrid& grid, double viewStart, int x);

// The tiles of one signal and one grid to compute.
struct TSpectralTilesRequest {
  std::string FileName;
  int Signal = 0;                         // zero-based
  std::vector<TEDFRecordRun> RecordRuns;  // where the records lie; empty: no gaps
  TSpectralGrid Grid;
  std::vector<int64_t> Tiles;
};

// What a computation of arrays hands back.
struct TSpectralLoad {
  std::vector<TSpectralArray> Arrays;  // one per tile asked for; none when cancelled
  bool Cancelled = false;
  std::string Error;  // why the recording could not be read; empty when it could
};

// Opens the recording anew (read-only, lenient, an engine object of the calling thread's own),
// reads the stretch the tiles' windows need once and computes the tiles, polling `cancel`.
// Never raises: an error becomes the result's Error.
TSpectralLoad LoadSpectralTiles(const TSpectralTilesRequest& request,
                                const std::atomic<bool>& cancel);

// The power spectrum of a stretch (the selection, or the stretch in view) of one signal.
struct TStretchSpectrumRequest {
  std::string FileName;
  int Signal = 0;             // zero-based
  TSampleWindow Stretch;      // recorded samples, as a time window counts them
  int32_t WindowSamples = 0;  // 0: StretchWindowSamples
};

struct TStretchSpectrumLoad {
  TWelchSpectrum Spectrum;  // no bins when cancelled, failed or the stretch is too short
  bool Cancelled = false;
  std::string Error;
};

// Opens the recording anew and computes the spectrum, polling `cancel`. Never raises.
TStretchSpectrumLoad LoadStretchSpectrum(const TStretchSpectrumRequest& request,
                                         const std::atomic<bool>& cancel);

}  // namespace korvane
