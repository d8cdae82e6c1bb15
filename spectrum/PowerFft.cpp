// The power of each frequency bin of a segment of real samples, through KissFFT.
#include "PowerFft.h"

#include <kiss_fft.h>
#include <kissfft.hh>

#include <algorithm>
#include <cmath>
#include <complex>
#include <new>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <type_traits>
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

// A C plan of the library, freed with it.
struct TKissFree {
  void operator()(void* plan) const { kiss_fft_free(plan); }
};
using TComplexPlan = std::unique_ptr<kiss_fft_state, TKissFree>;

// std::complex<float> is laid out as the library's {r, i} pair.
static_assert(sizeof(std::complex<float>) == sizeof(kiss_fft_cpx));
kiss_fft_cpx* Cpx(std::complex<float>* x) { return reinterpret_cast<kiss_fft_cpx*>(x); }
const kiss_fft_cpx* Cpx(const std::complex<float>* x) {
  return reinterpret_cast<const kiss_fft_cpx*>(x);
}

// Four single-precision values side by side in one vector register (SSE, in every x86-64
// processor). KissFFT's C++ template instantiated on it transforms four segments at once, each
// in its own lane, with the arithmetic of one segment. The template writes its constants as
// scalar_t(0.5) and (scalar_t)-1 and works out its twiddles through std::complex<TLanes>, exp,
// cos, sin and std::acos: a number becomes the same value in every lane, and those functions
// take lane 0 (the twiddles are alike in every lane) in double precision, as the library's C
// functions work theirs out. std::complex of a type other than float, double and long double is
// left to the library by the language; GNU libstdc++ does it with the plain formulas, which a
// test compares with the transform of one segment at a time.
typedef float TLaneValues __attribute__((vector_size(16)));

struct TLanes {
  TLaneValues V;

  TLanes() : V{} {}
  TLanes(double value) {  // implicit, as the template writes its constants
    const auto v = static_cast<float>(value);
    V = TLaneValues{v, v, v, v};
  }
  explicit TLanes(TLaneValues v) : V(v) {}
  explicit(false) operator double() const { return V[0]; }  // the template's std::acos(-1)

  TLanes& operator+=(const TLanes& o) {
    V += o.V;
    return *this;
  }
  TLanes& operator-=(const TLanes& o) {
    V -= o.V;
    return *this;
  }
  TLanes& operator*=(const TLanes& o) {
    V *= o.V;
    return *this;
  }
  TLanes& operator/=(const TLanes& o) {
    V /= o.V;
    return *this;
  }
  friend TLanes operator+(TLanes a, TLanes b) { return TLanes(a.V + b.V); }
  friend TLanes operator-(TLanes a, TLanes b) { return TLanes(a.V - b.V); }
  friend TLanes operator*(TLanes a, TLanes b) { return TLanes(a.V * b.V); }
  friend TLanes operator/(TLanes a, TLanes b) { return TLanes(a.V / b.V); }
  friend TLanes operator-(TLanes a) { return TLanes(-a.V); }
  // The twiddles' angles: a whole number times the angle step.
  friend TLanes operator*(std::size_t a, TLanes b) {
    return TLanes(static_cast<double>(a) * static_cast<double>(b));
  }
  friend TLanes operator/(TLanes a, std::size_t b) {
    return TLanes(static_cast<double>(a) / static_cast<double>(b));
  }
};

TLanes cos(TLanes a) { return TLanes(std::cos(static_cast<double>(a))); }
TLanes sin(TLanes a) { return TLanes(std::sin(static_cast<double>(a))); }
TLanes exp(TLanes a) { return TLanes(std::exp(static_cast<double>(a))); }

// The template reads an array of real values as one of complex values.
static_assert(sizeof(std::complex<TLanes>) == 2 * sizeof(TLanes));

}  // namespace

// One length in one precision: the library's real transform for an even length whose half
// has small factors, its complex transform for another length of small factors, or a chirp
// transform (Bluestein) over complex transforms of a power of two.
template <typename T>
class TPowerFft::TPlan {
public:
  using TComplex = std::complex<T>;

