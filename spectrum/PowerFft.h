// The power of each frequency bin of a segment of real samples, through KissFFT: the one place
// the spectra meet the FFT library.
#pragma once

#include <cstdint>
#include <memory>

namespace korvane {

// The precision of a transform: single (the quicker, for the spectral array's many segments:
// the library's C++ template on four segments at once where a length takes the real transform,
// its C functions, which Debian builds in single precision, otherwise), or double, through the
// C++ template (for a stretch's spectrum, whose weakest frequencies must stay exact far below
// the strongest).
enum class TFftPrecision { Single, Double };

// |X_k|^2 for k = 0..N/2 of the discrete Fourier transform X of N real values. Any N of at
// least 2: a power of two or another length of small prime factors goes straight through the
// library; a length with a large prime factor (a segment of 10007 samples) through a chirp
// transform of a power-of-two length, so that no length costs more than a few FFTs of twice
// its size. One object per thread.
class TPowerFft {
public:
  explicit TPowerFft(int32_t n, TFftPrecision precision = TFftPrecision::Single);
  ~TPowerFft();
  TPowerFft(const TPowerFft&) = delete;
  TPowerFft& operator=(const TPowerFft&) = delete;

  int32_t Size() const { return m_Size; }
  int32_t Bins() const { return m_Size / 2 + 1; }
  // Reads Size() values from `in`, writes Bins() powers to `power`: the float form for a
  // Single transform, the double form for a Double one (std::logic_error otherwise).
  void Power(const float* in, float* power);
  void Power(const double* in, double* power);
  // Four segments of a Single transform at once: in[w] holds segment w's Size() values, power[w]
  // receives its Bins() powers, as four calls of Power give them (to single precision). Where
  // the length goes through the library's real transform, the four are transformed side by
  // side, one in each lane of the processor's vector registers: about three times as quick.
  void PowerOfFour(const float* const* in, float* const* power);

private:
  template <typename T>
  class TPlan;
  int32_t m_Size;
  std::unique_ptr<TPlan<float>> m_Single;
  std::unique_ptr<TPlan<double>> m_Double;
};

}  // namespace korvane
