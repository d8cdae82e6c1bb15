// Numbers as a person types them.
#include "NumberText.h"

#include <cmath>

#include "Exceptions.h"
#include "SysUtils.h"
#include "udStr.h"

namespace korvane {

namespace {

// The largest magnitude a typed number may have: beyond it a value is no longer one a setting
// can take, and reading it as infinite would pass some range tests.
constexpr double kLargestTypedNumber = 1.7e308;

}  // namespace

std::optional<double> ReadNumberText(const std::string& text, const FormatSettings& settings) {
  for (const char separator : {settings.DecimalSeparator, '.'}) {
    if (!IsFloatSep(text, separator, '\0')) continue;
    double value = 0;
    try {
      value = static_cast<double>(StrToFloatSep(text, separator, '\0'));
    } catch (const EConvertError&) {
      return std::nullopt;  // the number test passes a text without digits, such as "."
    }
    if (!(std::fabs(value) <= kLargestTypedNumber)) return std::nullopt;
    return value;
  }
  return std::nullopt;
}

std::optional<int32_t> ReadWholeNumberText(const std::string& text) {
  int32_t value = 0;
  if (!TryStrToInt(Trim(text), value)) return std::nullopt;
  return value;
}

}  // namespace korvane
