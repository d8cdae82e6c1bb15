// Regional settings: the process-wide default, read once from the C library's locale.
#include "FormatSettings.h"

#include <clocale>
#include <langinfo.h>

namespace korvane {

FormatSettings FormatSettings::Invariant() {
  FormatSettings s;
  s.DecimalSeparator = '.';
  s.ThousandSeparator = ',';
  s.DateSeparator = '.';
  s.TimeSeparator = ':';
  s.ShortDateFormat = "dd.mm.yyyy";
  s.LongTimeFormat = "hh:nn:ss";
  return s;
}

namespace {

// Turns a C library date or time pattern ("%d.%m.%Y", "%H:%M:%S") into ours
// ("dd.mm.yyyy", "hh:nn:ss"); the separator is the first non-letter between fields.
std::string FromStrftimePattern(const char* pattern, bool isDate, char& separator) {
  std::string result;
  separator = '\0';
  for (const char* p = pattern; p && *p; ++p) {
    if (*p != '%') {
      if (separator == '\0' && *p != ' ') separator = *p;
      result += *p;
      continue;
    }
    ++p;
    if (*p == 'E' || *p == 'O') ++p;
    switch (*p) {
      case 'd':
      case 'e': result += "dd"; break;
      case 'm': result += "mm"; break;
      case 'y': result += "yy"; break;
      case 'Y': result += "yyyy"; break;
      case 'H':
      case 'k': result += "hh"; break;
      case 'I':
      case 'l': result += "h"; break;
      case 'M': result += "nn"; break;
      case 'S': result += "ss"; break;
      case 'p': result += "AMPM"; break;
      case 'D':
        result += "mm/dd/yy";
        if (separator == '\0') separator = '/';
        break;
      case 'T':
        result += "hh:nn:ss";
        if (separator == '\0') separator = ':';
        break;
      case 'R':
        result += "hh:nn";
        if (separator == '\0') separator = ':';
        break;
      case 'r':
        result += "h:nn:ss AMPM";
        if (separator == '\0') separator = ':';
        break;
      case '\0': --p; break;
      default: break;
    }
  }
  if (separator == '\0') separator = isDate ? '/' : ':';
  return result;
}

FormatSettings& Current() {
  static FormatSettings settings = FormatSettings::FromSystemLocale();
  return settings;
}

}  // namespace

FormatSettings FormatSettings::FromSystemLocale() {
  // Take the user's locale for numbers and dates without leaving it switched on:
  // the rest of the program parses with explicit settings.
  FormatSettings s;
  std::string savedNumeric =
      std::setlocale(LC_NUMERIC, nullptr) ? std::setlocale(LC_NUMERIC, nullptr) : "C";
  std::string savedTime = std::setlocale(LC_TIME, nullptr) ? std::setlocale(LC_TIME, nullptr) : "C";
  std::setlocale(LC_NUMERIC, "");
  std::setlocale(LC_TIME, "");

  const std::lconv* lc = std::localeconv();
  if (lc && lc->decimal_point && lc->decimal_point[0] && !lc->decimal_point[1])
    s.DecimalSeparator = lc->decimal_point[0];
  if (lc && lc->thousands_sep && lc->thousands_sep[0] && !lc->thousands_sep[1])
    s.ThousandSeparator = lc->thousands_sep[0];
  else
    s.ThousandSeparator = s.DecimalSeparator == ',' ? '.' : ',';

  char sep = '/';
  std::string dateFormat = FromStrftimePattern(nl_langinfo(D_FMT), true, sep);
  if (!dateFormat.empty()) {
    s.ShortDateFormat = dateFormat;
    s.DateSeparator = sep;
  }
  std::string timeFormat = FromStrftimePattern(nl_langinfo(T_FMT), false, sep);
  if (!timeFormat.empty()) {
    s.LongTimeFormat = timeFormat;
    s.TimeSeparator = sep;
  }
  const nl_item months[12] = {ABMON_1, ABMON_2, ABMON_3, ABMON_4,  ABMON_5,  ABMON_6,
                              ABMON_7, ABMON_8, ABMON_9, ABMON_10, ABMON_11, ABMON_12};
  for (int i = 0; i < 12; ++i) {
    const char* name = nl_langinfo(months[i]);
    if (name && *name) s.ShortMonthNames[i] = name;
  }
  const char* am = nl_langinfo(AM_STR);
  const char* pm = nl_langinfo(PM_STR);
  if (am && *am) s.TimeAMString = am;
  if (pm && *pm) s.TimePMString = pm;

  std::setlocale(LC_NUMERIC, savedNumeric.c_str());
  std::setlocale(LC_TIME, savedTime.c_str());
  return s;
}

const FormatSettings& DefaultFormatSettings() { return Current(); }

void SetDefaultFormatSettings(const FormatSettings& settings) { Current() = settings; }

ScopedFormatSettings::ScopedFormatSettings(const FormatSettings& settings) : m_Saved(Current()) {
  Current() = settings;
}

ScopedFormatSettings::~ScopedFormatSettings() { Current() = m_Saved; }

}  // namespace korvane
