// The filters for listening: Butterworth low-pass and band-pass designs and notches as
// second-order sections, the sections run causally, and run forward and backward (zero-phase)
// over a whole stretch.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace korvane {

// One second-order section: b0 b1 b2 a0 a1 a2, a0 being 1.
using TSosSection = std::array<double, 6>;
// A cascade of sections, the first applied first.
using TSos = std::vector<TSosSection>;

// The quality factor of a notch.
inline constexpr double kNotchQuality = 30;
// The Butterworth orders a design takes.
inline constexpr int32_t kMinBandOrder = 1;
inline constexpr int32_t kMaxBandOrder = 8;

// The digital Butterworth low-pass of `order` (1..8) with its -3 dB point at `cutoff` Hz, for
// the sampling frequency `fs`: the analog prototype's poles, moved to the cutoff prewarped,
// the bilinear transform, and the poles and zeros paired into sections nearest first, the
// poles nearest the unit circle in the last section and the gain in the first.
// 0 < cutoff < fs / 2.
TSos ButterworthLowPass(int32_t order, double cutoff, double fs);
// The band-pass of `order` (2 x order poles, `order` sections) between the -3 dB points `low`
// and `high` Hz: 0 < low < high < fs / 2.
TSos ButterworthBandPass(int32_t order, double low, double high, double fs);
// A notch at `frequency` Hz of quality factor `quality` (its -3 dB width frequency / quality):
// one section. 0 < frequency < fs / 2.
TSosSection NotchSection(double frequency, double quality, double fs);

// The samples a zero-phase run adds at each end of a stretch: three times the taps of the
// cascade (2 per section and 1), less the sections whose b2 and a2 are both 0.
int32_t SosPadLength(const TSos& sos);

// The cascade run causally in direct form II transposed, in double precision. The state lasts
// between Filter calls.
class TSosFilter {
public:
  explicit TSosFilter(TSos sos);

  const TSos& Sos() const { return m_Sos; }
  // At rest: as after zeros forever.
  void Reset();
  // As after `value` forever: each section's steady state for a constant input.
  void SetSteadyState(double value);
  // Filters `count` values in place.
  void Filter(double* values, int64_t count);
  // Filters `count` values in place, from the last to the first.
  void FilterBackward(float* values, int64_t count);

private:
  TSos m_Sos;
  std::vector<std::array<double, 2>> m_State;
  std::vector<std::array<double, 2>> m_SteadyState;  // per unit of a constant input
};

// A cascade run forward and backward over a stretch, so that nothing moves in time: the
// stretch extended at each end by SosPadLength samples mirrored about its end sample (odd
// extension; at most the stretch's samples less one), each pass started in the steady state
// of its first value. The forward pass goes as the values come (Add); Finish runs the
// backward pass over what it kept, one float a value of the stretch and its extensions.
class TZeroPhaseFilter {
public:
  // For a stretch of `count` values. Allocates the store at once (4 bytes a value).
  TZeroPhaseFilter(TSos sos, int64_t count);

  // The next `n` values of the stretch, in order.
  void Add(const double* values, int64_t n);
  // After the stretch's last value: the backward pass.
  void Finish();
  // The result for the stretch's values, in order (after Finish).
  const float* Values() const { return m_Store.data() + m_Edge; }
  int64_t Count() const { return m_Count; }

private:
  void Start();
  void Forward(double value);

  TSosFilter m_Filter;
  int64_t m_Count;
  int64_t m_Edge;
  std::vector<float> m_Store;
  int64_t m_Stored = 0;         // values of the store written by the forward pass
  std::vector<double> m_Head;   // the first Edge + 1 values, until the pass starts
  std::vector<double> m_Tail;   // the last Edge + 1 values so far (a ring)
  int64_t m_Added = 0;
  bool m_Started = false;
};

}  // namespace korvane
