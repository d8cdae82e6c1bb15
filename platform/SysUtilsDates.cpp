// Date and time encoding, reading and formatting of the platform.
#include "SysUtils.h"

#include <array>
#include <chrono>
#include <cmath>
#include <ctime>

namespace korvane {

namespace {

// Days from 1 January of year 1 to 30 December 1899.
constexpr int64_t kDateDelta = 693594;
// Milliseconds in one day (24 × 60 × 60 × 1000); it turns day fractions into whole milliseconds
// and back.
constexpr int64_t kMSecsPerDay = 86400000;
// Date-times from 1 January 0001 to 31 December 9999 (the encodable range).
constexpr double kMinDateTime = -693593.0;
// This is 1 January 10000, the end of 31 December 9999. DecodeDate accepts day numbers only up to
// kMaxDateTime - 1 (2958465), which is the last day it decodes.
constexpr double kMaxDateTime = 2958466.0;

// These long month names serve "mmmm". The three-letter month names come from the settings
// instead, so only they follow the settings.
constexpr std::array<const char*, 12> kLongMonthNames{
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};
// Indexed by the writer's day of week, where 0 is Sunday, for "ddd".
constexpr std::array<const char*, 7> kShortDayNames{"Sun", "Mon", "Tue", "Wed",
                                                    "Thu", "Fri", "Sat"};
// Indexed the same way as kShortDayNames, for "dddd".
constexpr std::array<const char*, 7> kLongDayNames{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                   "Thursday", "Friday", "Saturday"};

// The clock's local date; used only when a text or the settings leave the year or month open.
void ClockDate(int& year, int& month) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r fills the caller's struct rather than shared static storage. tm_year counts from
  // 1900 and tm_mon from 0, hence the corrections below.
  localtime_r(&now, &local);
  year = local.tm_year + 1900;
  month = local.tm_mon + 1;
}

// Date-time split into whole days and milliseconds of the day. The time of day of a
// negative value counts away from zero: -1.25 is 29 December 1899, 6:00.
bool SplitDateTime(TDateTime value, int64_t& days, int64_t& milliseconds) {
  // NaN and infinities are refused before llround sees them. The range allows one extra day on
  // each side so that a time of day near either end still splits; DecodeDate trims those days
  // again.
  if (!std::isfinite(value) || value < kMinDateTime - 1 || value > kMaxDateTime + 1) return false;
  // Rounding to the nearest millisecond happens before the split, so 23:59:59.9996 gives total
  // 86400000, which is day 1 at 0 ms.
  const int64_t total = std::llround(value * static_cast<double>(kMSecsPerDay));
  // Integer division truncates toward zero. For -1.25, total is -108000000, so days is -1 and the
  // milliseconds are 21600000 (6:00).
  days = total / kMSecsPerDay;
  milliseconds = (total < 0 ? -total : total) % kMSecsPerDay;
  return true;
}

}  // namespace

// This is the Gregorian rule: 1900 is not a leap year, 2000 is.
bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // An invalid month gives 0, so TryEncodeDate's check `day > DaysInMonth` rejects any day for it.
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool TryEncodeDate(uint16_t year, uint16_t month, uint16_t day, TDateTime& value) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month))
    return false;
  // The count treats 1 January 0001 as day 1. It adds the days of the earlier months of this year,
  // 365 per earlier year, and the leap days of the earlier years. For 30 December 1899: y = 1898
  // gives 692770 + 474 - 18 + 4 = 693230. The months January to November add 334 and the day adds
  // 30, for 693594, which is exactly kDateDelta, so the value is 0.
  int64_t days = day;
  for (int m = 1; m < month; ++m) days += DaysInMonth(year, m);
  const int64_t y = year - 1;
  days += y * 365 + y / 4 - y / 100 + y / 400;
  // 1 January 0001 gives 1 - 693594 = -693593, the lower end of the range.
  value = static_cast<TDateTime>(days - kDateDelta);
  return true;
}

TDateTime EncodeDate(uint16_t year, uint16_t month, uint16_t day) {
  TDateTime value = 0;
  if (!TryEncodeDate(year, month, day, value))
    throw EConvertError("Invalid argument to date encode");
  return value;
}

