// The regional settings the tests run under.
#include "TestSettings.h"

namespace korvane::testing {

// Starts from the invariant settings so nothing comes from the machine's locale. The fixed
// reference year keeps two-digit years independent of the clock.
FormatSettings DotSettings() {
  FormatSettings settings = FormatSettings::Invariant();
  settings.TwoDigitYearReference = 2025;
  return settings;
}

// Swaps both separators, so decimal and thousands signs stay distinct.
FormatSettings CommaSettings() {
  FormatSettings settings = DotSettings();
  settings.DecimalSeparator = ',';
  settings.ThousandSeparator = '.';
  return settings;
}

// Keeps DotSettings' separators and changes only the date and time formats.
FormatSettings AmericanSettings() {
  FormatSettings settings = DotSettings();
  settings.DateSeparator = '/';
  settings.ShortDateFormat = "M/d/yyyy";
  settings.LongTimeFormat = "h:nn:ss AMPM";
  return settings;
}

}  // namespace korvane::testing
