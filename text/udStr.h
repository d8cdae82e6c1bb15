// Numeric, date/time and fixed-width text functions with explicit separators.
#pragma once

#include <cstdint>
#include <string>

#include "SysUtils.h"
#include "Types.h"

namespace korvane {

// A separator argument of '\0' means "no separator". The "platform" separators are those
// of DefaultFormatSettings() at the time of the call.

// ---- Numeric texts ----------------------------------------------------------------------
// The trimmed text is an integer (64-bit conversion) in -2147483648..2147483647.
bool IsInteger(const std::string& s);
// The trimmed text is an integer in -32768..32767.
bool IsSmallInt(const std::string& s);
// A real number in the platform's number format (a comma platform rejects "1.5" and "1e5").
bool IsFloat(const std::string& s);
// A real number (platform separator or ".") whose value lies within -1.7e308..1.7e308.
bool IsFloatInRange(const std::string& s);
// A real number written with the given decimal and thousands separators (digit grouping checked).
bool IsFloatSep(const std::string& s, char decimalSeparator, char thousandSeparator);
// Converts such a text; raises EConvertError "Invalid Float Format" when IsFloatSep fails.
Extended StrToFloatSep(const std::string& s, char decimalSeparator, char thousandSeparator);
// Guesses the separators of a real number text; a separator already known (not '\0') is kept.
// True when both are known afterwards. Raises EConvertError "Invalid Float Format".
bool DetectSeparators(const std::string& s, char& decimalSeparator, char& thousandSeparator,
                      bool force);
// The text does not start with a blank, or it is all blanks (or empty).
bool HasNoLeadingBlanks(const std::string& s);
// Every character has a code from 32 to 126; true for an empty text.
bool IsPrintable(const std::string& s);
bool IsDigit(char c);
// Halves away from zero: 2.5 -> 3, -2.5 -> -3.
int64_t RoundHalfAway(Extended x);

// ---- Date and time texts against masks ("dd.mm.yy", "dd?mm?yyyy", "hh?nn?ss") -------------
bool IsValidDate(const std::string& text, const std::string& mask);
bool IsValidTime(const std::string& text, const std::string& mask);
// Raise EConvertError "<text> is not a valid date" / "<text> is not a valid time".
TDateTime StrToDateMask(const std::string& text, const std::string& mask);
TDateTime StrToTimeMask(const std::string& text, const std::string& mask);

// ---- Fixed-width field texts ------------------------------------------------------------
std::string StringOfChar(char c, int count);  // empty when count <= 0
std::string Blanks(int count);
// Exactly width characters: padded with spaces on the right, or cut.
std::string PadRight(const std::string& s, int width);

// TFloatFormat (ffGeneral, ffExponent, ffFixed, ffNumber) comes from SysUtils.h.
// The platform float formatter with the given separators ('\0' decimal means ".").
std::string FloatToStrSep(TFloatFormat format, char decimalSeparator, char thousandSeparator,
                          Extended value, int precision, int digits);
// The general format with the largest precision that fits in width characters;
// raises EConvertError "String exceeds max string length".
std::string FloatToWidth(Extended value, int width, char decimalSeparator, char thousandSeparator);
// Cuts the first token (trimmed) off s at the first character of delimiters.
void SplitToken(std::string& s, const std::string& delimiters, std::string& token);

}  // namespace korvane