bool TryEncodeTime(uint16_t hour, uint16_t minute, uint16_t second, uint16_t millisecond,
                   TDateTime& value) {
  // 24:00 and leap seconds are rejected; every field must stay below its unit.
  if (hour >= 24 || minute >= 60 || second >= 60 || millisecond >= 1000) return false;
  // Milliseconds since midnight, as a fraction of a day. 12:00 gives 43200000 / 86400000 = 0.5.
  const int64_t ms =
      ((static_cast<int64_t>(hour) * 60 + minute) * 60 + second) * 1000 + millisecond;
  value = static_cast<TDateTime>(ms) / static_cast<TDateTime>(kMSecsPerDay);
  return true;
}

TDateTime EncodeTime(uint16_t hour, uint16_t minute, uint16_t second, uint16_t millisecond) {
  TDateTime value = 0;
  if (!TryEncodeTime(hour, minute, second, millisecond, value))
    throw EConvertError("Invalid argument to time encode");
  return value;
}

void DecodeDate(TDateTime value, uint16_t& year, uint16_t& month, uint16_t& day) {
  // The outputs are cleared first, so every early return leaves all zeros.
  year = month = day = 0;
  int64_t days = 0;
  int64_t ms = 0;
  if (!SplitDateTime(value, days, ms)) return;
  // Days since 1 March of year 0 of the proleptic Gregorian calendar.
  const int64_t n = days + kDateDelta + 305;  // 1 January 0001 is day 306 from 1 March 0000
  // Here n < 306 means a day before 1 January 0001 and the second test means a day after 31
  // December 9999. Keeping n non-negative also makes the truncating divisions below act as floor
  // divisions.
  if (n < 306 || days > static_cast<int64_t>(kMaxDateTime) - 1) return;
  // The calendar is split into 400-year eras of 146097 days, each starting on 1 March, so the leap
  // day falls at the end of a year. Tracing value 0: n = 693899, era = 4, dayOfEra = 109511,
  // yearOfEra = 299, dayOfYear = 304, mp = 9, d = 30, m = 12, y = 1899.
  const int64_t era = n / 146097;
  const int64_t dayOfEra = n - era * 146097;
  const int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // mp numbers the months from March: 0 is March and 11 is February.
  const int64_t mp = (5 * dayOfYear + 2) / 153;
  const int64_t d = dayOfYear - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the next calendar year, because the computed year starts in
  // March.
  const int64_t y = yearOfEra + era * 400 + (m <= 2 ? 1 : 0);
  year = static_cast<uint16_t>(y);
  month = static_cast<uint16_t>(m);
  day = static_cast<uint16_t>(d);
}

void DecodeTime(TDateTime value, uint16_t& hour, uint16_t& minute, uint16_t& second,
                uint16_t& millisecond) {
  hour = minute = second = millisecond = 0;
  int64_t days = 0;
  int64_t ms = 0;
  if (!SplitDateTime(value, days, ms)) {
    // Beyond the calendar the time of day still comes from the fraction alone.
    if (!std::isfinite(value)) return;
    // Only the fraction is used here. fabs makes a negative fraction count away from zero, as the
    // split does, and the modulo turns a fraction that rounds up to a whole day into 0:00.
    ms = std::llround(std::fabs(value - std::trunc(value)) * static_cast<double>(kMSecsPerDay)) %
         kMSecsPerDay;
  }
  // The millisecond count is peeled into units from the smallest up. The hour stays below 24
  // because the count is below one day.
  millisecond = static_cast<uint16_t>(ms % 1000);
  ms /= 1000;
  second = static_cast<uint16_t>(ms % 60);
  ms /= 60;
  minute = static_cast<uint16_t>(ms % 60);
  hour = static_cast<uint16_t>(ms / 60);
}

int ReferenceYear(const FormatSettings& settings) {
  // A nonzero TwoDigitYearReference replaces the clock's year, which keeps two-digit years
  // repeatable.
  if (settings.TwoDigitYearReference != 0) return settings.TwoDigitYearReference;
  int year = 0;
  int month = 0;
  ClockDate(year, month);
  return year;
}

// ---- Reading -----------------------------------------------------------------------------

namespace {

// A cursor over the text with the platform reader's scanning steps; only code 32 is a blank.
struct Scanner {
  // The scanner holds a reference, so the string must outlive it; every Scanner here lives inside
  // one call.
  const std::string& Text;
  size_t Pos = 0;

