// An independent reference for the filters for listening: second-order sections whose
// coefficients are derived by hand from their analog forms, run in direct form I in long
// double, causally and forward and backward over an odd extension. Header only.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace korvane::testing {

struct TBiquad {
  long double b0, b1, b2, a1, a2;  // a0 = 1
};

// A second-order Butterworth-type low-pass section of quality q through the bilinear transform
// with the cutoff prewarped: H(s) = 1 / (s^2 + s/q + 1) at s = (1/K)(z - 1)/(z + 1).
inline TBiquad LowPassBiquad(double cutoff, double q, double fs) {
  const long double k = std::tan(std::numbers::pi * cutoff / fs);
  const long double norm = 1 / (1 + k / q + k * k);
  const long double b0 = k * k * norm;
  return {b0, 2 * b0, b0, 2 * (k * k - 1) * norm, (1 - k / q + k * k) * norm};
}

// The first-order band-pass (one section): H(s) = B s / (s^2 + B s + W0^2) with both edges
// prewarped, c = 2 fs.
inline TBiquad BandPassBiquad(double low, double high, double fs) {
  const long double c = 2 * fs;
  const long double w1 = c * std::tan(std::numbers::pi * low / fs);
  const long double w2 = c * std::tan(std::numbers::pi * high / fs);
  const long double bw = w2 - w1, w0sq = w1 * w2;
  const long double d = c * c + bw * c + w0sq;
  return {bw * c / d, 0, -bw * c / d, (2 * w0sq - 2 * c * c) / d, (c * c - bw * c + w0sq) / d};
}

// The notch of quality q: zeros on the unit circle at w0, the -3 dB width w0 / q, its
// half-angle tangent beta: H(z) = g (1 - 2 cos w0 z^-1 + z^-2) / (1 - 2 g cos w0 z^-1 +
// (2 g - 1) z^-2), g = 1 / (1 + beta).
inline TBiquad NotchBiquad(double frequency, double q, double fs) {
  const long double w0 = 2 * std::numbers::pi * frequency / fs;
  const long double beta = std::tan(w0 / (2 * q));
  const long double g = 1 / (1 + beta);
  return {g, -2 * g * std::cos(w0), g, -2 * g * std::cos(w0), 2 * g - 1};
}

// The cascade run in direct form I over `x`; with Steady, each section starts as after its
// first input forever (inputs and outputs held at that value times its gain at 0 Hz).
inline std::vector<long double> RunReference(const std::vector<TBiquad>& cascade,
                                             std::vector<long double> x, bool steady) {
  for (const TBiquad& s : cascade) {
    const long double h = (s.b0 + s.b1 + s.b2) / (1 + s.a1 + s.a2);
    long double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    if (steady && !x.empty()) {
      x1 = x2 = x[0];
      y1 = y2 = h * x[0];
    }
    for (long double& v : x) {
      const long double y = s.b0 * v + s.b1 * x1 + s.b2 * x2 - s.a1 * y1 - s.a2 * y2;
      x2 = x1;
      x1 = v;
      y2 = y1;
      y1 = y;
      v = y;
    }
  }
  return x;
}

// Forward and backward over the stretch extended oddly by `pad` at each end.
inline std::vector<long double> ReferenceFiltFilt(const std::vector<TBiquad>& cascade,
                                                  const std::vector<long double>& x, size_t pad) {
  std::vector<long double> ext;
  for (size_t i = pad; i >= 1; --i) ext.push_back(2 * x.front() - x[i]);
  ext.insert(ext.end(), x.begin(), x.end());
  for (size_t i = 1; i <= pad; ++i) ext.push_back(2 * x.back() - x[x.size() - 1 - i]);
  std::vector<long double> y = RunReference(cascade, ext, true);
  std::reverse(y.begin(), y.end());
  y = RunReference(cascade, y, true);
  std::reverse(y.begin(), y.end());
  return {y.begin() + static_cast<std::ptrdiff_t>(pad), y.end() - static_cast<std::ptrdiff_t>(pad)};
}

}  // namespace korvane::testing
