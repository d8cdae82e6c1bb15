// The band a person marks on the preview for listening: a Butterworth low-pass or band-pass, or
// notches, as the preview draws it: the frequencies a drag marks, the pixel rows it shades on a
// spectral array, the filter's magnitude at a frequency and the band in words.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "FormatSettings.h"

namespace korvane {

// Which filter the band is.
enum class TListeningBandKind { LowPass, BandPass, Notch };

// The filter order a band marked in the preview takes until the main window says otherwise,
// and the quality factor of a notch (its -3 dB width is its frequency / quality).
inline constexpr int32_t kPreviewBandOrder = 4;
inline constexpr double kPreviewNotchQuality = 30;

// A band as the preview holds it.
struct TListeningBand {
  TListeningBandKind Kind = TListeningBandKind::BandPass;
  double Low = 0;                    // band-pass: the low -3 dB edge, Hz
  double High = 0;                   // low-pass: the cutoff; band-pass: the high edge, Hz
  std::vector<double> Notches = {};  // notch: their frequencies, Hz
  int32_t Order = kPreviewBandOrder;
  bool ZeroPhase = false;  // run forward and backward: the magnitude squared

  bool operator==(const TListeningBand&) const = default;
};

// The step a band's edges are rounded to when `resolution` Hz lie between neighbouring pixels:
// the largest of 0.1, 0.2, 0.5, 1, 2, 5, 10 ... Hz not above it (0.1 Hz at the least).
double BandStep(double resolution);

// The band a drag marks between the frequencies `a` and `b` (either order) on a scale of
// `resolution` Hz a pixel, for a signal sampled at `sampleFrequency`: a band-pass between them,
// its edges rounded to BandStep(resolution); a low-pass up to the higher one when the lower
// lies within a pixel and a half of 0 Hz (the drag started or ended on the bottom row). The
// edges stay below half the sampling frequency. nullopt for a drag of no width (both ends
// round to the same frequency) or without a sampling frequency.
std::optional<TListeningBand> BandBetween(double a, double b, double resolution,
                                          double sampleFrequency,
                                          int32_t order = kPreviewBandOrder);

// The band a drag marks on a spectral array `height` pixel rows high showing 0 Hz (bottom) to
// `upperFrequency` (top), from pixel row `fromY` to `toY` (0 at the top): BandBetween the
// frequencies in the middle of those rows, a pixel row being upperFrequency / height.
std::optional<TListeningBand> BandOfRows(int fromY, int toY, int height, double upperFrequency,
                                         double sampleFrequency, int32_t order = kPreviewBandOrder);

// Pixel rows from Top to Bottom, both included (0 at the top).
struct TRowRange {
  int Top = 0;
  int Bottom = 0;

  bool operator==(const TRowRange&) const = default;
};

// The rows of an array `height` rows high (0 Hz to `upperFrequency`) that the band covers: a
// band-pass's rows whose middle frequency lies between its edges, a low-pass's up to its
// cutoff, and for each notch the row of its frequency; none outside the picture.
std::vector<TRowRange> BandRows(const TListeningBand& band, int height, double upperFrequency);

// The magnitude (0..1) of the band's filter at `frequency` Hz for a signal sampled at
// `sampleFrequency`, as the digital filter has it: a Butterworth after the bilinear transform,
// |H|^2 = 1 / (1 + L^(2n)), L = tan(pi f / fs) / tan(pi fc / fs) for a low-pass and, for a
// band-pass between f1 and f2 with W = tan(pi f / fs), W1 and W2 its edges prewarped,
// L = (W^2 - W1 W2) / (W (W2 - W1)); a notch the biquad of quality kPreviewNotchQuality
// (numerator 1 - 2 cos w0 z^-1 + z^-2), notches multiplied. Zero-phase: squared. 1 for a band
// whose edges do not lie inside 0..fs/2.
double BandMagnitude(const TListeningBand& band, double frequency, double sampleFrequency);

// The band in words, its frequencies with up to one decimal: "band 8–12 Hz", "low-pass 12 Hz",
// "notch 50 Hz" ("notches 50, 100 Hz"); with the replay settings known, where it is heard:
// "band 8–12 Hz, heard at 1600–2400 Hz" (the sound's frequencies f x replayRate x subSample /
// fs, to the hertz from 10 Hz on).
std::string ListeningBandText(const TListeningBand& band, double sampleFrequency,
                              double replayRate = 0, int32_t subSample = 0,
                              const FormatSettings& settings = DefaultFormatSettings());

}  // namespace korvane