  void SkipBlanks() {
    while (Pos < Text.size() && Text[Pos] == ' ') ++Pos;
  }
  bool AtEnd() const { return Pos >= Text.size(); }
  // Up to four digits (a value below 10000); false when there is none.
  bool Number(int& value, int& length) {
    SkipBlanks();
    const size_t start = Pos;
    int n = 0;
    // The test n < 1000 stops reading once four significant digits are in. "12345" reads 1234 and
    // leaves "5", which then fails the separator or end check. Leading zeros keep n at 0, so
    // "0005" is read whole, with length 4.
    while (Pos < Text.size() && Text[Pos] >= '0' && Text[Pos] <= '9' && n < 1000) {
      n = n * 10 + (Text[Pos] - '0');
      ++Pos;
    }
    // No digit after the blanks means failure; the blanks stay consumed.
    if (Pos == start) return false;
    value = n;
    // The length counts every character read, leading zeros included. TryStrToDate uses it to tell
    // "05" (a two-digit year) from "0005" (year 5).
    length = static_cast<int>(Pos - start);
    return true;
  }
  // A separator, blanks allowed before it; a blank separator is one or more blanks.
  bool Char(char c) {
    // Blanks are consumed even when no separator follows. For a blank separator, success means at
    // least one blank was skipped. A '\0' separator never matches.
    const size_t before = Pos;
    SkipBlanks();
    if (c == ' ') return Pos > before;
    if (c != '\0' && Pos < Text.size() && Text[Pos] == c) {
      ++Pos;
      return true;
    }
    return false;
  }
  bool Word(const std::string& word) {
    SkipBlanks();
    // An empty word never matches, so an empty AM or PM string in the settings is skipped. Pos
    // never exceeds the size here, so the subtraction cannot wrap.
    if (word.empty() || Text.size() - Pos < word.size()) return false;
    if (!SameText(std::string_view(Text).substr(Pos, word.size()), word)) return false;
    Pos += word.size();
    return true;
  }
};

enum class DateOrder { MDY, DMY, YMD };

// The first unquoted d, m or y letter decides the order. "yyyy/mm/dd" gives YMD, "dd.mm.yyyy"
// gives DMY, and a format with no such letter gives MDY.
DateOrder GetDateOrder(const std::string& shortDateFormat) {
  char quote = '\0';  // letters of quoted text are not fields
  for (char c : shortDateFormat) {
    if (quote != '\0') {
      if (c == quote) quote = '\0';
      continue;
    }
    switch (c) {
      case '"':
      case '\'': quote = c; break;
      case 'd':
      case 'D': return DateOrder::DMY;
      case 'm':
      case 'M': return DateOrder::MDY;
      case 'y':
      case 'Y': return DateOrder::YMD;
      default: break;
    }
  }
  return DateOrder::MDY;
}

}  // namespace

bool TryStrToDate(const std::string& s, TDateTime& value, const FormatSettings& settings) {
  Scanner scan{s};
  const DateOrder order = GetDateOrder(settings.ShortDateFormat);
  int n[3] = {0, 0, 0};
  int length[3] = {0, 0, 0};
  int count = 0;
  // One to three numbers are read. A separator that is not followed by a number fails the whole
  // text.
  if (!scan.Number(n[0], length[0])) return false;
  count = 1;
  if (scan.Char(settings.DateSeparator)) {
    if (!scan.Number(n[1], length[1])) return false;
    count = 2;
    if (scan.Char(settings.DateSeparator)) {
      if (!scan.Number(n[2], length[2])) return false;
      count = 3;
    }
  }
  int year = 0;
  int month = 0;
  int day = 0;
  if (count == 3) {
    int yearLength = 0;
    switch (order) {
      case DateOrder::MDY:
        year = n[2];
        yearLength = length[2];
        month = n[0];
        day = n[1];
        break;
      case DateOrder::DMY:
        year = n[2];
        yearLength = length[2];
        month = n[1];
        day = n[0];
        break;
      case DateOrder::YMD:
        year = n[0];
        yearLength = length[0];
        month = n[1];
        day = n[2];
        break;
    }
    // A year written with one or two digits is placed in the window. With reference 2024 the base
    // is 1974: "30" becomes 1930, which is below 1974, so it becomes 2030; "80" stays 1980. A year
    // of three or more digits, "0030" included, is taken as written.
    if (yearLength <= 2) {
      // The 100 years from 50 before to 49 after the reference year.
      const int centuryBase = ReferenceYear(settings) - 50;
      year += centuryBase / 100 * 100;
      if (year < centuryBase) year += 100;
    }
  } else {
    int clockYear = 0;
    int clockMonth = 0;
    ClockDate(clockYear, clockMonth);
    // With one or two numbers, the year is the reference year, or the clock's year when none is
    // set.
    year = settings.TwoDigitYearReference != 0 ? settings.TwoDigitYearReference : clockYear;
    if (count == 2) {
      // Day and month are read in that order only for DMY; MDY and YMD both read the month first.
      if (order == DateOrder::DMY) {
        day = n[0];
        month = n[1];
      } else {
        month = n[0];
        day = n[1];
      }
    } else {
      // A single number is the day of the clock's current month.
      day = n[0];
      month = clockMonth;
    }
  }
  // One trailing separator is allowed, so "24.12." is read like "24.12".
  scan.Char(settings.DateSeparator);
  scan.SkipBlanks();
  if (!scan.AtEnd()) return false;
  // The ranges are checked before the narrowing casts, so no out-of-range value can wrap into a
  // valid uint16_t.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  return TryEncodeDate(static_cast<uint16_t>(year), static_cast<uint16_t>(month),
                       static_cast<uint16_t>(day), value);
}

