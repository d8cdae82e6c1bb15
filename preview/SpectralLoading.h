// Making and keeping the spectral arrays the preview shows, off the window's thread: the
// whole recording's array in the envelope's own read, the column batches of other zooms from a read of
// the stretch they cover, the arrays kept within a memory bound, and the power spectrum of a
// stretch.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "PowerSpectrum.h"
#include "SignalEnvelope.h"
#include "SpectralArray.h"
#include "SpectralPicture.h"
#include "uEDFAnnotations.h"

namespace korvane {

class TEDFFile;

// Columns a column batch holds: the arrays of a zoom other than the whole recording's are made and
// kept a column batch at a time, so that scrolling computes only the columns that come into view.
inline constexpr int32_t kSpectralBatchColumns = 256;
// The most columns a pass makes (a view wider than any screen is cut to it).
inline constexpr int kMaxSpectralColumns = 16384;
// The most the kept arrays take (a view of one signal in 1920 columns of 1025 rows takes
// 7.5 MiB).
inline constexpr std::size_t kSpectralCacheBytes = std::size_t{64} << 20;

// Makes the whole recording's spectral array of some of the signals the envelope's read
// takes, from the samples that read hands over (TEnvelopeOptions::Samples). With FFT threads,
// the columns are cut into column batches that the threads take in turn (the reading thread only
// copies each batch into their short queues), so the FFTs run beside the reading and use the
// time the reading leaves; without, everything runs on the reading thread. Stops when
// `cancel` is raised.
class TSpectralPass final : public ISignalSamples {
public:
  // `readSignals` the signals of the read (zero-based, in its order), `spectra` those whose
  // array to make, on the grid of the whole recording (its timeline) in `columns` columns;
  // `threads` FFT threads (0: none).
  TSpectralPass(const TEDFFile& file, const std::vector<int>& readSignals,
                const std::vector<int>& spectra, const TRecordClock& timeline, int columns,
                const std::atomic<bool>& cancel, int threads);
  ~TSpectralPass() override;  // stops the threads that still run
  TSpectralPass(const TSpectralPass&) = delete;
  TSpectralPass& operator=(const TSpectralPass&) = delete;

  void Samples(std::size_t index, int64_t first, std::span<const int16_t> samples) override;
  void Samples(std::size_t index, int64_t first, std::span<const int32_t> samples) override;
  // The arrays, in the order of `spectra`, once the read has handed over every sample; raises
  // what the computation raised. Nothing when cancelled.
  std::vector<TSpectralArray> Finish();

  // The FFT threads LoadPreview gives a pass: two where the machine has a second core (the
  // reading thread leaves one of them room), else none.
  static int DefaultThreads();

private:
  class TWorker;
  template <typename TSample>
  void Take(std::size_t index, int64_t first, std::span<const TSample> samples);
  // Ends the threads; the first error one of them met.
  std::exception_ptr Stop();

  const std::atomic<bool>& m_Cancel;
  std::size_t m_Spectra = 0;
  // Spectrum s's columns in column batches: column batch p of it at m_ColumnBatches[s x column batches + p], computed
  // by worker p modulo the workers.
  std::vector<std::unique_ptr<TSpectralArrayBuilder>> m_ColumnBatches;
  std::vector<std::vector<std::size_t>> m_ColumnBatchesOf;  // per signal of the read
  std::vector<std::unique_ptr<TWorker>> m_Workers;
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
  // The column batches of `grid` (column / kSpectralBatchColumns, ascending) that such a view needs and
  // no kept array holds.
  std::vector<int64_t> MissingBatches(int signal, const TSpectralGrid& grid, double viewStart,
                                      int width) const;
  std::size_t Bytes() const;

private:
  const TSpectralArray* Find(int signal, const TSpectralGrid& grid, int64_t column) const;

  std::size_t m_Budget;
  std::list<TSpectralArray> m_Arrays;  // most recently used first
};

// The grid column under the middle of pixel column x of a view from clock `viewStart`.
int64_t ViewColumn(const TSpectralGrid& grid, double viewStart, int x);

// The column batches of one signal and one grid to compute.
struct TSpectralBatchesRequest {
  std::string FileName;
  int Signal = 0;                         // zero-based
  std::vector<TEDFRecordRun> RecordRuns;  // where the records lie; empty: no gaps
  TSpectralGrid Grid;
  std::vector<int64_t> Batches;
  // When Signal stands for a derived channel: that channel.
  std::optional<TDerivedChannel> Derived = {};
};

// What a computation of arrays hands back.
struct TSpectralLoad {
  std::vector<TSpectralArray> Arrays;  // one per column batch asked for; none when cancelled
  bool Cancelled = false;
  std::string Error;  // why the recording could not be read; empty when it could
};

// Opens the recording anew (read-only, lenient, an engine object of the calling thread's own),
// reads the stretch the column batches' segments need once and computes the column batches, polling `cancel`.
// Never raises: an error becomes the result's Error.
TSpectralLoad LoadSpectralBatches(const TSpectralBatchesRequest& request,
                                  const std::atomic<bool>& cancel);

// The power spectrum of a stretch (the selection, or the stretch in view) of one signal.
struct TStretchSpectrumRequest {
  std::string FileName;
  int Signal = 0;             // zero-based
  TSampleSpan Stretch;        // recorded samples, as a time window counts them
  int32_t SegmentSamples = 0;  // 0: StretchSegmentSamples
  // When Signal stands for a derived channel: that channel.
  std::optional<TDerivedChannel> Derived = {};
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
