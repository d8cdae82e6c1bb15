// The spectral array of a signal: the power of each frequency in each pixel column of a view
// of the recording's clock.
#include "SpectralArray.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "uEDF.h"

namespace korvane {

int32_t SpectralSegmentSamples(double columnSamples, int64_t signalSamples) {
  if (signalSamples < 2) return 0;
  int32_t n = kMinSpectralSegment;
  // The nearest power of two by ratio: n x sqrt(2) is the edge between n and 2n.
  while (n < kMaxSpectralSegment && columnSamples >= n * std::numbers::sqrt2) n *= 2;
  while (n > signalSamples) n /= 2;
  return n;
}

bool TSpectralGrid::SameAs(const TSpectralGrid& other) const {
  return Origin == other.Origin && SegmentSamples == other.SegmentSamples &&
         std::abs(ColumnSeconds - other.ColumnSeconds) <= 1e-6 * ColumnSeconds;
}

TSpectralGrid SpectralGridOf(const TRecordClock& timeline, double sampleFrequency,
                             int64_t signalSamples, double viewLength, int width) {
  TSpectralGrid grid;
  grid.Origin = timeline.Begin();
  grid.ColumnSeconds = viewLength / std::max(width, 1);
  grid.SegmentSamples = SpectralSegmentSamples(grid.ColumnSeconds * sampleFrequency, signalSamples);
  return grid;
}

double TSpectralArray::RowFrequency(int32_t row) const {
  return Grid.SegmentSamples > 0 ? row * SampleFrequency / Grid.SegmentSamples : 0;
}

std::span<const float> TSpectralArray::Column(int64_t column) const {
  if (!Holds(column) || IsGap(column)) return {};
  const auto rows = static_cast<std::size_t>(Rows());
  return {Power.data() + static_cast<std::size_t>(column - FirstColumn) * rows, rows};
}

bool TSpectralArray::IsGap(int64_t column) const {
  return !Holds(column) || Segments[static_cast<std::size_t>(column - FirstColumn)] == kGapColumn;
}

std::size_t TSpectralArray::Bytes() const {
  return sizeof(*this) + Power.capacity() * sizeof(float) + Segments.capacity() * sizeof(int32_t);
}

TSpectralArrayBuilder::TSpectralArrayBuilder(int signal, double sampleFrequency,
                                             int64_t signalSamples, const TPhysicalScale& scale,
                                             const TRecordClock& timeline,
                                             const TSpectralGrid& grid, int64_t firstColumn,
                                             int32_t columns)
    : m_Scale(scale) {
  m_Array.Signal = signal;
  m_Array.SampleFrequency = sampleFrequency;
  m_Array.Grid = grid;
  m_Array.FirstColumn = firstColumn;
  m_Array.Columns = std::max(columns, 0);
  m_Array.Segments.assign(static_cast<std::size_t>(m_Array.Columns), kGapColumn);
  const int32_t n = grid.SegmentSamples;
  if (n < 2 || signalSamples < n || timeline.Spans().empty() || !(sampleFrequency > 0)) return;
  m_Array.Power.assign(
      static_cast<std::size_t>(m_Array.Columns) * static_cast<std::size_t>(m_Array.Rows()), 0.0f);
  m_Added.assign(static_cast<std::size_t>(m_Array.Columns), 0);

  // Segment k covers samples k x hop .. k x hop + N - 1; its centre lies at sample position
  // k x hop + N / 2 (sample j taking up positions j to j + 1). Column x takes the segments
  // whose centre lies within the recorded positions under it.
  const int32_t hop = n / 2;
  const int64_t segments = (signalSamples - n) / hop + 1;
  const double half = n / 2.0;
  const auto position = [&](int64_t column) {
    const double at = timeline.RecordedAt(grid.ColumnStart(column)) * sampleFrequency;
    return std::clamp(at, 0.0, static_cast<double>(signalSamples));
  };
  double begin = position(firstColumn);
  for (int32_t x = 0; x < m_Array.Columns; ++x) {
    const double end = position(firstColumn + x + 1);
    if (end > begin) {
      auto first = static_cast<int64_t>(std::ceil((begin - half) / hop));
      auto last = static_cast<int64_t>(std::ceil((end - half) / hop)) - 1;
      first = std::max<int64_t>(first, 0);
      last = std::min(last, segments - 1);
      if (first > last) {
        // No centre under the column: the segment nearest its middle stands for it.
        first = last =
            std::clamp<int64_t>(std::llround(((begin + end) / 2 - half) / hop), 0, segments - 1);
        m_Array.Segments[static_cast<std::size_t>(x)] = kNearestSegmentColumn;
      } else {
        m_Array.Segments[static_cast<std::size_t>(x)] = static_cast<int32_t>(last - first + 1);
      }
      m_Spans.push_back({x, first, last});
    }
    begin = end;
  }
  if (m_Spans.empty()) return;
  std::stable_sort(
      m_Spans.begin(), m_Spans.end(),
      [](const TColumnSegments& a, const TColumnSegments& b) { return a.First < b.First; });
  m_FirstSegment = m_Spans.front().First;
  int64_t lastSegment = m_FirstSegment;
  for (const TColumnSegments& span : m_Spans) lastSegment = std::max(lastSegment, span.Last);
  m_Needed = {m_FirstSegment * hop, (lastSegment - m_FirstSegment) * hop + n};
}

TSpectralArrayBuilder::~TSpectralArrayBuilder() = default;

template <typename TSample>
void TSpectralArrayBuilder::AddSamples(int64_t first, std::span<const TSample> samples) {
  if (m_Needed.Count == 0 || m_Finished) return;
  const int64_t next = m_Needed.First + m_Taken;
  const int64_t end = m_Needed.First + m_Needed.Count;
  const int64_t from = std::max(next, first);
  const int64_t to = std::min(end, first + static_cast<int64_t>(samples.size()));
  // Samples must come in order and without holes; those before the next needed one are
  // skipped (a read of the whole signal hands them over too).
  if (from != next || to <= from) return;
  // The segment powers (taper, buffers, transform plan) are made with the first needed sample
  // and let go with the last, so that builders waiting for their stretch hold none.
  if (!m_Segments) {
    const int32_t n = m_Array.Grid.SegmentSamples;
    m_Segments = std::make_unique<TSegmentPowers<float>>(
        n, n / 2, m_Array.SampleFrequency, m_Scale, [this](int64_t segment, const float* power) {
          TakeSegment(m_FirstSegment + segment, power);
        });
  }
  m_Segments->Add(
      samples.subspan(static_cast<std::size_t>(from - first), static_cast<std::size_t>(to - from)));
  m_Taken += to - from;
  if (m_Taken == m_Needed.Count) ReleaseSegments();
}

void TSpectralArrayBuilder::ReleaseSegments() {
  if (!m_Segments) return;
  m_Segments->Flush();
  m_Segments.reset();
}

template void TSpectralArrayBuilder::AddSamples(int64_t, std::span<const int16_t>);
template void TSpectralArrayBuilder::AddSamples(int64_t, std::span<const int32_t>);
template void TSpectralArrayBuilder::AddSamples(int64_t, std::span<const double>);

void TSpectralArrayBuilder::TakeSegment(int64_t segment, const float* power) {
  while (m_NextSpan < m_Spans.size() && m_Spans[m_NextSpan].Last < segment) ++m_NextSpan;
  const auto rows = static_cast<std::size_t>(m_Array.Rows());
  for (std::size_t s = m_NextSpan; s < m_Spans.size() && m_Spans[s].First <= segment; ++s) {
    const TColumnSegments& span = m_Spans[s];
    if (span.Last < segment) continue;
    const auto x = static_cast<std::size_t>(span.Column);
    float* sum = m_Array.Power.data() + x * rows;
    for (std::size_t k = 0; k < rows; ++k) sum[k] += power[k];
    ++m_Added[x];
  }
}

TSpectralArray TSpectralArrayBuilder::Finish() {
  ReleaseSegments();  // the segments of a stream cut short
  m_Finished = true;
  const auto rows = static_cast<std::size_t>(m_Array.Rows());
  for (std::size_t x = 0; x < m_Added.size(); ++x) {
    if (m_Added[x] <= 1) continue;
    const float scale = 1.0f / static_cast<float>(m_Added[x]);
    float* sum = m_Array.Power.data() + x * rows;
    for (std::size_t k = 0; k < rows; ++k) sum[k] *= scale;
  }
  return std::move(m_Array);
}

TSpectralArray ComputeSpectralArray(TEDFFile& file, int signal, const TRecordClock& timeline,
                                    const TSpectralGrid& grid, int64_t firstColumn, int32_t columns,
                                    const std::atomic<bool>* cancel) {
  if (!file.Active() || !file.Valid() || !file.FileInfo()) throw EDataFileHeaderInvalid();
  TSpectralArrayBuilder builder(signal, SamplingFrequency(file, signal), SampleCount(file, signal),
                                PhysicalScale(file, signal), timeline, grid, firstColumn, columns);
  int64_t next = builder.Needed().First;
  const bool done =
      ReadSignalStretch(file, signal, builder.Needed(), cancel, [&](std::span<const int32_t> part) {
        builder.Add(next, part);
        next += static_cast<int64_t>(part.size());
      });
  if (!done) return {};
  return builder.Finish();
}

}  // namespace korvane