TDateTime StrToDate(const std::string& s, const FormatSettings& settings) {
  TDateTime value = 0;
  if (!TryStrToDate(s, value, settings)) throw EConvertError("'" + s + "' is not a valid date");
  return value;
}

bool TryStrToTime(const std::string& s, TDateTime& value, const FormatSettings& settings) {
  Scanner scan{s};
  int baseHour = -1;
  // The AM/PM marker is matched against the settings' strings first, then against the literal "AM"
  // and "PM", all ignoring case.
  auto scanAmPm = [&]() {
    if (scan.Word(settings.TimeAMString) || scan.Word("AM"))
      baseHour = 0;
    else if (scan.Word(settings.TimePMString) || scan.Word("PM"))
      baseHour = 12;
  };
  scanAmPm();
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
  int length = 0;
  // Hour and minute are required, so "12" alone fails. Seconds and milliseconds are optional, and
  // the milliseconds are read only after seconds.
  if (!scan.Number(hour, length)) return false;
  if (!scan.Char(settings.TimeSeparator)) return false;
  if (!scan.Number(minute, length)) return false;
  if (scan.Char(settings.TimeSeparator)) {
    if (!scan.Number(second, length)) return false;
    if (scan.Char(settings.DecimalSeparator) || scan.Char('.')) {
      if (!scan.Number(millisecond, length)) return false;
    }
  }
  // An AM/PM marker may lead or trail the time; the trailing one is tried only when none led.
  if (baseHour < 0) scanAmPm();
  if (baseHour >= 0) {
    // With a marker, the hour must be 1 to 12. 12 AM becomes 0, 12 PM becomes 12 and 3 PM becomes
    // 15.
    if (hour == 0 || hour > 12) return false;
    if (hour == 12) hour = 0;
    hour += baseHour;
  }
  scan.SkipBlanks();
  if (!scan.AtEnd()) return false;
  if (hour > 23 || minute > 59 || second > 59 || millisecond > 999) return false;
  return TryEncodeTime(static_cast<uint16_t>(hour), static_cast<uint16_t>(minute),
                       static_cast<uint16_t>(second), static_cast<uint16_t>(millisecond), value);
}

TDateTime StrToTime(const std::string& s, const FormatSettings& settings) {
  TDateTime value = 0;
  if (!TryStrToTime(s, value, settings)) throw EConvertError("'" + s + "' is not a valid time");
  return value;
}

// ---- Formatting --------------------------------------------------------------------------

namespace {

std::string TwoDigits(int n) {
  std::string s = std::to_string(n);
  // Pads only to two characters; a number of 100 or more stays as it is.
  return s.size() < 2 ? "0" + s : s;
}

std::string PaddedNumber(int n, int width) {
  std::string s = std::to_string(n);
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), '0');
  return s;
}

