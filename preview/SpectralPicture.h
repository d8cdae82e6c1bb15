// From spectral arrays to the picture of a trace's band: the columns of a view, the colour
// range, the perceptual colour map and the upper frequency shown.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "FormatSettings.h"

namespace korvane {

// The colour range of the power shown, in dB: LowDb and below is the darkest colour, HighDb
// and above the brightest.
struct TPowerRange {
  double LowDb = 0;
  double HighDb = 1;

  bool operator==(const TPowerRange&) const = default;
};

// The default colour range: from this fraction of the powers in view to this one.
inline constexpr double kLowPowerFraction = 0.05;
inline constexpr double kHighPowerFraction = 0.995;

// The colour of `t` (0 darkest .. 1 brightest, held to that) as 0xFFRRGGBB: black through
// purple, red and orange to pale yellow, its lightness rising all the way, so that the picture
// reads the same printed in grey.
uint32_t SpectralColour(double t);

// The upper frequencies a person can choose for a signal sampled at `sampleFrequency`: 30,
// 50 and 100 Hz where they lie below half of it, then half of it (the whole range, the
// default).
std::vector<double> UpperFrequencyChoices(double sampleFrequency);

// What each pixel column of a view shows.
enum class TSpectralColumnState : uint8_t {
  Gap,      // no sample was recorded under it: drawn grey
  Pending,  // not computed yet
  Shown,
};

// The powers under each pixel column of a view of one signal.
struct TSpectralView {
  double SampleFrequency = 0;
  int32_t SegmentSamples = 0;                // N: Rows() = N / 2 + 1 powers a column
  std::vector<TSpectralColumnState> States;  // per pixel column
  std::vector<const float*> Columns;         // a Shown column's powers; nullptr otherwise

  int32_t Width() const { return static_cast<int32_t>(States.size()); }
  int32_t Rows() const { return SegmentSamples / 2 + 1; }
};

// The colour range of a view: the fixed range when given, else from the kLowPowerFraction to
// the kHighPowerFraction of the powers (in dB) of its shown columns at frequencies up to
// `upperFrequency` (a sample of at most some 65536 of them). Without any power above zero the
// range is 0..1 dB; a range of no width is widened to 1 dB.
TPowerRange SpectralColourRange(const TSpectralView& view, double upperFrequency,
                                const std::optional<TPowerRange>& fixed = std::nullopt,
                                double lowFraction = kLowPowerFraction,
                                double highFraction = kHighPowerFraction);

// The frequency in the middle of pixel row `y` (0 at the top) of a band `height` pixels high
// showing 0 Hz (bottom) to `upperFrequency` (top).
double PictureFrequency(int y, int height, double upperFrequency);

// The power in dB the picture shows at pixel (x, y): the mean power of the rows whose
// frequencies fall in the pixel row (the nearest row where none does); none for a column that
// is not shown.
std::optional<double> PictureDb(const TSpectralView& view, int x, int y, int height,
                                double upperFrequency);

// The picture of a view `height` pixels high, 0 Hz at the bottom and `upperFrequency` at the
// top, as 0xAARRGGBB pixels row after row from the top: PictureDb's power through the colour
// map over `range`. Columns that are not shown are left transparent (0), for the drawing to
// fill (grey for a gap).
std::vector<uint32_t> SpectralPicture(const TSpectralView& view, int height, double upperFrequency,
                                      const TPowerRange& range);

// A picture as it was drawn, kept so that the next view can show it, stretched, in the columns
// whose powers it still waits for.
struct TShownPicture {
  std::vector<uint32_t> Pixels;  // row after row from the top, 0 where nothing was shown
  int Width = 0;
  int Height = 0;
  double ViewStart = 0;  // the clock seconds across its width
  double ViewLength = 0;
  double UpperFrequency = 0;  // at its top; 0 Hz at its bottom
};

// What a pending column shows where the picture before showed nothing there.
inline constexpr uint32_t kPendingColour = 0xFF2A2A33;

// Fills the pending columns of `picture` (SpectralPicture of `view`, `height` rows, the view
// spanning `viewLength` clock seconds from `viewStart` and 0 Hz to `upperFrequency`) from
// `last`: each pixel takes the one `last` showed at the same clock time and frequency, or
// kPendingColour where it showed none.
void FillPendingColumns(std::vector<uint32_t>& picture, const TSpectralView& view, int height,
                        double viewStart, double viewLength, double upperFrequency,
                        const TShownPicture& last);

// A frequency as the preview writes it, with three significant digits from 10 Hz on ("9.50 Hz",
// "10.0 Hz", "128 Hz", "2.56 kHz", "25.6 kHz"), in the regional settings' decimal separator.
std::string FrequencyText(double frequency,
                          const FormatSettings& settings = DefaultFormatSettings());

// A power in dB with one decimal ("-12.3 dB"), and a value of a scale (up to six significant
// digits: "25", "0.5"), in the regional settings' decimal separator.
std::string DecibelText(double db, const FormatSettings& settings = DefaultFormatSettings());
std::string ScaleValueText(double value, const FormatSettings& settings = DefaultFormatSettings());

// The values of a scale from `low` to `high` drawn `pixels` long whose ticks lie at least
// `spacing` pixels apart: the multiples between them of the smallest step 1, 2 or 5 x 10^n
// that keeps them so (none for a scale of no length).
std::vector<double> RoundTicks(double low, double high, int pixels, int spacing);

}  // namespace korvane
