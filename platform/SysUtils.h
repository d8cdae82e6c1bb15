// Number, date and text conversion routines of the platform (our stand-in for the runtime library).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "Exceptions.h"
#include "FormatSettings.h"
#include "Types.h"

namespace korvane {

// ---- Texts -------------------------------------------------------------------------------
// A blank is any character with code 0 to 32.
bool IsBlank(char c);
std::string Trim(std::string_view s);  // blanks removed at both ends
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);
std::string UpperCase(std::string_view s);  // ASCII letters only
std::string LowerCase(std::string_view s);
bool SameText(std::string_view a, std::string_view b);  // equal ignoring ASCII letter case
// Replaces the extension of the last path component (from its last ".") by ext, or appends
// ext when that component has no ".": "C:/data.old/rec01" -> "C:/data.old/rec01.wav".
std::string ChangeFileExt(std::string_view path, std::string_view ext);

// ---- Integers ----------------------------------------------------------------------------
// Syntax: optional leading spaces (code 32), optional sign, then decimal digits or a hex
// number introduced by "$", "x", "X", "0x" or "0X". Nothing may follow the last digit.
// Raise EConvertError "'%s' is not a valid integer value" on failure or overflow.
int32_t StrToInt(const std::string& s);
int64_t StrToInt64(const std::string& s);
bool TryStrToInt(const std::string& s, int32_t& value);
bool TryStrToInt64(const std::string& s, int64_t& value);
std::string IntToStr(int64_t value);

// ---- Reals -------------------------------------------------------------------------------
// Real syntax: optional leading spaces, optional sign, digits, optional point and digits,
// optional exponent ("E"/"e", optional sign, at least one digit); nothing may follow.
// `IsRealSyntax` checks that syntax with "." as point (a text without mantissa digits,
// such as "." or "E5", passes, as in the platform's number test).
bool IsRealSyntax(std::string_view s);
// Reads a real number written with settings.DecimalSeparator as point (no thousands
// separators). Raises EConvertError "'%s' is not a valid floating point value".
Extended StrToFloat(const std::string& s, const FormatSettings& settings = DefaultFormatSettings());
bool TryStrToFloat(const std::string& s, Extended& value,
                   const FormatSettings& settings = DefaultFormatSettings());

// The platform float formatter's formats (see FloatToStrF).
enum class TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber };
// The platform float formatter. ffGeneral: the general format below, digits being the least
// number of exponent digits. ffExponent: "-d.ddd...E+dddd" with precision significant digits
// and at least digits exponent digits (0..4). ffFixed: digits decimals (0..18), ffNumber: the
// same with thousands separators; both fall back to ffGeneral beyond precision integer digits.
// Precision is capped at 18; NaN and infinities give "NAN", "INF" and "-INF".
std::string FloatToStrF(Extended value, TFloatFormat format, int precision, int digits,
                        const FormatSettings& settings = DefaultFormatSettings());

// General format with `precision` significant digits (capped at 18): fixed notation when
// the decimal exponent E (value = 0.d1d2... x 10^E) lies in -3..precision, otherwise
// scientific "d.dddE-x" without leading exponent zeros. Trailing zeros dropped, "0" for zero.
std::string FloatToStrGeneral(Extended value, int precision,
                              const FormatSettings& settings = DefaultFormatSettings());
// The general format with 15 significant digits (sampling-frequency texts).
std::string FloatToStr(Extended value, const FormatSettings& settings = DefaultFormatSettings());
// "%g": as FloatToStr but an exponent has at least three digits (1E-005).
std::string FormatG(Extended value, const FormatSettings& settings = DefaultFormatSettings());
// Picture formats built from "#", "0" and one "." ("#####0.###"): at least as many integer
// digits as there are "0"s, at most as many decimals as there are "#"/"0" after the point,
// rounded half away from zero, optional trailing zeros and a trailing separator dropped.
std::string FormatFloat(std::string_view format, Extended value,
                        const FormatSettings& settings = DefaultFormatSettings());

// ---- Dates and times ---------------------------------------------------------------------
bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
// Raise EConvertError "Invalid argument to date encode" / "Invalid argument to time encode".
TDateTime EncodeDate(uint16_t year, uint16_t month, uint16_t day);
bool TryEncodeDate(uint16_t year, uint16_t month, uint16_t day, TDateTime& value);
TDateTime EncodeTime(uint16_t hour, uint16_t minute, uint16_t second, uint16_t millisecond);
bool TryEncodeTime(uint16_t hour, uint16_t minute, uint16_t second, uint16_t millisecond,
                   TDateTime& value);
void DecodeDate(TDateTime value, uint16_t& year, uint16_t& month, uint16_t& day);
// Both decode the value rounded to the nearest millisecond, so 23:59:59.9996 is the next day
// at 0:00. Before 30 December 1899 the time counts away from zero: -1.25 is 29 December 1899,
// 6:00. Dates outside 1 January 0001 .. 31 December 9999 decode as all zeros; the time of
// day of any finite value decodes, NaN and infinities give zeros.
// Time of day of value, rounded to the nearest millisecond.
void DecodeTime(TDateTime value, uint16_t& hour, uint16_t& minute, uint16_t& second,
                uint16_t& millisecond);
// The current year of the settings' reference (TwoDigitYearReference, else the clock).
int ReferenceYear(const FormatSettings& settings);

// Reads numbers separated by settings.DateSeparator in the order of settings.ShortDateFormat
// (1 to 3 numbers; missing year or month taken from today), checks the ranges and places a
// two-digit year in the 100-year window around the reference year. Blanks (code 32) may
// stand around the numbers; a blank date separator is one or more blanks.
// Raises EConvertError "'%s' is not a valid date".
TDateTime StrToDate(const std::string& s, const FormatSettings& settings = DefaultFormatSettings());
bool TryStrToDate(const std::string& s, TDateTime& value,
                  const FormatSettings& settings = DefaultFormatSettings());
// Reads hour, minute, optional second and optional millisecond (after the decimal separator
// or "."), separated by settings.TimeSeparator, with an optional AM/PM part.
// Raises EConvertError "'%s' is not a valid time".
TDateTime StrToTime(const std::string& s, const FormatSettings& settings = DefaultFormatSettings());
bool TryStrToTime(const std::string& s, TDateTime& value,
                  const FormatSettings& settings = DefaultFormatSettings());

// Formats by a pattern: d dd m mm yy yyyy h hh n nn s ss z zzz, "am/pm" and "ampm",
// "/" for the date separator, ":" for the time separator, "c" for the short date followed
// by the long time (time left out at exactly midnight), quoted literals; other characters
// are copied. "m" after "h"/"hh" means minutes.
std::string FormatDateTime(std::string_view format, TDateTime value,
                           const FormatSettings& settings = DefaultFormatSettings());
// FormatDateTime("c", value).
std::string DateTimeToStr(TDateTime value,
                          const FormatSettings& settings = DefaultFormatSettings());

}  // namespace korvane