bool StartsWithText(std::string_view s, size_t pos, std::string_view word) {
  // The comparison ignores case, so "AM/PM" matches "am/pm". Callers pass pos within the text, so
  // the subtraction does not wrap.
  return s.size() - pos >= word.size() && SameText(s.substr(pos, word.size()), word);
}

// The writer decodes the value once at construction. Append then walks a pattern and recurses into
// the settings' formats for "c", "t" and "ddddd".
class DateTimeWriter {
public:
  DateTimeWriter(TDateTime value, const FormatSettings& settings) : m_Settings(settings) {
    DecodeDate(value, m_Year, m_Month, m_Day);
    DecodeTime(value, m_Hour, m_Minute, m_Second, m_MSec);
    int64_t days = 0;
    int64_t ms = 0;
    // 30 December 1899 was a Saturday.
    m_DayOfWeek = SplitDateTime(value, days, ms) ? static_cast<int>(((days % 7) + 7 + 6) % 7) : 0;
  }

  void Append(std::string_view format, int depth) {
    // Nested formats ("c" inside the short date format) stop after two levels.
    if (depth >= 2) return;
    // Only letters update lastToken, so in "hh:mm" the colon does not stop the m from turning into
    // minutes.
    char lastToken = ' ';
    size_t i = 0;
    while (i < format.size()) {
      const char starter = format[i];
      char token = (starter >= 'a' && starter <= 'z') ? static_cast<char>(starter - 32) : starter;
      ++i;
      if (token >= 'A' && token <= 'Z') {
        if (token == 'M' && lastToken == 'H') token = 'N';
        lastToken = token;
      }
      // The run length includes the starting character. Each case that uses the run advances i
      // past it.
      const int count = 1 + static_cast<int>(CountRun(format, i, starter));
      switch (token) {
        case 'Y':
          i += static_cast<size_t>(count - 1);
          // "y" and "yy" print the last two digits, longer runs print four. An undecodable date
          // prints "00" or "0000".
          m_Out += count <= 2 ? TwoDigits(m_Year % 100) : PaddedNumber(m_Year, 4);
          break;
        case 'M':
          i += static_cast<size_t>(count - 1);
          // A run of three prints the short name from the settings, four or more the long name.
          // Month 0 (an undecodable date) prints no name.
          if (count <= 2)
            m_Out += count == 1 ? std::to_string(m_Month) : TwoDigits(m_Month);
          else if (m_Month >= 1)
            m_Out += count == 3 ? m_Settings.ShortMonthNames[m_Month - 1u]
                                : kLongMonthNames[m_Month - 1u];
          break;
        case 'D':
          i += static_cast<size_t>(count - 1);
          // A run of five or more "d" prints the whole short date format, one level deeper.
          if (count <= 2)
            m_Out += count == 1 ? std::to_string(m_Day) : TwoDigits(m_Day);
          else if (count == 3)
            m_Out += kShortDayNames[static_cast<size_t>(m_DayOfWeek)];
          else if (count == 4)
            m_Out += kLongDayNames[static_cast<size_t>(m_DayOfWeek)];
          else
            Append(m_Settings.ShortDateFormat, depth + 1);
          break;
        case 'H': {
          i += static_cast<size_t>(count - 1);
          int hour = m_Hour;
          // The hour switches to 12-hour form only when an AM/PM part follows: 0 becomes 12 and 13
          // becomes 1.
          if (UsesTwelveHourClock(format, i)) {
            if (hour == 0)
              hour = 12;
            else if (hour > 12)
              hour -= 12;
          }
          m_Out += count == 1 ? std::to_string(hour) : TwoDigits(hour);
          break;
        }
        case 'N':
          i += static_cast<size_t>(count - 1);
          m_Out += count == 1 ? std::to_string(m_Minute) : TwoDigits(m_Minute);
          break;
        case 'S':
          i += static_cast<size_t>(count - 1);
          m_Out += count == 1 ? std::to_string(m_Second) : TwoDigits(m_Second);
          break;
        case 'Z':
          i += static_cast<size_t>(count - 1);
          // "z" prints the milliseconds unpadded; any longer run pads them to three digits.
          m_Out += count == 1 ? std::to_string(m_MSec) : PaddedNumber(m_MSec, 3);
          break;
        case 'T':
          i += static_cast<size_t>(count - 1);
          Append(m_Settings.LongTimeFormat, depth + 1);
          break;
        case 'C':
          i += static_cast<size_t>(count - 1);
          Append(m_Settings.ShortDateFormat, depth + 1);
          // The long time is left out only when every time field is zero.
          if (m_Hour != 0 || m_Minute != 0 || m_Second != 0 || m_MSec != 0) {
            m_Out += ' ';
            Append(m_Settings.LongTimeFormat, depth + 1);
          }
          break;
        case 'A': {
          const size_t at = i - 1;
          const bool pm = m_Hour >= 12;
          if (StartsWithText(format, at, "am/pm")) {
            // The letters come from the pattern itself, so their case follows it: "AM/PM" writes
            // "PM" and "am/pm" writes "pm". Likewise "a/p" writes the pattern's own "a" or "p",
            // while "ampm" writes the settings' strings. A lone "a" is copied unchanged.
            m_Out += format.substr(pm ? at + 3 : at, 2);
            i = at + 5;
          } else if (StartsWithText(format, at, "a/p")) {
            m_Out += format[pm ? at + 2 : at];
            i = at + 3;
          } else if (StartsWithText(format, at, "ampm")) {
            m_Out += pm ? m_Settings.TimePMString : m_Settings.TimeAMString;
            i = at + 4;
          } else {
            m_Out += starter;
          }
          break;
        }
        case '/':
          // A '\0' separator prints nothing.
          if (m_Settings.DateSeparator != '\0') m_Out += m_Settings.DateSeparator;
          break;
        case ':':
          if (m_Settings.TimeSeparator != '\0') m_Out += m_Settings.TimeSeparator;
          break;
        case '\'':
        case '"': {
          // The quotes themselves are dropped. An unclosed quote copies everything to the end of
          // the pattern.
          const size_t close = format.find(starter, i);
          const size_t end = close == std::string_view::npos ? format.size() : close;
          m_Out += format.substr(i, end - i);
          i = end == format.size() ? end : end + 1;
          break;
        }
        // Letters with no meaning, such as "x", and all other characters are copied one at a time.
        default: m_Out += starter; break;
      }
    }
  }

