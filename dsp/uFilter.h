// Filter framework with numbered settings, and the first-order high-pass filter.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Types.h"

namespace korvane {

// Element kind of an input or output array.
enum class TSampleKind : std::uint8_t {
  skInt16 = 0,    // 16-bit signed integer
  skInt32 = 1,    // 32-bit signed integer
  skFloat32 = 2,  // 32-bit float
  skFloat64 = 3,  // 64-bit float
};

// The numbers of the settings: every recursive filter has the first two, the high-pass
// filter also the third.
inline constexpr std::int32_t kSampleFrequencySetting = 1;  // Hz
inline constexpr std::int32_t kFilterGainSetting = 2;       // a plain factor
inline constexpr std::int32_t kCutoffSetting = 3;           // the -3 dB frequency, Hz

// An abstract filter with numbered, named settings. Settings are numbered 1 to
// SettingCount; entry 0 of the names holds the filter's name.
class TCustomFilter {
public:
  virtual ~TCustomFilter();
  TCustomFilter(const TCustomFilter&) = delete;
  TCustomFilter& operator=(const TCustomFilter&) = delete;

  TSampleKind InputKind() const { return m_InputKind; }
  void SetInputKind(TSampleKind kind) { m_InputKind = kind; }
  TSampleKind OutputKind() const { return m_OutputKind; }
  void SetOutputKind(TSampleKind kind) { m_OutputKind = kind; }
  std::int32_t SettingCount() const { return m_SettingCount; }
  // SettingCount + 1 entries: 0 the filter's name, i the name of setting i.
  const std::vector<std::string>& SettingNames() const { return m_SettingNames; }
  // SettingCount + 1 entries; entry 0 carries no meaning.
  const std::vector<double>& SettingValues() const { return m_SettingValues; }
  // The settings changed since the coefficients were last computed.
  bool Changed() const { return m_Changed; }
  // The class name used in error messages ("THPFilter").
  virtual std::string_view ClassName() const { return "TCustomFilter"; }

  // Value of setting Index (1..SettingCount); otherwise ERangeError "Index out of range".
  double GetSetting(std::int32_t Index) const;
  // Stores a setting (Index 0..SettingCount, 0 being the meaningless entry) and marks the
  // settings changed; nothing is recomputed at once. Otherwise ERangeError "Index out of range".
  void SetSetting(std::int32_t Index, double Value);
  // Resizes names and values to Count + 1 entries, keeping existing ones.
  void SetSettingCount(std::int32_t Count);

  // Unit of setting Index (1..SettingCount): empty for the gain (2), "Hz" for every other.
  virtual std::string GetSettingUnit(std::int32_t Index) const;
  // 0 when the settings are usable, else the number of the first invalid setting.
  virtual std::int32_t Validate() const = 0;
  virtual double GetSampleFrequency() const;
  virtual void SetSampleFrequency(double Value);
  virtual double GetFilterGain() const;
  virtual void SetFilterGain(double Value);
  // Filters the input elements FirstIndex..LastIndex (ascending) into Output from element
  // OutputStart on, or from FirstIndex on when OutputStart is negative (Output may then be
  // the same array as Input). The arrays hold elements of InputKind and OutputKind; the
  // caller keeps the indices inside both arrays. An empty range (LastIndex < FirstIndex)
  // processes nothing.
  virtual void Filter(const void* Input, void* Output, std::int32_t FirstIndex,
                      std::int32_t LastIndex, std::int32_t OutputStart) = 0;
  // Recomputes the coefficients when needed and clears the history.
  virtual void Reset() = 0;

  // Where Filter marks, for each element it writes, whether it held it: at the output's
  // index 1 when the rounded value of an integer output lay beyond the output kind's range
  // (-32768..32767 or -2147483648..2147483647) and the limit held it, else 0. Nothing is
  // marked while it is null (as at creation). A value that rounds to the most negative
  // number of the range is written one above it, as every integer output is limited
  // symmetrically, but marked 0: it lay within the range. The caller owns the marks and
  // keeps them as long as the output.
  void SetHeldMarks(std::uint8_t* marks) { m_HeldMarks = marks; }

  // Filters all of Input into Output from element 0 on. Both kinds must be skInt16
  // (otherwise EInvalidOperation "Operation not supported") and Output at least as long as
  // Input (otherwise ERangeError "Index out of range").
  void Filter(std::span<const std::int16_t> Input, std::span<std::int16_t> Output);

protected:
  TCustomFilter();

  // The range error "%s: Filter setting %d out of range" for this class.
  [[noreturn]] void RaiseSettingOutOfRange(std::int32_t Setting) const;

  TSampleKind m_InputKind = TSampleKind::skInt16;
  TSampleKind m_OutputKind = TSampleKind::skInt16;
  std::int32_t m_SettingCount = 0;
  std::vector<std::string> m_SettingNames;
  std::vector<double> m_SettingValues;
  bool m_Changed = true;
  std::uint8_t* m_HeldMarks = nullptr;
};

// A recursive filter: y[n] = sum a[j] y[n-j] (j >= 1) + sum b[j] x[n-j] (j >= 0), in 80-bit
// precision. The history persists between Filter calls.
class TCustomIIRFilter : public TCustomFilter {
public:
  ~TCustomIIRFilter() override;

  std::string_view ClassName() const override { return "TCustomIIRFilter"; }
  const std::vector<Extended>& FeedForward() const { return m_FeedForward; }
  const std::vector<Extended>& FeedBack() const { return m_FeedBack; }
  // Entry 0 the current input x[n], entry 1 x[n-1], ...
  const std::vector<Extended>& InputHistory() const { return m_InputHistory; }
  // Entry 1 the previous unrounded output y[n-1], entry 2 y[n-2], ...; entry 0 unused.
  const std::vector<Extended>& OutputHistory() const { return m_OutputHistory; }

  // 1 unless SampleFrequency is a finite number above 0.
  std::int32_t Validate() const override;
  // Stores the gain and recomputes the coefficients at once when the settings are valid.
  void SetFilterGain(double Value) override;
  // Recomputes the coefficients first when a setting changed (the history stays).
  // Integer outputs are rounded half to even and limited to +-32767 (16-bit) or
  // +-2147483647 (32-bit); a result that is not a number is written as 0.
  void Filter(const void* Input, void* Output, std::int32_t FirstIndex, std::int32_t LastIndex,
              std::int32_t OutputStart) override;
  using TCustomFilter::Filter;
  // Recomputes the coefficients when a setting changed, then clears the history.
  void Reset() override;
  // Checks the settings (ERangeError "%s: Filter setting %d out of range" naming the first
  // invalid one; nothing changes then) and computes the coefficients.
  virtual void UpdateCoefficients();

protected:
  TCustomIIRFilter();

  std::vector<Extended> m_FeedForward;
  std::vector<Extended> m_FeedBack;
  std::vector<Extended> m_InputHistory;
  std::vector<Extended> m_OutputHistory;
};

// First-order high-pass filter. Settings: 1 SampleFrequency (Hz), 2 FilterGain (a plain
// factor), 3 the -3 dB (cutoff) frequency (Hz).
//   y[n] = (1 - w)/(1 + w) y[n-1] + FilterGain/(1 + w) (x[n] - x[n-1]),  w = pi cutoff / fs
class THPFilter : public TCustomIIRFilter {
public:
  THPFilter();

  std::string_view ClassName() const override { return "THPFilter"; }
  // The base test, then 3 unless 0 <= cutoff <= SampleFrequency / 2.
  std::int32_t Validate() const override;
  void UpdateCoefficients() override;
};

}  // namespace korvane
