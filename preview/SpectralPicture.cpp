// From spectral arrays to the picture of a trace's band: the columns of a view, the colour
// range, the perceptual colour map and the upper frequency shown.
#include "SpectralPicture.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "PowerSpectrum.h"
#include "SysUtils.h"

namespace korvane {

namespace {

// Colour components on the 0..255 scale, kept as doubles so that blending between stops stays
// fractional until Pack rounds them.
struct TRgb {
  double R, G, B;
};

// The colour map's stops, evenly spaced from 0 to 1; between them the colour runs straight.
// Each is lighter than the one before (Rec. 709 luminance 0.3, 19, 38, 61, 84, 114, 151, 196,
// 246 of 255), so the lightness rises with the power everywhere.
constexpr std::array<TRgb, 9> kStops{{
    {0, 0, 4},
    {28, 12, 68},
    {80, 18, 110},
    {130, 36, 110},
    {180, 55, 88},
    {222, 88, 56},
    {246, 136, 24},
    {248, 196, 50},
    {252, 252, 170},
}};

// The rows of the array a pixel row shows: first..last, both included.
struct TRowSpan {
  int32_t First = 0;
  int32_t Last = 0;
};

// Maps pixel row y (0 at the top) to the bins of a segment of segmentSamples samples
// (0..segmentSamples/2, perHz bins to a hertz). The row covers frequencies from
// upperFrequency*(height-1-y)/height to upperFrequency*(height-y)/height and takes the bins from
// low up to, but not including, high. For example, with 256 samples at 256 Hz, an upper frequency
// of 100 and a height of 100, row 1 takes bin 98 only, and row 0 takes bins 99..100.
TRowSpan PixelRows(int y, int height, double upperFrequency, double sampleFrequency,
                   int32_t segmentSamples) {
  const int32_t rows = segmentSamples / 2 + 1;
  const double perHz = segmentSamples / sampleFrequency;
  // Held to the rows (and a little beyond) before they become integers.
  const auto held = [rows](double row) { return std::clamp(row, -1.0, static_cast<double>(rows)); };
  // The clamp in `held` keeps a huge upper frequency or a tiny sample frequency from overflowing
  // the integer casts below.
  const double low = held(upperFrequency * (height - 1 - y) / height * perHz);
  const double high = held(upperFrequency * (height - y) / height * perHz);
  auto first = static_cast<int32_t>(std::ceil(low));
  // The top pixel row takes the row at the upper frequency itself.
  auto last = y == 0 ? static_cast<int32_t>(std::floor(high + 1e-9))
                     : static_cast<int32_t>(std::ceil(high)) - 1;
  first = std::max(first, 0);
  last = std::min(last, rows - 1);
  // A pixel narrower than a bin covers no whole bin, so it takes the bin nearest its middle. With
  // 400 rows up to 100 Hz in the example above, row 398 spans bins 0.25..0.5 and takes bin 0.
  if (first > last)
    first = last = std::clamp(static_cast<int32_t>(std::lround((low + high) / 2)), 0, rows - 1);
  return {first, last};
}

// Averages linear powers, and only then does a caller turn the mean into dB. PixelRows always
// gives Last >= First, so the divisor is at least 1.
double MeanPower(const float* column, TRowSpan span) {
  double sum = 0;
  for (int32_t k = span.First; k <= span.Last; ++k) sum += column[k];
  return sum / (span.Last - span.First + 1);
}

double MeanDb(const float* column, TRowSpan span) { return PowerDb(MeanPower(column, span)); }

// The colour map over a colour range in steps fine enough that neighbouring steps differ by at
// most a unit of a colour byte, found from a power by its place among the steps' edges: a
// picture takes no logarithm per pixel.
class TColourSteps {
public:
  // Colour i sits at i/1023 of the range. Edge i is the power halfway in dB between steps i and
  // i+1, turned back into linear power. Because dB rises with power, a search on linear power
  // finds the same step without a logarithm.
  explicit TColourSteps(const TPowerRange& range) {
    const double span = range.HighDb - range.LowDb;
    for (int i = 0; i < kSteps; ++i)
      m_Colours[static_cast<std::size_t>(i)] = SpectralColour(i / (kSteps - 1.0));
    // Step i takes the powers whose dB lie within half a step of its own.
    for (int i = 0; i + 1 < kSteps; ++i)
      m_Edges[static_cast<std::size_t>(i)] =
          std::pow(10.0, (range.LowDb + span * (i + 0.5) / (kSteps - 1)) / 10);
  }

