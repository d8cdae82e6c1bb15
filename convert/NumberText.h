// Numbers as a person types them into a box or an option: the one reading both doors share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "FormatSettings.h"

namespace korvane {

// A real number written with the decimal separator of `settings` or, failing that, with a full
// stop (blanks around it allowed, no thousands separators); none for any other text, for a text
// that passes the number test but holds no digit ("."), and for a value beyond +-1.7e308.
std::optional<double> ReadNumberText(const std::string& text,
                                     const FormatSettings& settings = DefaultFormatSettings());

// A whole number in the 32-bit range (blanks around it allowed); none for any other text.
std::optional<int32_t> ReadWholeNumberText(const std::string& text);

}  // namespace korvane
