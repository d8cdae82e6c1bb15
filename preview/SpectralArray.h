// The spectral array of a signal: the power of each frequency in each pixel column of a view
// of the recording's clock, each column the mean of every segment whose centre lies
// under it, so that a burst shorter than a column still shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "PowerSpectrum.h"
#include "RecordClock.h"
#include "TimeWindow.h"

namespace korvane {

// The segment length follows the zoom: the power of two nearest the samples one column spans,
// held to kMinSpectralSegment..kMaxSpectralSegment (and to the signal's samples). Longer segments
// when zoomed out give finer frequencies (at 256 Hz: 1 Hz apart in 1 s segments up to 0.125 Hz
// in 8 s segments); at most 1025 rows a column keep a view's array within 8 MiB at any length
// of recording, more rows than a band has pixels.
inline constexpr int32_t kMinSpectralSegment = 256;
inline constexpr int32_t kMaxSpectralSegment = 2048;

// The segment of a view whose columns span `columnSamples` samples each, for a signal of
// `signalSamples` samples: the rule above; the largest power of two the signal holds when it
// is shorter than the rule's segment; 0 when it holds fewer than 2 samples.
int32_t SpectralSegmentSamples(double columnSamples, int64_t signalSamples);

// The columns of a zoom, on the recording's clock: column i covers the clock seconds from
// Origin + i x ColumnSeconds up to the next column's. Views of one zoom share a grid however
// they are scrolled, so what is computed for one serves the others.
struct TSpectralGrid {
  double Origin = 0;
  double ColumnSeconds = 0;
  int32_t SegmentSamples = 0;  // N; segments start every N / 2 samples from the signal's first

  double ColumnStart(int64_t column) const {
    return Origin + static_cast<double>(column) * ColumnSeconds;
  }
  // The same grid, the column span compared to a millionth of a column.
  bool SameAs(const TSpectralGrid& other) const;
  bool operator==(const TSpectralGrid&) const = default;
};

// The grid of a view `viewLength` clock seconds wide in `width` columns of a signal of
// `signalSamples` samples at `sampleFrequency`, anchored at the recording's first sample.
TSpectralGrid SpectralGridOf(const TRecordClock& timeline, double sampleFrequency,
                             int64_t signalSamples, double viewLength, int width);

// The segment count of a column under which no sample was recorded (a gap of a discontinuous
// recording, or past its ends): drawn grey.
inline constexpr int32_t kGapColumn = -1;
// The segment count of a column under which no segment's centre lies (zoomed in further than
// half a segment): the segment nearest its middle stands for it.
inline constexpr int32_t kNearestSegmentColumn = 0;

// Columns FirstColumn .. FirstColumn + Columns - 1 of a grid, for one signal.
struct TSpectralArray {
  int Signal = 0;  // zero-based
  double SampleFrequency = 0;
  TSpectralGrid Grid;
  int64_t FirstColumn = 0;
  int32_t Columns = 0;
  // Per column: the segments averaged (1 or more), kNearestSegmentColumn or kGapColumn.
  std::vector<int32_t> Segments;
  // Rows() powers per column, column after column, in the physical unit squared per Hz.
  std::vector<float> Power;

  int32_t Rows() const { return Grid.SegmentSamples / 2 + 1; }
  // Row k's frequency: k x fs / N.
  double RowFrequency(int32_t row) const;
  bool Holds(int64_t column) const {
    return column >= FirstColumn && column < FirstColumn + Columns;
  }
  // Grid column `column`'s powers; empty for a gap or a column the array does not hold.
  std::span<const float> Column(int64_t column) const;
  bool IsGap(int64_t column) const;
  std::size_t Bytes() const;
};

// Makes the array of some columns of a grid from the samples of one signal, handed over in
// recorded order: the segments the columns need are computed as their samples arrive, each
// added to the columns it stands for. The samples may come from a read of the whole signal
// (those outside Needed() are skipped) or of Needed() alone.
class TSpectralArrayBuilder {
public:
  // Columns firstColumn.. of `grid`, for signal `signal` of `signalSamples` samples at
  // `sampleFrequency`, its records laid out on the clock by `timeline`.
  TSpectralArrayBuilder(int signal, double sampleFrequency, int64_t signalSamples,
                        const TPhysicalScale& scale, const TRecordClock& timeline,
                        const TSpectralGrid& grid, int64_t firstColumn, int32_t columns);
  ~TSpectralArrayBuilder();
  TSpectralArrayBuilder(const TSpectralArrayBuilder&) = delete;
  TSpectralArrayBuilder& operator=(const TSpectralArrayBuilder&) = delete;

  // The recorded samples the columns' segments take (Count 0: none, all columns are gaps).
  TSampleSpan Needed() const { return m_Needed; }
  // Samples first.. of the signal (the next ones after those handed over before).
  void Add(int64_t first, std::span<const int16_t> samples) { AddSamples(first, samples); }
  void Add(int64_t first, std::span<const int32_t> samples) { AddSamples(first, samples); }
  // Values already in physical units (a derived channel's): for a scale of gain 1, offset 0.
  void Add(int64_t first, std::span<const double> values) { AddSamples(first, values); }
  // The array, once every needed sample has been handed over.
  TSpectralArray Finish();

private:
  template <typename TSample>
  void AddSamples(int64_t first, std::span<const TSample> samples);
  void TakeSegment(int64_t segment, const float* power);
  // Hands over the segments the powers still hold and lets the powers go.
  void ReleaseSegments();

  TSpectralArray m_Array;
  int64_t m_FirstSegment = 0;  // of the signal, the one Needed() starts with
  // The non-gap columns (array indices) and the segments each stands for, both ascending.
  struct TColumnSegments {
    int32_t Column;
    int64_t First, Last;
  };
  std::vector<TColumnSegments> m_Spans;
  std::size_t m_NextSpan = 0;
  std::vector<int32_t> m_Added;  // segments added to each column
  TSampleSpan m_Needed;
  int64_t m_Taken = 0;  // needed samples handed to the segments so far
  TPhysicalScale m_Scale;
  // From the first needed sample until the last (or Finish).
  std::unique_ptr<TSegmentPowers<float>> m_Segments;
  bool m_Finished = false;  // takes no more samples
};

// The array of columns firstColumn.. of `grid` for signal `signal` of the open, valid
// recording `file`, reading only the records the columns' segments need. Polls `cancel` once a
// batch of records; empty (no columns) when cancelled. Raises what the engine raises.
TSpectralArray ComputeSpectralArray(TEDFFile& file, int signal, const TRecordClock& timeline,
                                    const TSpectralGrid& grid, int64_t firstColumn, int32_t columns,
                                    const std::atomic<bool>* cancel = nullptr);

}  // namespace korvane
