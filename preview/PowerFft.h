// The power of each frequency bin of a window of real samples, through KissFFT: the one place
// the spectra meet the FFT library.
#pragma once

#include <cstdint>
#include <memory>

namespace korvane {

// |X_k|^2 for k = 0..N/2 of the discrete Fourier transform X of N real values (single
// precision, as the library is built). Any N of at least 2: a power of two or another length
// of small prime factors goes straight through the library; a length with a large prime
// factor (a window of 10007 samples) through a chirp transform of a power-of-two length, so
// that no length costs more than a few FFTs of twice its size. One object per thread.
class TPowerFft {
public:
  explicit TPowerFft(int32_t n);
  ~TPowerFft();
  TPowerFft(const TPowerFft&) = delete;
  TPowerFft& operator=(const TPowerFft&) = delete;

  int32_t Size() const { return m_Size; }
  int32_t Bins() const { return m_Size / 2 + 1; }
  // Reads Size() values from `in`, writes Bins() powers to `power`.
  void Power(const float* in, float* power);

private:
  struct TPlan;
  int32_t m_Size;
  std::unique_ptr<TPlan> m_Plan;
};

}  // namespace korvane