  uint32_t operator()(double power) const {
    // Zero, negative and NaN powers, and those at or below the first edge, take the lowest colour.
    if (!(power > m_Edges.front())) return m_Colours.front();
    // The number of edges at or below the power is the step, from 0 to 1023. A power above the
    // last edge takes the top colour.
    const auto step = std::upper_bound(m_Edges.begin(), m_Edges.end(), power) - m_Edges.begin();
    return m_Colours[static_cast<std::size_t>(step)];
  }

private:
  // The largest change between neighbouring stops, 120 in blue over the last eighth, spreads over
  // about 128 steps, which is under one unit a step.
  static constexpr int kSteps = 1024;
  std::array<uint32_t, kSteps> m_Colours;
  std::array<double, kSteps - 1> m_Edges;
};

// Opaque ARGB, with red in bits 16..23 and each channel rounded and held to 0..255.
uint32_t Pack(const TRgb& c) {
  const auto byte = [](double v) {
    return static_cast<uint32_t>(std::clamp(std::lround(v), 0L, 255L));
  };
  return 0xFF000000u | byte(c.R) << 16 | byte(c.G) << 8 | byte(c.B);
}

}  // namespace

uint32_t SpectralColour(double t) {
  // NaN maps to the lowest colour, so a missing value never reaches the casts.
  t = std::isnan(t) ? 0 : std::clamp(t, 0.0, 1.0);
  const double at = t * (kStops.size() - 1);
  // Capping i at 7 makes t = 1 land on the last stop with f = 1. For example, t = 0.3 gives at =
  // 2.4, so the colour is 40% of the way from stop 2 to stop 3: (100, 25.2, 110).
  const auto i = std::min(static_cast<std::size_t>(at), kStops.size() - 2);
  const double f = at - static_cast<double>(i);
  const TRgb& a = kStops[i];
  const TRgb& b = kStops[i + 1];
  return Pack({a.R + (b.R - a.R) * f, a.G + (b.G - a.G) * f, a.B + (b.B - a.B) * f});
}

// Ascending choices, with the fixed values kept only below half the sample rate, so none repeats.
// For example, 128 Hz gives 30, 50, 64, and 100 Hz gives 30, 50.
std::vector<double> UpperFrequencyChoices(double sampleFrequency) {
  std::vector<double> choices;
  for (const double f : {30.0, 50.0, 100.0})
    if (f < sampleFrequency / 2) choices.push_back(f);
  choices.push_back(sampleFrequency / 2);
  return choices;
}

TPowerRange SpectralColourRange(const TSpectralView& view, double upperFrequency,
                                const std::optional<TPowerRange>& fixed, double lowFraction,
                                double highFraction) {
  if (fixed) return *fixed;
  if (view.SegmentSamples < 2 || !(view.SampleFrequency > 0)) return {0, 1};
  int64_t shown = 0;
  for (const TSpectralColumnState state : view.States)
    shown += state == TSpectralColumnState::Shown ? 1 : 0;
  // The highest bin at or below the upper frequency, held to the array's rows. The 1e-9 keeps a
  // frequency that lands exactly on a bin from falling one bin short.
  const double topRow =
      std::clamp(std::floor(upperFrequency * view.SegmentSamples / view.SampleFrequency + 1e-9),
                 0.0, static_cast<double>(view.Rows() - 1));
  const int32_t rows = static_cast<int32_t>(topRow) + 1;
  // Every stride-th power, so that a redraw stays quick however many there are.
  constexpr int64_t kSample = 65536;
  const int64_t total = shown * rows;
  // With at most about 65536 sampled dB values, the percentile search stays cheap however wide the
  // view is.
  const int64_t stride = std::max<int64_t>(1, total / kSample);
  std::vector<double> db;
  db.reserve(static_cast<std::size_t>(std::min(total, 2 * kSample)));
  int64_t i = 0;
  for (std::size_t x = 0; x < view.Columns.size(); ++x) {
    if (!view.Columns[x]) continue;
    for (int32_t k = 0; k < rows; ++k, ++i)
      if (i % stride == 0 && view.Columns[x][k] > 0) db.push_back(PowerDb(view.Columns[x][k]));
  }
  if (db.empty()) return {0, 1};
  // Percentile by rank: 101 values at a fraction of 0.05 give the 6th smallest (n = 5).
  // nth_element only reorders db, so a second call still finds its own rank.
  const auto at = [&db](double fraction) {
    const auto n = static_cast<std::size_t>(
        std::clamp(fraction, 0.0, 1.0) * static_cast<double>(db.size() - 1) + 0.5);
    std::nth_element(db.begin(), db.begin() + static_cast<std::ptrdiff_t>(n), db.end());
    return db[n];
  };
  const double low = at(lowFraction);
  const double high = at(highFraction);
  if (high > low) return {low, high};
  // A flat view gets a 1 dB range around its level, so that the range is never empty.
  return {low - 0.5, low + 0.5};
}

double PictureFrequency(int y, int height, double upperFrequency) {
  // The frequency at the middle of the row: row 0 of 100 rows up to 100 Hz gives 99.5 Hz. A height
  // of 0 is counted as 1.
  return upperFrequency * (height - y - 0.5) / std::max(height, 1);
}

std::optional<double> PictureDb(const TSpectralView& view, int x, int y, int height,
                                double upperFrequency) {
  if (x < 0 || x >= view.Width() || y < 0 || y >= height || !(view.SampleFrequency > 0) ||
      !view.Columns[static_cast<std::size_t>(x)])
    return std::nullopt;
  // Uses the same bins and mean as SpectralPicture, so a read-out value matches the colour under
  // it.
  return MeanDb(view.Columns[static_cast<std::size_t>(x)],
                PixelRows(y, height, upperFrequency, view.SampleFrequency, view.SegmentSamples));
}

std::vector<uint32_t> SpectralPicture(const TSpectralView& view, int height, double upperFrequency,
                                      const TPowerRange& range) {
  const auto width = static_cast<std::size_t>(view.Width());
  // Columns with no data (pending or gap) stay 0, which FillPendingColumns reads as nothing shown.
  std::vector<uint32_t> pixels(width * static_cast<std::size_t>(std::max(height, 0)), 0u);
  if (view.SegmentSamples < 2 || !(view.SampleFrequency > 0) || height <= 0) return pixels;
  std::vector<TRowSpan> spans(static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y)
    spans[static_cast<std::size_t>(y)] =
        PixelRows(y, height, upperFrequency, view.SampleFrequency, view.SegmentSamples);
  const TColourSteps colour(range);
  for (std::size_t x = 0; x < width; ++x) {
    const float* column = view.Columns[x];
    if (!column) continue;
    for (std::size_t y = 0; y < spans.size(); ++y)
      pixels[y * width + x] = colour(MeanPower(column, spans[y]));
  }
  return pixels;
}

void FillPendingColumns(std::vector<uint32_t>& picture, const TSpectralView& view, int height,
                        double viewStart, double viewLength, double upperFrequency,
                        const TShownPicture& last) {
  const int width = view.Width();
  // A picture whose size doesn't match width by height is left as it is.
  if (height <= 0 || picture.size() != static_cast<std::size_t>(width) * height) return;
  const bool lastShown = last.Width > 0 && last.Height > 0 && last.ViewLength > 0 &&
                         last.UpperFrequency > 0 &&
                         last.Pixels.size() == static_cast<std::size_t>(last.Width) * last.Height;
  // The row of `last` at each of this picture's rows (-1: above its upper frequency).
  std::vector<int> lastRow(static_cast<std::size_t>(height), -1);
  if (lastShown)
    for (int y = 0; y < height; ++y) {
      // Maps this row's middle frequency onto `last`. For example, a height of 100 up to 50 Hz and
      // a frequency of 24.75 Hz give row 50. A frequency above last.UpperFrequency gives a
      // negative row, and the lookup stays -1.
      const double row = std::floor(
          last.Height * (1 - PictureFrequency(y, height, upperFrequency) / last.UpperFrequency));
      if (row >= 0 && row < last.Height)
        lastRow[static_cast<std::size_t>(y)] = static_cast<int>(row);
    }
  for (int x = 0; x < width; ++x) {
    if (view.States[static_cast<std::size_t>(x)] != TSpectralColumnState::Pending) continue;
    // The clock at the middle of the column, placed on last's columns. Times outside last's view
    // give -1.
    const double clock = viewStart + (x + 0.5) * viewLength / width;
    const double at =
        lastShown ? std::floor((clock - last.ViewStart) / last.ViewLength * last.Width) : -1;
    const int lastX = at >= 0 && at < last.Width ? static_cast<int>(at) : -1;
    for (int y = 0; y < height; ++y) {
      const int row = lastRow[static_cast<std::size_t>(y)];
      const uint32_t shown = lastX >= 0 && row >= 0
                                 ? last.Pixels[static_cast<std::size_t>(row) * last.Width + lastX]
                                 : 0u;
      // Where `last` had nothing at that point, the pending colour marks the pixel.
      picture[static_cast<std::size_t>(y) * width + x] = shown != 0 ? shown : kPendingColour;
    }
  }
}

std::string FrequencyText(double frequency, const FormatSettings& settings) {
  // Switching at 999.5 rather than 1000 keeps "1000 Hz" from appearing: 999.6 shows as "1.00 kHz".
  const bool kilo = std::abs(frequency) >= 999.5;
  const double value = kilo ? frequency / 1000 : frequency;
  const double size = std::abs(value);
  // Thresholds set where rounding would carry over. For example, 9.996 shows as "10.0" and 99.96
  // shows as "100".
  const int decimals = size >= 99.95 ? 0 : size >= 9.995 ? 1 : 2;
  return FloatToStrF(value, TFloatFormat::ffFixed, 15, decimals, settings) +
         (kilo ? " kHz" : " Hz");
}

std::string DecibelText(double db, const FormatSettings& settings) {
  return FloatToStrF(db, TFloatFormat::ffFixed, 15, 1, settings) + " dB";
}

std::string ScaleValueText(double value, const FormatSettings& settings) {
  return FloatToStrGeneral(value, 6, settings);
}

std::vector<double> RoundTicks(double low, double high, int pixels, int spacing) {
  std::vector<double> ticks;
  const double span = high - low;
  if (!(span > 0) || !std::isfinite(span) || pixels <= 0) return ticks;
  // The value span that `spacing` pixels cover. The step is the smallest of 1, 2, 5 or 10 times a
  // power of ten at or above it. For example, 0..100 over 400 pixels at a spacing of 50 gives
  // 12.5, which becomes a step of 20, with ticks 0, 20, ..., 100.
  const double least = span * std::max(spacing, 1) / pixels;
  double step = std::pow(10.0, std::floor(std::log10(least)));
  for (const double factor : {1.0, 2.0, 5.0, 10.0})
    if (step * factor >= least * (1 - 1e-9)) {
      step *= factor;
      break;
    }
  for (double k = std::ceil(low / step - 1e-9); k * step <= high + step * 1e-9; ++k)
    ticks.push_back(k * step == 0 ? 0 : k * step);
  return ticks;
}

}  // namespace korvane