  explicit TPlan(int32_t n) : m_N(n) {
    if (n % 2 == 0 && LargestPrimeFactor(n / 2) <= kLargestDirectFactor) {
      m_Mode = TMode::Real;
      if constexpr (std::is_same_v<T, float>) {
        m_LaneTemplate.emplace(static_cast<std::size_t>(n / 2), false);
        m_LaneIn.resize(static_cast<std::size_t>(n));
        m_LaneOut.resize(static_cast<std::size_t>(n / 2));
      } else {
        m_ForwardTemplate.emplace(static_cast<std::size_t>(n / 2), false);
        m_Out.resize(static_cast<std::size_t>(n / 2));
      }
      return;
    }
    if (LargestPrimeFactor(n) <= kLargestDirectFactor) {
      m_Mode = TMode::Complex;
      MakeComplex(n, false);
      m_In.resize(static_cast<std::size_t>(n));
      m_Out.resize(static_cast<std::size_t>(n));
      return;
    }
    // X_k = w_k sum_j (x_j w_j) conj(w_(k-j)), w_j = exp(-i pi j^2 / N): a convolution done by
    // FFTs of a power of two at least 2N - 1 long.
    m_Mode = TMode::Chirp;
    int32_t m = 1;
    while (m < 2 * n - 1) m *= 2;
    MakeComplex(m, true);
    m_In.resize(static_cast<std::size_t>(m));
    m_Out.resize(static_cast<std::size_t>(m));
    m_Chirp.resize(static_cast<std::size_t>(n));
    std::vector<TComplex> kernel(static_cast<std::size_t>(m), TComplex(0, 0));
    for (int32_t j = 0; j < n; ++j) {
      // j^2 mod 2N keeps the angle exact for long segments.
      const auto square = static_cast<double>((int64_t{j} * j) % (2 * int64_t{n}));
      const double angle = -std::numbers::pi * square / n;
      const TComplex w(static_cast<T>(std::cos(angle)), static_cast<T>(std::sin(angle)));
      m_Chirp[static_cast<std::size_t>(j)] = w;
      kernel[static_cast<std::size_t>(j)] = std::conj(w);
      if (j > 0) kernel[static_cast<std::size_t>(m - j)] = std::conj(w);
    }
    m_ChirpSpectrum.resize(static_cast<std::size_t>(m));
    Transform(kernel.data(), m_ChirpSpectrum.data(), false);
  }

  void Power(const T* in, T* power) {
    const auto n = static_cast<std::size_t>(m_N);
    const std::size_t bins = n / 2 + 1;
    switch (m_Mode) {
      case TMode::Real:
        if constexpr (std::is_same_v<T, float>) {
          // The four-segment transform with the segment in every lane: one segment's powers are
          // those it has among any others.
          const T* four[4] = {in, in, in, in};
          T* powers[4] = {power, power, power, power};
          PowerOfFour(four, powers);
        } else {
          // The template packs 0 Hz and fs/2 into the first value.
          m_ForwardTemplate->transform_real(in, m_Out.data());
          power[0] = m_Out[0].real() * m_Out[0].real();
          power[n / 2] = m_Out[0].imag() * m_Out[0].imag();
          for (std::size_t k = 1; k < n / 2; ++k) power[k] = std::norm(m_Out[k]);
        }
        return;
      case TMode::Complex:
        for (std::size_t j = 0; j < n; ++j) m_In[j] = TComplex(in[j], 0);
        Transform(m_In.data(), m_Out.data(), false);
        for (std::size_t k = 0; k < bins; ++k) power[k] = std::norm(m_Out[k]);
        return;
      case TMode::Chirp: {
        const std::size_t m = m_In.size();
        for (std::size_t j = 0; j < n; ++j) m_In[j] = in[j] * m_Chirp[j];
        std::fill(m_In.begin() + static_cast<std::ptrdiff_t>(n), m_In.end(), TComplex(0, 0));
        Transform(m_In.data(), m_Out.data(), false);
        for (std::size_t j = 0; j < m; ++j) m_In[j] = m_Out[j] * m_ChirpSpectrum[j];
        Transform(m_In.data(), m_Out.data(), true);
        // |w_k| = 1, so the power is that of the convolution, scaled by the inverse's 1/M.
        const T scale = T(1) / static_cast<T>(m);
        for (std::size_t k = 0; k < bins; ++k) power[k] = std::norm(m_Out[k]) * scale * scale;
        return;
      }
    }
  }

