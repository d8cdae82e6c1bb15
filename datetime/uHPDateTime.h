// High-precision date and time: whole days plus the time of day as 80-bit seconds.
#pragma once

#include <cstdint>
#include <memory>

#include "Types.h"

namespace korvane {

// Relation codes of Compare and CompareDateTime (the value itself on the left).
enum THPRelation : std::uint16_t {
  hprEqual = 14,
  hprNotEqual = 15,
  hprLess = 16,
  hprLessOrEqual = 17,
  hprGreater = 18,
  hprGreaterOrEqual = 19,
};

class IHPDateTime;
// Values are shared by reference counting; one lives as long as a reference to it exists.
using IHPDateTimeRef = std::shared_ptr<IHPDateTime>;

// An instant with the day and the time of day kept apart.
class IHPDateTime {
public:
  virtual ~IHPDateTime() = default;

  // Whole days since 30 December 1899.
  virtual TDateTime GetDate() const = 0;
  // Date + Seconds / 86400.
  virtual TDateTime GetDateTime() const = 0;
  // Seconds since the start of the day.
  virtual Extended GetSeconds() const = 0;
  // The time of day as a date-time fraction, to the millisecond. Raises EConvertError
  // "Invalid argument to time encode" when the seconds do not form a time of day.
  virtual TDateTime GetTime() const = 0;
  // Date := x truncated toward zero; the seconds stay.
  virtual void SetDate(TDateTime x) = 0;
  // The day and the time of day of x (the time to the millisecond).
  virtual void SetDateTime(TDateTime x) = 0;
  // Whole days of x move into the date; the rest (with the sign of x) stays as seconds.
  virtual void SetSeconds(Extended x) = 0;
  // The time of day of x, to the millisecond; the date stays.
  virtual void SetTime(TDateTime x) = 0;
  // Seconds := h x 3600 + m x 60 + s, not reduced to one day; the date stays.
  virtual void SetTimeHMS(std::int32_t h, std::int32_t m, Extended s) = 0;
  // Adds the time and carries whole days so that 0 <= Seconds < 86400.
  virtual void IncTime(std::int32_t h, std::int32_t m, Extended s) = 0;
  // A new value s seconds later; this one is unchanged.
  virtual IHPDateTimeRef AddSeconds(Extended s) const = 0;
  // Copies the date and the seconds of other.
  virtual void Assign(const IHPDateTime& other) = 0;
  // Seconds from other to this value: positive when this value is later.
  virtual Extended Difference(const IHPDateTime& other) const = 0;
  virtual Extended DifferenceDateTime(TDateTime x) const = 0;
  // This value <relation> other. A code outside 14..19 raises EInvalidOperation
  // "Operation not supported".
  virtual bool Compare(const IHPDateTime& other, std::uint16_t code) const = 0;
  virtual bool CompareDateTime(std::uint16_t code, TDateTime x) const = 0;
};

class THPDateTime final : public IHPDateTime {
public:
  // 30 December 1899, midnight.
  THPDateTime() = default;

  TDateTime GetDate() const override { return m_Date; }
  TDateTime GetDateTime() const override;
  Extended GetSeconds() const override { return m_Seconds; }
  TDateTime GetTime() const override;
  void SetDate(TDateTime x) override;
  void SetDateTime(TDateTime x) override;
  void SetSeconds(Extended x) override;
  void SetTime(TDateTime x) override;
  void SetTimeHMS(std::int32_t h, std::int32_t m, Extended s) override;
  void IncTime(std::int32_t h, std::int32_t m, Extended s) override;
  IHPDateTimeRef AddSeconds(Extended s) const override;
  void Assign(const IHPDateTime& other) override;
  Extended Difference(const IHPDateTime& other) const override;
  Extended DifferenceDateTime(TDateTime x) const override;
  bool Compare(const IHPDateTime& other, std::uint16_t code) const override;
  bool CompareDateTime(std::uint16_t code, TDateTime x) const override;

private:
  TDateTime m_Date = 0;
  Extended m_Seconds = 0;
};

// A zero value (30 December 1899, midnight).
IHPDateTimeRef MakeHPDateTime();
// A value set from a date-time number (SetDateTime).
IHPDateTimeRef MakeHPDateTime(TDateTime x);
// A copy of other.
IHPDateTimeRef MakeHPDateTime(const IHPDateTime& other);
// A new value set from a date-time number.
IHPDateTimeRef FromDateTime(TDateTime x);

}  // namespace korvane