  const std::string& Text() const { return m_Out; }

private:
  // Letters repeated after position i (same letter, either case).
  static size_t CountRun(std::string_view format, size_t i, char starter) {
    size_t n = 0;
    // Case is ignored, so "Dd" is one run of two.
    while (i + n < format.size() &&
           SameText(format.substr(i + n, 1), std::string_view(&starter, 1)))
      ++n;
    return n;
  }

  // An hour is on the 12-hour clock when the next "a" before any further "h" (outside quotes)
  // starts an AM/PM part.
  static bool UsesTwelveHourClock(std::string_view format, size_t from) {
    char quote = '\0';
    // The scan stops at the first unquoted "a". "hh:nn am/pm" is on the 12-hour clock, while "h:nn
    // h am/pm" is not for the first "h", because another "h" comes first.
    for (size_t p = from; p < format.size(); ++p) {
      const char c = format[p];
      if (quote != '\0') {
        if (c == quote) quote = '\0';
        continue;
      }
      if (c == '\'' || c == '"')
        quote = c;
      else if (c == 'h' || c == 'H')
        return false;
      else if (c == 'a' || c == 'A')
        return StartsWithText(format, p, "am/pm") || StartsWithText(format, p, "a/p") ||
               StartsWithText(format, p, "ampm");
    }
    return false;
  }

  // The writer borrows the settings, so it must not outlive them. FormatDateTime keeps it local.
  const FormatSettings& m_Settings;
  std::string m_Out;
  uint16_t m_Year = 0, m_Month = 0, m_Day = 0;
  uint16_t m_Hour = 0, m_Minute = 0, m_Second = 0, m_MSec = 0;
  // 0 is Sunday, matching the day-name tables.
  int m_DayOfWeek = 0;
};

}  // namespace

std::string FormatDateTime(std::string_view format, TDateTime value,
                           const FormatSettings& settings) {
  DateTimeWriter writer(value, settings);
  // An empty pattern acts as "c".
  writer.Append(format.empty() ? std::string_view("c") : format, 0);
  return writer.Text();
}

std::string DateTimeToStr(TDateTime value, const FormatSettings& settings) {
  return FormatDateTime("c", value, settings);
}

}  // namespace korvane
