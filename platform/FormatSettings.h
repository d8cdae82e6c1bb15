// Regional settings: separators, date and time formats, month names.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace korvane {

// The texts of a C library locale that regional settings are made from: the number
// characters (localeconv) and the date and time patterns and names (nl_langinfo). The
// defaults are those of the "C" locale.
struct LocalePatterns {
  std::string DecimalPoint = ".";
  std::string ThousandsSeparator;
  std::string DateFormat = "%m/%d/%y";                // D_FMT
  std::string TimeFormat = "%H:%M:%S";                // T_FMT
  std::string TimeFormatAmPm = "%I:%M:%S %p";         // T_FMT_AMPM, what %r stands for
  std::array<std::string, 12> AbbreviatedMonthNames;  // ABMON_1..12; empty keeps English
  std::string AmString = "AM";
  std::string PmString = "PM";
};

// A C library date or time pattern in our format language, with the separator that stands
// between its fields.
struct TranslatedPattern {
  std::string Format;     // "dd.mm.yyyy", "hh:nn:ss"; empty when no field has a counterpart
  char Separator = '\0';  // none when no separator stands between two fields

  bool operator==(const TranslatedPattern&) const = default;
};

// Translates a strftime pattern ("%-d.%-m.%Y", "%d. %b %Y", "kl. %H.%M %z"):
// - padding flags (-, _, 0, ^, #), a field width and the E and O modifiers are not copied;
//   "-" and "_" (no zero padding) give the one-letter form ("%-d" -> "d"), "0" the two-letter
//   form ("%e" -> "d", "%0e" -> "dd");
// - %d %e %m %y %Y %b %h %B %H %k %I %l %M %S %p %P %D %F %T %R %r become their
//   counterparts (%r by way of amPmPattern); %n and %t a blank, %% a percent sign;
// - codes without a counterpart (%a %A %Z %z and others) are left out together with the
//   blanks and punctuation that join them to their neighbour;
// - other text is kept (letters quoted, so that they are not read as fields);
// - the separator is the first character between two fields that is not a letter, digit,
//   blank, quote or non-ASCII byte.
TranslatedPattern TranslateDatePattern(std::string_view pattern);
TranslatedPattern TranslateTimePattern(std::string_view pattern,
                                       std::string_view amPmPattern = "%I:%M:%S %p");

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
  // The settings that a locale's texts give: its separators, its date and time patterns
  // translated (a pattern without a usable field or separator keeps the default), its
  // month names and AM/PM strings. Depends on nothing but the texts.
  static FormatSettings FromLocalePatterns(const LocalePatterns& patterns);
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
