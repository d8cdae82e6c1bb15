// The band a person marks on the preview for listening, as the preview draws it.
#include "ListeningBand.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "PowerSpectrum.h"
#include "SpectralPicture.h"
#include "ReplayFrequency.h"

namespace korvane {

namespace {

// `frequency` on the multiples of `step` (a 1, 2 or 5 x 10^n), taken by division where the
// step is a fraction so that 8.5 stays 8.5 and not 8.500000000000002.
double RoundToStep(double frequency, double step) {
  // A fractional step is handled as whole units per hertz: for step 0.5, perHz is 2, and 8.4
  // becomes round(16.8) / 2 = 8.5. Rounding 1 / step keeps perHz whole even when 0.1 is not exact.
  if (step < 1) {
    const double perHz = std::round(1 / step);
    return std::round(frequency * perHz) / perHz;
  }
  return std::round(frequency / step) * step;
}

// The largest multiple of `step` below `limit`.
double MultipleBelow(double limit, double step) {
  // This is strictly below the limit even when the limit is itself a multiple: limit 50 with step
  // 5 gives (10 - 1) x 5 = 45, and limit 52 gives (11 - 1) x 5 = 50.
  if (step < 1) {
    const double perHz = std::round(1 / step);
    return (std::ceil(limit * perHz) - 1) / perHz;
  }
  return (std::ceil(limit / step) - 1) * step;
}

// The band's filter is one that can be made for `fs`: its edges inside 0..fs/2.
bool Designable(const TListeningBand& band, double fs) {
  const double nyquist = fs / 2;
  switch (band.Kind) {
    case TListeningBandKind::LowPass: return band.High > 0 && band.High < nyquist;
    case TListeningBandKind::BandPass:
      return band.Low > 0 && band.Low < band.High && band.High < nyquist;
    // Notches are checked one by one in BandMagnitude, which skips any notch outside 0..fs/2.
    case TListeningBandKind::Notch: return true;  // each notch on its own
  }
  return false;
}

// A frequency as a band's edge is written: up to one decimal.
std::string EdgeText(double frequency, const FormatSettings& settings) {
  return ScaleValueText(std::round(frequency * 10) / 10, settings);
}

// A frequency of the sound: to the hertz from 10 Hz on, else with one decimal.
std::string HeardText(double frequency, const FormatSettings& settings) {
  return frequency >= 10 ? ScaleValueText(std::round(frequency), settings)
                         : EdgeText(frequency, settings);
}

}  // namespace

double BandStep(double resolution) {
  double step = 0.1;
  // The negated test also sends a NaN resolution to 0.1, and so does a resolution of 0.1 or less.
  if (!(resolution > step) || !std::isfinite(resolution)) return step;
  double decade = std::pow(10.0, std::floor(std::log10(resolution)));
  for (const double factor : {5.0, 2.0, 1.0})
    if (decade * factor <= resolution * (1 + 1e-9)) return std::max(decade * factor, step);
  return std::max(decade, step);
}

std::optional<TListeningBand> BandBetween(double a, double b, double resolution,
                                          double sampleFrequency, int32_t order) {
  if (!(sampleFrequency > 0) || !std::isfinite(a) || !std::isfinite(b)) return std::nullopt;
  const double step = BandStep(resolution);
  const double nyquist = sampleFrequency / 2;
  const double lower = std::max(std::min(a, b), 0.0);
  double high = RoundToStep(std::max(a, b), step);
  // A high edge at or above Nyquist drops to the largest step below it: fs 100 with step 2 gives
  // 48.
  if (high >= nyquist) high = MultipleBelow(nyquist, step);
  double low = RoundToStep(lower, step);
  // For example, at 0.5 Hz a pixel, a lower end of 0.7 Hz is within 0.75 Hz of zero, so the band
  // becomes a low-pass.
  const bool fromZero = lower <= 1.5 * std::max(resolution, 0.0) * (1 + 1e-9) || low <= 0;
  // This is tested before fromZero, so a drag lying wholly at 0 Hz gives no band rather than a
  // low-pass at 0.
  if (!(high > 0)) return std::nullopt;
  if (fromZero) return TListeningBand{TListeningBandKind::LowPass, 0, high, {}, order};
  // Rounding, or the drop below Nyquist, can leave low at or above high, and then there is no
  // band.
  if (!(low < high)) return std::nullopt;
  return TListeningBand{TListeningBandKind::BandPass, low, high, {}, order};
}

std::optional<TListeningBand> BandOfRows(int fromY, int toY, int height, double upperFrequency,
                                         double sampleFrequency, int32_t order) {
  if (height <= 0 || !(upperFrequency > 0)) return std::nullopt;
  // Rows outside the picture are pulled to its edge rows.
  fromY = std::clamp(fromY, 0, height - 1);
  toY = std::clamp(toY, 0, height - 1);
  // The resolution passed on is one pixel row in hertz.
  return BandBetween(PictureFrequency(fromY, height, upperFrequency),
                     PictureFrequency(toY, height, upperFrequency), upperFrequency / height,
                     sampleFrequency, order);
}

std::vector<TRowRange> BandRows(const TListeningBand& band, int height, double upperFrequency) {
  std::vector<TRowRange> rows;
  if (height <= 0 || !(upperFrequency > 0)) return rows;
  const double perHz = height / upperFrequency;
  // The rows whose middle frequency lies from `low` to `high`.
  const auto between = [&](double low, double high) {
    // Row y has its middle at (height - 0.5 - y) / perHz. With height 100 and 50 Hz (perHz 2), a
    // band from 10 to 20 Hz gives top = ceil(59.5) = 60 and bottom = floor(79.5) = 79. The 1e-9
    // keeps a row whose middle lies exactly on an edge.
    const int top = std::max(static_cast<int>(std::ceil(height - 0.5 - high * perHz - 1e-9)), 0);
    const int bottom =
        std::min(static_cast<int>(std::floor(height - 0.5 - low * perHz + 1e-9)), height - 1);
    if (top <= bottom) rows.push_back({top, bottom});
  };
  switch (band.Kind) {
    case TListeningBandKind::LowPass: between(0, band.High); break;
    case TListeningBandKind::BandPass: between(band.Low, band.High); break;
    case TListeningBandKind::Notch:
      for (const double notch : band.Notches) {
        if (!(notch >= 0 && notch <= upperFrequency)) continue;
        // The row whose frequencies hold the notch's; the top row takes the upper frequency.
        const int y = std::max(height - 1 - static_cast<int>(std::floor(notch * perHz)), 0);
        rows.push_back({y, y});
      }
      break;
  }
  return rows;
}

double BandMagnitude(const TListeningBand& band, double frequency, double sampleFrequency) {
  // A band that cannot be designed draws as passing every frequency, with magnitude 1.
  if (!(sampleFrequency > 0) || !Designable(band, sampleFrequency)) return 1;
  const double pi = std::numbers::pi;
  const double fs = sampleFrequency;
  const double f = std::clamp(frequency, 0.0, fs / 2);
  // An order below 1 is treated as 1.
  const int n = std::max(band.Order, 1);
  double magnitude = 1;
  switch (band.Kind) {
    case TListeningBandKind::LowPass: {
      // At Nyquist, tan(pi f / fs) has no finite value, so the low-pass is taken as fully closed
      // there.
      if (f >= fs / 2) {
        magnitude = 0;
        break;
      }
      // At the cutoff the ratio is 1, so the magnitude is 1 / sqrt 2, the -3 dB point, whatever
      // the order.
      const double ratio = std::tan(pi * f / fs) / std::tan(pi * band.High / fs);
      magnitude = 1 / std::sqrt(1 + std::pow(ratio, 2 * n));
      break;
    }
    case TListeningBandKind::BandPass: {
      // At 0 Hz, w is 0 and would divide by zero; both ends of the range are taken as closed.
      if (f <= 0 || f >= fs / 2) {
        magnitude = 0;
        break;
      }
      const double w = std::tan(pi * f / fs);
      const double w1 = std::tan(pi * band.Low / fs), w2 = std::tan(pi * band.High / fs);
      // Where w^2 = w1 w2, the band's prewarped geometric centre, lowPass is 0 and the magnitude
      // is 1.
      const double lowPass = (w * w - w1 * w2) / (w * (w2 - w1));
      magnitude = 1 / std::sqrt(1 + std::pow(std::abs(lowPass), 2 * n));
      break;
    }
    case TListeningBandKind::Notch:
      for (const double notch : band.Notches) {
        if (!(notch > 0 && notch < fs / 2)) continue;
        const double w0 = 2 * pi * notch / fs;
        const double beta = std::tan(w0 / kPreviewNotchQuality / 2);
        const double gain = 1 / (1 + beta);
        // At f = notch, z1 = e^(-j w0) and the numerator becomes z1 (2 cos w0 - 2 cos w0) = 0, so
        // each notch reaches zero at its own frequency.
        const std::complex<double> z1 = std::polar(1.0, -2 * pi * f / fs), z2 = z1 * z1;
        const std::complex<double> numerator = gain * (1.0 - 2 * std::cos(w0) * z1 + z2);
        const std::complex<double> denominator =
            1.0 - 2 * gain * std::cos(w0) * z1 + (2 * gain - 1) * z2;
        magnitude *= std::abs(numerator / denominator);
      }
      break;
  }
  // Running the filter forward and backward applies it twice, so the magnitude is squared.
  return band.ZeroPhase ? magnitude * magnitude : magnitude;
}

std::string ListeningBandText(const TListeningBand& band, double sampleFrequency, double replayRate,
                              int32_t subSample, const FormatSettings& settings) {
  // The heard frequencies appear only when the replay rate, subSample and sampling frequency are
  // all positive.
  const bool heard = replayRate > 0 && subSample > 0 && sampleFrequency > 0;
  const auto sound = [&](double f) {
    return SoundFrequency(f, replayRate, subSample, sampleFrequency);
  };
  std::string text;
  switch (band.Kind) {
    case TListeningBandKind::LowPass:
      text = "low-pass " + EdgeText(band.High, settings) + " Hz";
      if (heard) text += ", heard at " + HeardText(sound(band.High), settings) + " Hz";
      break;
    case TListeningBandKind::BandPass:
      text =
          "band " + EdgeText(band.Low, settings) + "\u2013" + EdgeText(band.High, settings) + " Hz";
      if (heard)
        text += ", heard at " + HeardText(sound(band.Low), settings) + "\u2013" +
                HeardText(sound(band.High), settings) + " Hz";
      break;
    case TListeningBandKind::Notch: {
      std::string at, atSound;
      for (const double notch : band.Notches) {
        // Each frequency after the first is preceded by a comma. Both lists are built every time,
        // but atSound is used only when heard is true.
        at += (at.empty() ? "" : ", ") + EdgeText(notch, settings) + " Hz";
        atSound += (atSound.empty() ? "" : ", ") + HeardText(sound(notch), settings) + " Hz";
      }
      text = (band.Notches.size() == 1 ? "notch " : "notches ") + at;
      if (heard && !band.Notches.empty()) text += ", heard at " + atSound;
      break;
    }
  }
  return text;
}

}  // namespace korvane
