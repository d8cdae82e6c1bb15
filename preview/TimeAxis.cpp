// The preview's clock and time axis: times of day and dates of the recording's clock, the step
// between ticks at a zoom, and the ticks with their labels.
#include "TimeAxis.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "SysUtils.h"

namespace korvane {

namespace {

// Used both to wrap a time into one day and to split the clock's start into a day and a
// millisecond of it.
constexpr int64_t kMillisecondsPerDay = 86400000;
// 1 January 0001 and 31 December 9999 in days since 30 December 1899.
constexpr int64_t kFirstDay = -693593;
constexpr int64_t kLastDay = 2958465;

constexpr std::array<const char*, 12> kMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

std::string TimeOfDayText(double seconds, bool milliseconds) {
  // Rounding to the millisecond comes before wrapping, so 86399.9996 s becomes 86400000 ms and
  // wraps to "00:00:00".
  long long ms = std::llround(seconds * 1000);
  ms %= kMillisecondsPerDay;
  // The % keeps the sign of the dividend, so negative times wrap from the end of the day: -1.5 s
  // gives -1500, then 86398500, "23:59:58.500".
  if (ms < 0) ms += kMillisecondsPerDay;
  const long long s = ms / 1000;
  char text[32];
  if (milliseconds)
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%03lld", s / 3600, s / 60 % 60, s % 60,
                  ms % 1000);
  else
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  return text;
}

TPreviewClock::TPreviewClock(TDateTime start) {
  // A start outside 1..9999 or not finite returns early, so m_Known stays false with day and
  // millisecond 0, as for the default clock.
  const double ms = std::round(start * static_cast<double>(kMillisecondsPerDay));
  if (!std::isfinite(ms) || ms < static_cast<double>(kFirstDay * kMillisecondsPerDay) ||
      ms >= static_cast<double>((kLastDay + 1) * kMillisecondsPerDay))
    return;
  const auto total = static_cast<int64_t>(ms);
  m_Day = total / kMillisecondsPerDay;
  m_MillisecondOfDay = total % kMillisecondsPerDay;
  // Turns truncating division into flooring: a start of -0.25 days gives -21600000 ms, day 0
  // remainder -21600000, corrected to day -1 at 64800000 ms (18:00).
  if (m_MillisecondOfDay < 0) {
    m_MillisecondOfDay += kMillisecondsPerDay;
    --m_Day;
  }
  m_Known = true;
}

std::string TPreviewClock::DateText(int64_t days) const {
  if (!m_Known) return {};
  uint16_t year = 0;
  uint16_t month = 0;
  uint16_t day = 0;
  DecodeDate(static_cast<TDateTime>(m_Day + days), year, month, day);
  if (month == 0) return {};  // beyond the years 1..9999
  char text[48];
  // Month runs 1..12 here, so month - 1 indexes kMonthNames from 0.
  std::snprintf(text, sizeof text, "%d %s %04d", day, kMonthNames[month - 1u], year);
  return text;
}

std::string TPreviewClock::StartText() const {
  if (!m_Known) return {};
  return DateText() + " " + TimeOfDayText(DayOffset(), false);
}

const std::vector<double>& AxisSteps() {
  static const std::vector<double> steps = {
      0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1,  0.2,  0.5,  1,     2,     5,     10,   15,
      30,    60,    120,   300,  600,  900,  1800, 3600, 7200, 10800, 21600, 43200, 86400};
  return steps;
}

double AxisStep(double secondsPerPixel, int shortLabelRoom, int longLabelRoom) {
  const std::vector<double>& steps = AxisSteps();
  // Example: at 0.01 s a pixel, long room 80 and short room 60, step 0.5 spans 50 pixels and
  // fails, step 1 spans 100 and is chosen.
  for (const double step : steps)
    if (step / secondsPerPixel >= (step < 1 ? longLabelRoom : shortLabelRoom)) return step;
  return steps.back();
}

std::vector<TAxisTick> AxisTicks(const TPreviewClock& clock, double viewStart, double viewLength,
                                 double step) {
  std::vector<TAxisTick> ticks;
  if (!(step > 0) || !std::isfinite(viewStart) || !std::isfinite(viewLength)) return ticks;
  // Round times of the clock: counted from the midnight before the start.
  const double dayOffset = clock.DayOffset();
  // Ticks are counted from the midnight before the start, so they fall on round times of day; the
  // 1e-9 keeps a time already on a multiple from being pushed to the next one.
  const double first = std::ceil((dayOffset + viewStart) / step - 1e-9) * step;
  for (double a = first; a <= dayOffset + viewStart + viewLength; a += step) {
    // Clock is turned back into seconds after the start by taking off the day offset.
    TAxisTick tick{a - dayOffset, TimeOfDayText(a, step < 1)};
    if (step >= 86400 && clock.Known())
      tick.Label = clock.DateText(static_cast<int64_t>(a / 86400));
    ticks.push_back(std::move(tick));
  }
  return ticks;
}

}  // namespace korvane
