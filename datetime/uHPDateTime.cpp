// High-precision date and time: whole days plus the time of day as 80-bit seconds.
#include "uHPDateTime.h"

#include <cmath>

#include "Exceptions.h"
#include "SysUtils.h"
#include "udStr.h"

namespace korvane {

namespace {

constexpr Extended kSecondsPerDay = 86400;

// Seconds of the time of day of x, to the millisecond, as the platform decodes it. A time
// that rounds up to the next midnight counts as 86400 seconds, so that the day carries.
Extended TimeOfDaySeconds(TDateTime x) {
  std::uint16_t hour = 0, minute = 0, second = 0, millisecond = 0;
  DecodeTime(x, hour, minute, second, millisecond);
  Extended seconds = static_cast<Extended>(hour * 3600 + minute * 60 + second) +
                     static_cast<Extended>(millisecond) / 1000;
  if (std::fabs(x - std::trunc(x)) >= 0.5 && seconds < kSecondsPerDay / 2) {
    seconds += kSecondsPerDay;
  }
  return seconds;
}

// One time part for the platform's time encoding; parts that cannot form a time fail.
std::uint16_t TimePart(Extended value) {
  if (!(value >= 0 && value <= 65535)) throw EConvertError("Invalid argument to time encode");
  return static_cast<std::uint16_t>(value);
}

// h x 3600 + m x 60 in 32-bit integer arithmetic, wrapping on overflow.
std::int32_t WholeSeconds(std::int32_t h, std::int32_t m) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(h) * 3600u +
                                   static_cast<std::uint32_t>(m) * 60u);
}

}  // namespace

TDateTime THPDateTime::GetDateTime() const {
  return static_cast<TDateTime>(static_cast<Extended>(m_Date) + m_Seconds / kSecondsPerDay);
}

TDateTime THPDateTime::GetTime() const {
  const Extended h = std::trunc(m_Seconds / 3600);
  Extended x = m_Seconds - h * 3600;
  const Extended m = std::trunc(x / 60);
  x = x - m * 60;
  const Extended s = std::trunc(x);
  const Extended ms = static_cast<Extended>(RoundHalfAway((x - s) * 1000));
  return EncodeTime(TimePart(h), TimePart(m), TimePart(s), TimePart(ms));
}

void THPDateTime::SetDate(TDateTime x) { m_Date = std::trunc(x); }

void THPDateTime::SetDateTime(TDateTime x) {
  SetDate(std::trunc(x));
  SetSeconds(TimeOfDaySeconds(x));
}

void THPDateTime::SetSeconds(Extended x) {
  // Whole days move into the date, as if one day were carried at a time: below 2^70 every
  // step of 86400 is exact, so the remainder is exactly fmod and the count exact.
  if (std::isfinite(x) && std::fabs(x) >= kSecondsPerDay) {
    const Extended rest = std::fmod(x, kSecondsPerDay);
    const Extended days = (x - rest) / kSecondsPerDay;
    m_Date = static_cast<TDateTime>(static_cast<Extended>(m_Date) + days);
    x = rest;
  }
  m_Seconds = x;
}

void THPDateTime::SetTime(TDateTime x) { SetSeconds(TimeOfDaySeconds(x)); }

void THPDateTime::SetTimeHMS(std::int32_t h, std::int32_t m, Extended s) {
  m_Seconds = static_cast<Extended>(WholeSeconds(h, m)) + s;
}

void THPDateTime::IncTime(std::int32_t h, std::int32_t m, Extended s) {
  const Extended hours = static_cast<Extended>(WholeSeconds(h, 0));
  const Extended minutes = static_cast<Extended>(WholeSeconds(0, m));
  Extended x = ((hours + m_Seconds) + minutes) + s;
  if (!std::isfinite(x)) {
    m_Seconds = x;
    return;
  }
  // Carry whole days up, then borrow them back, one day per step in effect.
  if (x >= kSecondsPerDay) {
    const Extended rest = std::fmod(x, kSecondsPerDay);
    m_Date = static_cast<TDateTime>(static_cast<Extended>(m_Date) + (x - rest) / kSecondsPerDay);
    x = rest;
  }
  if (x < 0) {
    const Extended rest = std::fmod(x, kSecondsPerDay);  // in (-86400, 0]
    Extended days = (rest - x) / kSecondsPerDay;
    x = rest;
    if (x < 0) {
      // The last step may round up to exactly 86400, as adding one day at a time would.
      x += kSecondsPerDay;
      days += 1;
    }
    m_Date = static_cast<TDateTime>(static_cast<Extended>(m_Date) - days);
  }
  m_Seconds = x;
}

IHPDateTimeRef THPDateTime::AddSeconds(Extended s) const {
  auto copy = std::make_shared<THPDateTime>(*this);
  copy->IncTime(0, 0, s);
  return copy;
}

void THPDateTime::Assign(const IHPDateTime& other) {
  m_Date = other.GetDate();
  m_Seconds = other.GetSeconds();
}

Extended THPDateTime::Difference(const IHPDateTime& other) const {
  return (static_cast<Extended>(m_Date) - static_cast<Extended>(other.GetDate())) * kSecondsPerDay +
         m_Seconds - other.GetSeconds();
}

Extended THPDateTime::DifferenceDateTime(TDateTime x) const { return Difference(*FromDateTime(x)); }

bool THPDateTime::Compare(const IHPDateTime& other, std::uint16_t code) const {
  // Day against day, then seconds against seconds. The other's day is its own Date, not its
  // date-time truncated: negative or unreduced seconds, a day before 1899 or a time that
  // rounds up to midnight in 64 bits would otherwise move it, and a value would not equal
  // its own copy.
  const TDateTime od = other.GetDate();
  const Extended os = other.GetSeconds();
  switch (code) {
    case hprEqual: return od == m_Date && os == m_Seconds;
    case hprNotEqual: return od != m_Date || os != m_Seconds;
    case hprLess: return od > m_Date || (od == m_Date && m_Seconds < os);
    case hprLessOrEqual: return od > m_Date || (od == m_Date && m_Seconds <= os);
    case hprGreater: return od < m_Date || (od == m_Date && m_Seconds > os);
    case hprGreaterOrEqual: return od < m_Date || (od == m_Date && m_Seconds >= os);
    default: throw EInvalidOperation("Operation not supported");
  }
}

bool THPDateTime::CompareDateTime(std::uint16_t code, TDateTime x) const {
  return Compare(*FromDateTime(x), code);
}

IHPDateTimeRef MakeHPDateTime() { return std::make_shared<THPDateTime>(); }

IHPDateTimeRef MakeHPDateTime(TDateTime x) { return FromDateTime(x); }

IHPDateTimeRef MakeHPDateTime(const IHPDateTime& other) {
  auto value = std::make_shared<THPDateTime>();
  value->Assign(other);
  return value;
}

IHPDateTimeRef FromDateTime(TDateTime x) {
  auto value = std::make_shared<THPDateTime>();
  value->SetDateTime(x);
  return value;
}

}  // namespace korvane
