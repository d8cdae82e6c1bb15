// The power of each frequency bin of a window of real samples, through KissFFT.
#include "PowerFft.h"

#include <kiss_fft.h>
#include <kiss_fftr.h>

#include <cmath>
#include <complex>
#include <new>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace korvane {

namespace {

// The library's generic butterfly costs p^2 for a prime factor p: beyond this a length goes
// through the chirp transform.
constexpr int32_t kLargestDirectFactor = 64;

int32_t LargestPrimeFactor(int32_t n) {
  int32_t largest = 1;
  for (int32_t p = 2; int64_t{p} * p <= n; ++p)
    while (n % p == 0) {
      largest = p;
      n /= p;
    }
  return n > 1 ? std::max(largest, n) : largest;
}

// A library plan, freed with it.
struct TKissFree {
  void operator()(void* plan) const { kiss_fft_free(plan); }
};
using TComplexPlan = std::unique_ptr<kiss_fft_state, TKissFree>;
using TRealPlan = std::unique_ptr<kiss_fftr_state, TKissFree>;

TComplexPlan ComplexPlan(int32_t n, bool inverse) {
  TComplexPlan plan(kiss_fft_alloc(n, inverse ? 1 : 0, nullptr, nullptr));
  if (!plan) throw std::bad_alloc();
  return plan;
}

float Norm(const kiss_fft_cpx& x) { return x.r * x.r + x.i * x.i; }

}  // namespace

// One of three ways, chosen by the length.
struct TPowerFft::TPlan {
  TRealPlan Real;        // an even length whose half has small factors
  TComplexPlan Forward;  // any other length of small factors, or the chirp's length
  TComplexPlan Inverse;  // the chirp's
  std::vector<kiss_fft_cpx> In, Out;
  std::vector<kiss_fft_cpx> Chirp;  // w_n = exp(-i pi n^2 / N), n < N
  std::vector<kiss_fft_cpx>
      ChirpSpectrum;  // the FFT of conj(w) laid out for a circular convolution
};

TPowerFft::TPowerFft(int32_t n) : m_Size(n), m_Plan(std::make_unique<TPlan>()) {
  if (n < 2) throw std::invalid_argument("an FFT needs at least 2 values");
  TPlan& plan = *m_Plan;
  if (n % 2 == 0 && LargestPrimeFactor(n / 2) <= kLargestDirectFactor) {
    plan.Real.reset(kiss_fftr_alloc(n, 0, nullptr, nullptr));
    if (!plan.Real) throw std::bad_alloc();
    plan.Out.resize(static_cast<std::size_t>(n / 2 + 1));
    return;
  }
  if (LargestPrimeFactor(n) <= kLargestDirectFactor) {
    plan.Forward = ComplexPlan(n, false);
    plan.In.resize(static_cast<std::size_t>(n));
    plan.Out.resize(static_cast<std::size_t>(n));
    return;
  }
  // Bluestein: X_k = w_k sum_j (x_j w_j) conj(w_(k-j)), a convolution done by FFTs of a power
  // of two at least 2N - 1 long.
  int32_t m = 1;
  while (m < 2 * n - 1) m *= 2;
  plan.Forward = ComplexPlan(m, false);
  plan.Inverse = ComplexPlan(m, true);
  plan.In.resize(static_cast<std::size_t>(m));
  plan.Out.resize(static_cast<std::size_t>(m));
  plan.Chirp.resize(static_cast<std::size_t>(n));
  std::vector<kiss_fft_cpx> kernel(static_cast<std::size_t>(m), kiss_fft_cpx{0, 0});
  for (int32_t j = 0; j < n; ++j) {
    // n^2 mod 2N keeps the angle exact for long windows.
    const auto square = static_cast<double>((int64_t{j} * j) % (2 * int64_t{n}));
    const double angle = -std::numbers::pi * square / n;
    const kiss_fft_cpx w{static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle))};
    plan.Chirp[static_cast<std::size_t>(j)] = w;
    const kiss_fft_cpx conjugate{w.r, -w.i};
    kernel[static_cast<std::size_t>(j)] = conjugate;
    if (j > 0) kernel[static_cast<std::size_t>(m - j)] = conjugate;
  }
  plan.ChirpSpectrum.resize(static_cast<std::size_t>(m));
  kiss_fft(plan.Forward.get(), kernel.data(), plan.ChirpSpectrum.data());
}

TPowerFft::~TPowerFft() = default;

void TPowerFft::Power(const float* in, float* power) {
  TPlan& plan = *m_Plan;
  const auto n = static_cast<std::size_t>(m_Size);
  const std::size_t bins = n / 2 + 1;
  if (plan.Real) {
    kiss_fftr(plan.Real.get(), in, plan.Out.data());
    for (std::size_t k = 0; k < bins; ++k) power[k] = Norm(plan.Out[k]);
    return;
  }
  if (!plan.Inverse) {
    for (std::size_t j = 0; j < n; ++j) plan.In[j] = {in[j], 0};
    kiss_fft(plan.Forward.get(), plan.In.data(), plan.Out.data());
    for (std::size_t k = 0; k < bins; ++k) power[k] = Norm(plan.Out[k]);
    return;
  }
  const std::size_t m = plan.In.size();
  for (std::size_t j = 0; j < n; ++j)
    plan.In[j] = {in[j] * plan.Chirp[j].r, in[j] * plan.Chirp[j].i};
  for (std::size_t j = n; j < m; ++j) plan.In[j] = {0, 0};
  kiss_fft(plan.Forward.get(), plan.In.data(), plan.Out.data());
  for (std::size_t j = 0; j < m; ++j) {
    const kiss_fft_cpx a = plan.Out[j];
    const kiss_fft_cpx b = plan.ChirpSpectrum[j];
    plan.In[j] = {a.r * b.r - a.i * b.i, a.r * b.i + a.i * b.r};
  }
  kiss_fft(plan.Inverse.get(), plan.In.data(), plan.Out.data());
  // |w_k| = 1, so the power is that of the convolution, scaled by the inverse's 1/M.
  const float scale = 1.0f / static_cast<float>(m);
  for (std::size_t k = 0; k < bins; ++k) power[k] = Norm(plan.Out[k]) * scale * scale;
}

}  // namespace korvane
