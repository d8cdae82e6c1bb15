// The preview's clock and time axis: times of day and dates of the recording's clock, the step
// between ticks at a zoom, and the ticks with their labels.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Types.h"

namespace korvane {

// A time of day from seconds after midnight: "13:05:09", or "13:05:09.250" with milliseconds;
// past midnight it starts again at "00:00:00".
std::string TimeOfDayText(double seconds, bool milliseconds);

// The recording's clock: when its second 0 was, to the millisecond, counted in whole days
// from 30 December 1899 and milliseconds into the day (days before that date count back from
// it, so the time of day is never negative).
class TPreviewClock {
public:
  // No start known: the clock's second 0 is midnight, and there are no dates.
  TPreviewClock() = default;
  // `start` as a TDateTime (days since 30 December 1899); not finite or beyond the years
  // 1..9999: no start known.
  explicit TPreviewClock(TDateTime start);

  bool Known() const { return m_Known; }
  // Seconds after midnight of the recording's start (0 when not known).
  double DayOffset() const { return static_cast<double>(m_MillisecondOfDay) / 1000; }
  // "13:05:09.250": the time of day `clock` seconds after the start.
  std::string TimeText(double clock) const { return TimeOfDayText(DayOffset() + clock, true); }
  // "5 Mar 2024": the date `days` whole days after the start's date; empty when not known or
  // outside the years 1..9999.
  std::string DateText(int64_t days = 0) const;
  // "5 Mar 2024 13:05:09": the start's date and time; empty when not known.
  std::string StartText() const;

private:
  bool m_Known = false;
  int64_t m_Day = 0;               // days since 30 December 1899
  int64_t m_MillisecondOfDay = 0;  // 0 .. 86399999
};

// The steps the axis chooses from, in seconds: from a millisecond to a day.
const std::vector<double>& AxisSteps();

// The smallest step whose ticks are at least the room of their label apart at
// `secondsPerPixel`: `shortLabelRoom` pixels for a label without milliseconds (steps from a
// second on), `longLabelRoom` with them (shorter steps). The longest step when none is.
double AxisStep(double secondsPerPixel, int shortLabelRoom, int longLabelRoom);

// A tick of the axis.
struct TAxisTick {
  double Clock = 0;   // clock seconds after the recording's start
  std::string Label;  // its time of day (milliseconds with steps below a second), or its date
                      // with steps of a day or more
};

// The ticks between viewStart and viewStart + viewLength (clock seconds), at the round times
// of the recording's clock that are multiples of `step` (a day step: at midnight).
std::vector<TAxisTick> AxisTicks(const TPreviewClock& clock, double viewStart, double viewLength,
                                 double step);

}  // namespace korvane
