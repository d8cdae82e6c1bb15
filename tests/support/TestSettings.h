// The regional settings the tests run under: the tests never depend on the machine's locale
// or clock, so each sets one of these explicitly.
#pragma once

#include "FormatSettings.h"

namespace korvane::testing {

// Full stop as decimal and comma as thousands separator, "dd.mm.yyyy" dates, "hh:nn:ss"
// times, English month names; two-digit years read around 2025, never the clock's year.
FormatSettings DotSettings();

// The same with a comma as decimal and a full stop as thousands separator.
FormatSettings CommaSettings();

// Month-first dates with "/", 12-hour times and a full stop as decimal separator.
FormatSettings AmericanSettings();

}  // namespace korvane::testing
