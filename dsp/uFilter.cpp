// Filter framework with numbered settings, and the first-order high-pass filter.
#include "uFilter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "Exceptions.h"

namespace korvane {

namespace {

// 2 pi in 80-bit precision.
constexpr Extended kTwoPi = 6.283185307179586477L;

[[noreturn]] void RaiseIndexOutOfRange() { throw ERangeError("Index out of range"); }

[[noreturn]] void RaiseUnsupportedKind() { throw EInvalidOperation("Operation not supported"); }

bool IsKnownKind(TSampleKind kind) {
  return static_cast<std::uint8_t>(kind) <= static_cast<std::uint8_t>(TSampleKind::skFloat64);
}

// Writes one filter result: integers rounded half to even and limited to +-32767 or
// +-2147483647 (never the most negative value); floats rounded to their format. A result
// that is not a number is written as 0. The integer conversion goes through double, which
// holds these integers exactly and converts without touching the x87 control word.
// With Marking, sets `*mark` (0 before) to 1 when the rounded result lay beyond the
// output's range, so that the limit held it: only where the limit acts, so that marking
// costs the filter's loop next to nothing.
template <bool Marking>
inline void StoreResult(std::int16_t& out, Extended s, std::uint8_t* mark) {
  // Rounding is monotonic, so a sum of magnitude 32768 or more (infinities included)
  // rounds to one that the limits catch, even where the shift loses its exactness.
  Extended r = RoundHalfEven(s);
  if (r > 32767) {
    r = 32767;
    if constexpr (Marking) *mark = 1;
  } else if (r < -32767) {
    if constexpr (Marking) *mark = r < -32768 ? 1 : 0;
    r = -32767;
  } else if (r != r) {
    r = 0;
  }
  out = static_cast<std::int16_t>(static_cast<int>(static_cast<double>(r)));
}

template <bool Marking>
inline void StoreResult(std::int32_t& out, Extended s, std::uint8_t* mark) {
  if (std::fabs(s) < 2147483648.0L) {
    Extended r = RoundHalfEven(s);
    if (r > 2147483647.0L) {
      r = 2147483647.0L;
      if constexpr (Marking) *mark = 1;
    } else if (r < -2147483647.0L) {
      r = -2147483647.0L;
    }
    out = static_cast<std::int32_t>(static_cast<double>(r));
  } else if (std::isnan(s)) {
    out = 0;
  } else {
    out = std::signbit(s) ? -2147483647 : 2147483647;
    // Halves round to the even neighbour: down to -2147483648 still lies within the range.
    if constexpr (Marking) *mark = !std::signbit(s) || s < -2147483648.5L ? 1 : 0;
  }
}

template <bool Marking>
inline void StoreResult(float& out, Extended s, std::uint8_t*) {
  out = static_cast<float>(s);
}
template <bool Marking>
inline void StoreResult(double& out, Extended s, std::uint8_t*) {
  out = static_cast<double>(s);
}

// The coefficient and history arrays one Filter call works on, and where it marks the
// outputs it held (null: nowhere).
struct IIRState {
  const std::vector<Extended>& b;
  const std::vector<Extended>& a;
  std::vector<Extended>& x;
  std::vector<Extended>& y;
  std::uint8_t* held;
};

// The mark of output `outIndex`; none without Marking (the marks are null then).
template <bool Marking>
inline std::uint8_t* MarkAt(std::uint8_t* held, std::int64_t outIndex) {
  if constexpr (Marking) return held + outIndex;
  return nullptr;
}

// Any order: the difference equation exactly as the arrays describe it.
template <bool Marking, typename In, typename Out>
void RunGeneral(const In* input, Out* output, std::int64_t first, std::int64_t last,
                std::int64_t outIndex, IIRState st) {
  const std::size_t feedBack = std::min(st.a.size(), st.y.size());
  const std::size_t feedForward = std::min(st.b.size(), st.x.size());
  for (std::int64_t i = first; i <= last; ++i, ++outIndex) {
    const Extended xn = static_cast<Extended>(input[i]);
    if (!st.x.empty()) st.x[0] = xn;
    Extended s = 0;
    for (std::size_t j = 1; j < feedBack; ++j) s += st.a[j] * st.y[j];
    for (std::size_t j = 0; j < feedForward; ++j) s += st.b[j] * st.x[j];
    StoreResult<Marking>(output[outIndex], s, MarkAt<Marking>(st.held, outIndex));
    for (std::size_t j = st.y.size(); j-- > 2;) st.y[j] = st.y[j - 1];
    if (st.y.size() > 1) st.y[1] = s;
    for (std::size_t j = st.x.size(); j-- > 1;) st.x[j] = st.x[j - 1];
  }
}

// First order (two feed-forward and two feedback coefficients): the same arithmetic in
// the same order, with coefficients and history held in locals.
// Kept out of line: inlined beside its other forms, GCC keeps the loop's constants on the
// stack and shuffles the x87 registers more, and the loop takes a sixth longer.
template <bool Marking, typename In, typename Out>
[[gnu::noinline]] void RunFirstOrder(const In* input, Out* output, std::int64_t first,
                                     std::int64_t last, std::int64_t outIndex, IIRState st) {
  const Extended a1 = st.a[1];
  const Extended b0 = st.b[0];
  const Extended b1 = st.b[1];
  Extended x0 = st.x[0], x1 = st.x[1];
  Extended y1 = st.y[1], y2 = st.y[2];
  std::uint8_t* const held = st.held;
  for (std::int64_t i = first; i <= last; ++i, ++outIndex) {
    x0 = static_cast<Extended>(input[i]);
    // Feedback first, then feed-forward; starting from the first product equals 0 + it.
    Extended s = a1 * y1;
    s += b0 * x0;
    s += b1 * x1;
    StoreResult<Marking>(output[outIndex], s, MarkAt<Marking>(held, outIndex));
    y2 = y1;
    y1 = s;
    x1 = x0;
  }
  st.x[0] = x0;
  st.x[1] = x1;
  st.y[1] = y1;
  st.y[2] = y2;
}

template <typename In, typename Out>
void Run(const void* input, void* output, std::int64_t first, std::int64_t last,
         std::int64_t outIndex, IIRState st) {
  const In* in = static_cast<const In*>(input);
  Out* out = static_cast<Out*>(output);
  const bool firstOrder =
      st.b.size() == 2 && st.a.size() == 2 && st.x.size() == 2 && st.y.size() == 3;
  if (st.held != nullptr) {
    // Unmarked until the limit holds an output.
    std::fill(st.held + outIndex, st.held + outIndex + (last - first + 1), std::uint8_t{0});
    if (firstOrder) return RunFirstOrder<true>(in, out, first, last, outIndex, st);
    return RunGeneral<true>(in, out, first, last, outIndex, st);
  }
  if (firstOrder) return RunFirstOrder<false>(in, out, first, last, outIndex, st);
  RunGeneral<false>(in, out, first, last, outIndex, st);
}

template <typename In>
void RunToOutput(TSampleKind outputKind, const void* input, void* output, std::int64_t first,
                 std::int64_t last, std::int64_t outIndex, IIRState st) {
  switch (outputKind) {
    case TSampleKind::skInt16:
      return Run<In, std::int16_t>(input, output, first, last, outIndex, st);
    case TSampleKind::skInt32:
      return Run<In, std::int32_t>(input, output, first, last, outIndex, st);
    case TSampleKind::skFloat32: return Run<In, float>(input, output, first, last, outIndex, st);
    case TSampleKind::skFloat64: return Run<In, double>(input, output, first, last, outIndex, st);
  }
  RaiseUnsupportedKind();
}

}  // namespace

// ---- TCustomFilter ------------------------------------------------------------------------

TCustomFilter::TCustomFilter() {
  SetSettingCount(1);
  m_SettingNames[0] = "Abstract Custom Filter";
}

TCustomFilter::~TCustomFilter() = default;

double TCustomFilter::GetSetting(std::int32_t Index) const {
  if (Index < 1 || Index > m_SettingCount) RaiseIndexOutOfRange();
  return m_SettingValues[static_cast<std::size_t>(Index)];
}

void TCustomFilter::SetSetting(std::int32_t Index, double Value) {
  if (Index < 0 || Index > m_SettingCount) RaiseIndexOutOfRange();
  m_SettingValues[static_cast<std::size_t>(Index)] = Value;
  m_Changed = true;
}

void TCustomFilter::SetSettingCount(std::int32_t Count) {
  if (Count < 0) RaiseIndexOutOfRange();
  m_SettingCount = Count;
  m_SettingNames.resize(static_cast<std::size_t>(Count) + 1);
  m_SettingValues.resize(static_cast<std::size_t>(Count) + 1, 0.0);
}

std::string TCustomFilter::GetSettingUnit(std::int32_t Index) const {
  if (Index < 1 || Index > m_SettingCount) RaiseIndexOutOfRange();
  return Index == kFilterGainSetting ? std::string() : std::string("Hz");
}

double TCustomFilter::GetSampleFrequency() const { return GetSetting(kSampleFrequencySetting); }
void TCustomFilter::SetSampleFrequency(double Value) { SetSetting(kSampleFrequencySetting, Value); }
double TCustomFilter::GetFilterGain() const { return GetSetting(kFilterGainSetting); }
void TCustomFilter::SetFilterGain(double Value) { SetSetting(kFilterGainSetting, Value); }

void TCustomFilter::Filter(std::span<const std::int16_t> Input, std::span<std::int16_t> Output) {
  if (m_InputKind != TSampleKind::skInt16 || m_OutputKind != TSampleKind::skInt16) {
    RaiseUnsupportedKind();
  }
  if (Output.size() < Input.size() ||
      Input.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    RaiseIndexOutOfRange();
  }
  if (Input.empty()) return;
  Filter(Input.data(), Output.data(), 0, static_cast<std::int32_t>(Input.size()) - 1, 0);
}

void TCustomFilter::RaiseSettingOutOfRange(std::int32_t Setting) const {
  throw ERangeError(std::string(ClassName()) + ": Filter setting " + std::to_string(Setting) +
                    " out of range");
}

// ---- TCustomIIRFilter ---------------------------------------------------------------------

TCustomIIRFilter::TCustomIIRFilter() {
  SetSettingCount(2);
  m_SettingNames[0] = "Abstract Custom IIRFilter";
  m_SettingNames[kSampleFrequencySetting] = "SampleFrequency";
  m_SettingNames[kFilterGainSetting] = "FilterGain";
}

TCustomIIRFilter::~TCustomIIRFilter() = default;

std::int32_t TCustomIIRFilter::Validate() const {
  // No recording has an infinite rate; refusing it keeps an infinite cutoff, which would
  // pass the cutoff test against it, from turning the coefficients into non-numbers.
  const double fs = GetSetting(kSampleFrequencySetting);
  if (!(fs > 0) || !std::isfinite(fs)) return kSampleFrequencySetting;
  return 0;
}

void TCustomIIRFilter::SetFilterGain(double Value) {
  TCustomFilter::SetFilterGain(Value);
  if (Validate() == 0) UpdateCoefficients();
}

void TCustomIIRFilter::UpdateCoefficients() {
  const std::int32_t invalid = Validate();
  if (invalid != 0) RaiseSettingOutOfRange(invalid);
  m_Changed = false;
}

void TCustomIIRFilter::Reset() {
  if (m_Changed) UpdateCoefficients();
  std::fill(m_InputHistory.begin(), m_InputHistory.end(), Extended(0));
  std::fill(m_OutputHistory.begin(), m_OutputHistory.end(), Extended(0));
}

void TCustomIIRFilter::Filter(const void* Input, void* Output, std::int32_t FirstIndex,
                              std::int32_t LastIndex, std::int32_t OutputStart) {
  if (!IsKnownKind(m_InputKind) || !IsKnownKind(m_OutputKind)) RaiseUnsupportedKind();
  if (m_Changed) UpdateCoefficients();
  if (LastIndex < FirstIndex) return;
  const std::int64_t outIndex = OutputStart < 0 ? FirstIndex : OutputStart;
  const IIRState state{m_FeedForward, m_FeedBack, m_InputHistory, m_OutputHistory, m_HeldMarks};
  switch (m_InputKind) {
    case TSampleKind::skInt16:
      return RunToOutput<std::int16_t>(m_OutputKind, Input, Output, FirstIndex, LastIndex, outIndex,
                                       state);
    case TSampleKind::skInt32:
      return RunToOutput<std::int32_t>(m_OutputKind, Input, Output, FirstIndex, LastIndex, outIndex,
                                       state);
    case TSampleKind::skFloat32:
      return RunToOutput<float>(m_OutputKind, Input, Output, FirstIndex, LastIndex, outIndex,
                                state);
    case TSampleKind::skFloat64:
      return RunToOutput<double>(m_OutputKind, Input, Output, FirstIndex, LastIndex, outIndex,
                                 state);
  }
}

// ---- THPFilter ----------------------------------------------------------------------------

THPFilter::THPFilter() {
  SetSettingCount(3);
  m_SettingNames[0] = "HP :First order high-pass";
  m_SettingNames[kCutoffSetting] = "-3dB frequency (Hz)";
}

std::int32_t THPFilter::Validate() const {
  const std::int32_t base = TCustomIIRFilter::Validate();
  if (base != 0) return base;
  const double cutoff = GetSetting(kCutoffSetting);
  if (!(cutoff >= 0 && cutoff <= GetSetting(kSampleFrequencySetting) / 2)) return kCutoffSetting;
  return 0;
}

void THPFilter::UpdateCoefficients() {
  TCustomIIRFilter::UpdateCoefficients();
  // Resizing keeps the history, so a recomputation between Filter calls continues smoothly.
  m_FeedForward.resize(2);
  m_InputHistory.resize(2);
  m_FeedBack.resize(2);
  m_OutputHistory.resize(3);
  const Extended fs = GetSetting(kSampleFrequencySetting);
  const Extended cutoff = GetSetting(kCutoffSetting);
  const double w = static_cast<double>(((1.0L / fs) / 2.0L) * (cutoff * kTwoPi));
  const double g = static_cast<double>(static_cast<Extended>(GetSetting(kFilterGainSetting)) /
                                       (static_cast<Extended>(w) + 1.0L));
  m_FeedForward[0] = g;
  m_FeedForward[1] = -static_cast<Extended>(g);
  m_FeedBack[0] = 1;
  m_FeedBack[1] = -(static_cast<Extended>(w) - 1.0L) / (static_cast<Extended>(w) + 1.0L);
}

}  // namespace korvane
