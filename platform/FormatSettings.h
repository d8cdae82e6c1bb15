// Regional settings: separators, date and time formats, month names.
#pragma once

#include <array>
#include <string>

namespace korvane {

// One set of regional settings. Conversions take one explicitly; the process-wide
// default (DefaultFormatSettings) is read once from the C library's locale at start.
struct FormatSettings {
  char DecimalSeparator = '.';
  char ThousandSeparator = ',';
  char DateSeparator = '/';
  char TimeSeparator = ':';
  std::string ShortDateFormat = "M/d/yyyy";  // gives the order of day, month and year
  std::string LongTimeFormat = "h:nn:ss AMPM";
  std::string TimeAMString = "AM";
  std::string TimePMString = "PM";
  std::array<std::string, 12> ShortMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Two-digit years fall in the 100 years from 50 before to 49 after this year;
  // 0 means the current year of the system clock.
  int TwoDigitYearReference = 0;

  // Settings with "." as decimal and "," as thousands separator, English month
  // names, "dd.mm.yyyy" dates and "hh:nn:ss" times: a neutral base for tests.
  static FormatSettings Invariant();
  // The settings of the C library's current locale (LC_NUMERIC, LC_TIME).
  static FormatSettings FromSystemLocale();
};

// The process-wide settings; initialised from the system locale on first use.
const FormatSettings& DefaultFormatSettings();
void SetDefaultFormatSettings(const FormatSettings& settings);

// Replaces the process-wide settings for the lifetime of the object.
class ScopedFormatSettings {
public:
  explicit ScopedFormatSettings(const FormatSettings& settings);
  ~ScopedFormatSettings();
  ScopedFormatSettings(const ScopedFormatSettings&) = delete;
  ScopedFormatSettings& operator=(const ScopedFormatSettings&) = delete;

private:
  FormatSettings m_Saved;
};

}  // namespace korvane