  // Four segments: side by side in the lanes where the length takes the real transform, else
  // one after the other.
  void PowerOfFour(const T* const* in, T* const* power) {
    if (!m_LaneTemplate) {
      for (int w = 0; w < 4; ++w) Power(in[w], power[w]);
      return;
    }
    const auto n = static_cast<std::size_t>(m_N);
    for (std::size_t j = 0; j < n; ++j)
      m_LaneIn[j] = TLanes(TLaneValues{in[0][j], in[1][j], in[2][j], in[3][j]});
    // The template packs 0 Hz and fs/2 into the first value.
    m_LaneTemplate->transform_real(m_LaneIn.data(), m_LaneOut.data());
    const TLaneValues dc = m_LaneOut[0].real().V;
    const TLaneValues nyquist = m_LaneOut[0].imag().V;
    for (int w = 0; w < 4; ++w) {
      power[w][0] = dc[w] * dc[w];
      power[w][n / 2] = nyquist[w] * nyquist[w];
    }
    for (std::size_t k = 1; k < n / 2; ++k) {
      const TLaneValues re = m_LaneOut[k].real().V;
      const TLaneValues im = m_LaneOut[k].imag().V;
      const TLaneValues norm = re * re + im * im;
      for (int w = 0; w < 4; ++w) power[w][k] = norm[w];
    }
  }

private:
  enum class TMode { Real, Complex, Chirp };

  // The forward plan of `size`, and the inverse one when `inverse` (the chirp transform's).
  void MakeComplex(int32_t size, bool inverse) {
    if constexpr (std::is_same_v<T, float>) {
      m_Forward.reset(kiss_fft_alloc(size, 0, nullptr, nullptr));
      if (inverse) m_Inverse.reset(kiss_fft_alloc(size, 1, nullptr, nullptr));
      if (!m_Forward || (inverse && !m_Inverse)) throw std::bad_alloc();
    } else {
      m_ForwardTemplate.emplace(static_cast<std::size_t>(size), false);
      if (inverse) m_InverseTemplate.emplace(static_cast<std::size_t>(size), true);
    }
  }

  void Transform(const TComplex* in, TComplex* out, bool inverse) {
    if constexpr (std::is_same_v<T, float>)
      kiss_fft((inverse ? m_Inverse : m_Forward).get(), Cpx(in), Cpx(out));
    else
      (inverse ? m_InverseTemplate : m_ForwardTemplate)->transform(in, out);
  }

  int32_t m_N;
  TMode m_Mode = TMode::Real;
  TComplexPlan m_Forward, m_Inverse;
  // Double precision: the real transform of N / 2 or the complex one forward, and the complex
  // one inverse (the chirp transform's).
  std::optional<kissfft<T>> m_ForwardTemplate, m_InverseTemplate;
  std::optional<kissfft<TLanes>> m_LaneTemplate;  // single precision, four segments at once
  std::vector<TLanes> m_LaneIn;
  std::vector<std::complex<TLanes>> m_LaneOut;
  std::vector<TComplex> m_In, m_Out;
  std::vector<TComplex> m_Chirp;          // w_j, j < N
  std::vector<TComplex> m_ChirpSpectrum;  // the FFT of conj(w) laid out for a circular convolution
};

TPowerFft::TPowerFft(int32_t n, TFftPrecision precision) : m_Size(n) {
  if (n < 2) throw std::invalid_argument("an FFT needs at least 2 values");
  if (precision == TFftPrecision::Single)
    m_Single = std::make_unique<TPlan<float>>(n);
  else
    m_Double = std::make_unique<TPlan<double>>(n);
}

TPowerFft::~TPowerFft() = default;

void TPowerFft::Power(const float* in, float* power) {
  if (!m_Single) throw std::logic_error("a double-precision FFT given single-precision values");
  m_Single->Power(in, power);
}

void TPowerFft::PowerOfFour(const float* const* in, float* const* power) {
  if (!m_Single) throw std::logic_error("a double-precision FFT given single-precision values");
  m_Single->PowerOfFour(in, power);
}

void TPowerFft::Power(const double* in, double* power) {
  if (!m_Double) throw std::logic_error("a single-precision FFT given double-precision values");
  m_Double->Power(in, power);
}

}  // namespace korvane
