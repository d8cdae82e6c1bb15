// Subsampling without aliasing: one channel's values low-passed below the new half-rate and
// decimated by the subsample factor, a stretch at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace korvane {

// The low-pass and decimation by k of one channel's values over a stretch of a known length,
// with libsoxr at its high quality (linear phase, the pass band to 91% of the new half-rate,
// nothing above it folded back within 20 bits). The values come in pieces of any length, in
// order; each output value is multiplied by k, so that a slow signal comes out at the level
// the sum of k samples gives it. Output value m lies at the moment of input value m x k (the
// filter's delay is taken out), and the stretch's W input values give exactly W div k output
// values: the last ones come when the stretch's last value is added. The output of a stretch
// does not depend on the pieces it came in.
class TResampler {
public:
  // Decimation by `factor` (2 or more) of a stretch of `inputValues` values.
  TResampler(int32_t factor, int64_t inputValues);
  ~TResampler();
  TResampler(const TResampler&) = delete;
  TResampler& operator=(const TResampler&) = delete;

  // Adds the next `count` values of the stretch (those beyond its end are left out) and
  // appends the output values they complete to `out`.
  void Add(const double* values, int64_t count, std::vector<double>& out);

  // Output values given so far, and in all.
  int64_t OutputGiven() const { return m_Given; }
  int64_t OutputValues() const { return m_OutputValues; }

private:
  struct TState;
  // Appends up to the output values still to come, passing `input` (none: the filter's tail).
  void Process(const double* input, size_t count, std::vector<double>& out);

  int32_t m_Factor;
  int64_t m_InputLeft;
  int64_t m_OutputValues;
  int64_t m_Given = 0;
  std::unique_ptr<TState> m_State;
};

}  // namespace korvane
