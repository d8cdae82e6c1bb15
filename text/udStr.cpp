// Numeric, date/time and fixed-width text functions with explicit separators.
#include "udStr.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "SysUtils.h"

namespace korvane {

namespace {

constexpr char kSpace = ' ';

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool Contains(const std::string& s, char c) { return c != '\0' && s.find(c) != std::string::npos; }

// Every Dec replaced by the platform decimal separator and every Thou removed, in one pass
// so that a separator put in is never taken for one to remove.
std::string ToPlatformSeparators(const std::string& s, char decimalSeparator,
                                 char thousandSeparator) {
  // Each character is checked once, so a platform separator that is written in is never removed
  // afterwards. For example, "1.234,5" with decimal ',' and thousands '.' gives "1234.5" on a
  // platform whose decimal separator is '.'.
  const char platformDecimal = DefaultFormatSettings().DecimalSeparator;
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (decimalSeparator != '\0' && c == decimalSeparator)
      out += platformDecimal;
    else if (thousandSeparator != '\0' && c == thousandSeparator)
      continue;
    else
      out += c;
  }
  return out;
}

// The syntax check shared by IsFloat and IsFloatInRange: the platform's decimal separator
// becomes ".", the text is trimmed, and what is left must be in the real syntax.
bool PlatformRealSyntax(const std::string& s, std::string& dotted) {
  const char platformDecimal = DefaultFormatSettings().DecimalSeparator;
  dotted = s;
  // Only the first platform separator becomes '.'. A second one stays in the text for IsRealSyntax
  // to judge. Nothing is replaced when the platform already uses '.' or has no separator.
  if (platformDecimal != '.' && platformDecimal != '\0') {
    const size_t at = dotted.find(platformDecimal);
    if (at != std::string::npos) dotted[at] = '.';
  }
  dotted = Trim(dotted);
  return IsRealSyntax(dotted);
}

[[noreturn]] void RaiseInvalidFloatFormat() { throw EConvertError("Invalid Float Format"); }

}  // namespace

// ---- Numeric texts ----------------------------------------------------------------------

bool IsInteger(const std::string& s) {
  // Parsing as 64-bit lets a value just outside the 32-bit range parse and then fail the range
  // check.
  int64_t value = 0;
  return TryStrToInt64(Trim(s), value) && value >= std::numeric_limits<int32_t>::min() &&
         value <= std::numeric_limits<int32_t>::max();
}

bool IsSmallInt(const std::string& s) {
  int32_t value = 0;
  // A text beyond 32 bits fails to parse; the range check then cuts it down to 16 bits.
  return TryStrToInt(Trim(s), value) && value >= -32768 && value <= 32767;
}

bool IsFloat(const std::string& s) {
  std::string dotted;
  // The syntax check runs on the dotted form, but the separator test below runs on the original
  // text. On a comma platform, "1.5" becomes "1.5" and passes the syntax, but it has no ',' and so
  // fails. The same happens to "1e5".
  if (!PlatformRealSyntax(s, dotted)) return false;
  if (IsInteger(s)) return true;
  const char platformDecimal = DefaultFormatSettings().DecimalSeparator;
  if (platformDecimal == '.') return true;
  return Contains(s, platformDecimal);
}

bool IsFloatInRange(const std::string& s) {
  std::string dotted;
  if (!PlatformRealSyntax(s, dotted)) return false;
  // A text without mantissa digits (".", "E5") passes the syntax and counts as zero.
  const size_t exponentAt = std::min(dotted.find_first_of("eE"), dotted.size());
  const bool hasMantissaDigits = dotted.find_first_of("0123456789") < exponentAt;
  Extended value = 0;
  if (hasMantissaDigits) {
    // The dotted text always uses '.', so it is parsed with '.' as the decimal separator whatever
    // the platform uses.
    FormatSettings dot = DefaultFormatSettings();
    dot.DecimalSeparator = '.';
    if (!TryStrToFloat(dotted, value, dot)) return false;  // beyond the extended range
  }
  // The value is narrowed to double before the bounds are compared. If Extended is wider, a value
  // such as 1.8e308 parses and then fails here.
  const double rounded = static_cast<double>(value);
  return rounded >= -1.7e308 && rounded <= 1.7e308;
}

bool IsFloatSep(const std::string& s, char decimalSeparator, char thousandSeparator) {
  const std::string t = Trim(s);
  const bool hasDec = Contains(t, decimalSeparator);
  const bool hasThou = Contains(t, thousandSeparator);
  // A decimal separator may not come before the first thousands separator.
  if (hasDec && hasThou && t.find(decimalSeparator) < t.find(thousandSeparator)) return false;
  if (hasThou) {
    // Digit grouping: walking left from the end of the integer part, every fourth
    // character is a thousands separator and no other one is.
    size_t end = t.size();  // one past the last character of the integer part
    if (hasDec) {
      const size_t lastDec = t.rfind(decimalSeparator);
      // A thousands separator after the last decimal separator is rejected.
      if (t.find(thousandSeparator, lastDec + 1) != std::string::npos) return false;
      end = lastDec;
    }
    // number counts the characters from the right end of the integer part, starting at 1. For
    // "-1,234,567" the ',' must sit at counts 4 and 8. Every other count must hold a
    // non-separator, except a leading '-' that lands on a due count.
    for (size_t k = end, number = 1; k > 0; --k, ++number) {
      const char c = t[k - 1];
      const bool due = number % 4 == 0;
      if (due) {
        if (c != thousandSeparator && !(k == 1 && c == '-')) return false;
      } else if (c == thousandSeparator) {
        return false;
      }
    }
  }
  // Once the grouping is accepted, the separators are mapped to the platform ones, and IsFloat
  // checks the number syntax itself.
  return IsFloat(ToPlatformSeparators(t, decimalSeparator, thousandSeparator));
}

Extended StrToFloatSep(const std::string& s, char decimalSeparator, char thousandSeparator) {
  const std::string t = Trim(s);
  // The text is checked before conversion, so StrToFloat only ever sees a mapped text that
  // IsFloatSep accepted.
  if (!IsFloatSep(t, decimalSeparator, thousandSeparator)) RaiseInvalidFloatFormat();
  return StrToFloat(ToPlatformSeparators(t, decimalSeparator, thousandSeparator),
                    DefaultFormatSettings());
}

bool DetectSeparators(const std::string& s, char& decimalSeparator, char& thousandSeparator,
                      bool force) {
  const std::string t = Trim(s);
  const size_t length = t.size();
  auto isSignOrDigit = [](char c) { return c == '+' || c == '-' || IsDigit(c); };

  // The decimal separator is found from the right: the last character that is not a sign, digit or
  // letter. Letters are skipped so an exponent 'e' is passed over.
  if (decimalSeparator == '\0') {
    char candidate = '\0';
    for (size_t p = length; p > 0; --p) {  // p is 1-based
      const char c = t[p - 1];
      if (isSignOrDigit(c) || IsAsciiLetter(c)) continue;
      if (thousandSeparator != '\0' && c == thousandSeparator) break;
      candidate = c;
      const bool occursBefore = t.find(c) < p - 1;
      const size_t after = length - p;
      // The candidate is taken only if it occurs once. A text like "1,234" is also refused: p is 2
      // and 3 characters follow, so ',' could be either separator and stays undecided unless force
      // is set. "12345,678" has p = 6, so ',' becomes the decimal separator.
      if (!occursBefore && (p > 4 || after != 3)) decimalSeparator = c;
      break;
    }
    if (force && candidate != '\0' && decimalSeparator == '\0') decimalSeparator = candidate;
  }

  if (thousandSeparator == '\0') {
    // The thousands separator must appear among the first four characters. A separator in the
    // first position raises EConvertError.
    const size_t look = std::min<size_t>(4, length);
    for (size_t p = 1; p <= look; ++p) {
      const char c = t[p - 1];
      if (isSignOrDigit(c)) continue;
      if (p == 1) RaiseInvalidFloatFormat();
      if (decimalSeparator != '\0' && c == decimalSeparator) break;
      bool accepted = true;
      // From the candidate onward, every 4th position must hold it and no other position may. The
      // check stops at the decimal separator, which must also fall on a 4th position. For
      // "1.234.567,89" with ',' known, '.' sits at distances 0 and 4, and ',' at 8, so '.' is
      // accepted.
      for (size_t q = p; q <= length; ++q) {
        const size_t d = q - p;
        const char at = t[q - 1];
        if (decimalSeparator != '\0' && at == decimalSeparator) {
          if (d % 4 != 0) RaiseInvalidFloatFormat();
          break;
        }
        if (at == c && d % 4 != 0) {
          accepted = false;
          break;
        }
        if (d % 4 == 0 && at != c) {
          accepted = false;
          break;
        }
      }
      if (accepted) thousandSeparator = c;
      break;
    }
  }
  // An empty text changes nothing, so the result is true only if both separators were passed in
  // already.
  return decimalSeparator != '\0' && thousandSeparator != '\0';
}

bool HasNoLeadingBlanks(const std::string& s) { return TrimRight(s) == Trim(s); }

bool IsPrintable(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) {
    // The character is read as unsigned, so bytes above 127 count as 128..255 and are rejected.
    const auto code = static_cast<unsigned char>(c);
    return code >= 32 && code <= 126;
  });
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int64_t RoundHalfAway(Extended x) {
  // NaN gives 0. Adding ±0.5 and then truncating toward zero rounds halves outward: 2.5 becomes
  // 3.0 and then 3, while 2.4 becomes 2.9 and then 2.
  if (std::isnan(x)) return 0;
  const Extended shifted = x >= 0 ? x + 0.5L : x - 0.5L;
  // Values beyond the 64-bit range saturate rather than overflow.
  if (shifted >= 9223372036854775807.0L) return std::numeric_limits<int64_t>::max();
  if (shifted <= -9223372036854775808.0L) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(shifted);
}

// ---- Date and time texts against masks --------------------------------------------------

namespace {

bool IsDateMaskLetter(char c) {
  // A space counts as a field character, so ResolveWildcards does not number it as a separator.
  return c == kSpace || c == 'd' || c == 'D' || c == 'm' || c == 'M' || c == 'y' || c == 'Y';
}

bool IsTimeMaskLetter(char c) {
  switch (c) {
    case ' ':
    case 'a':
    case 'A':
    case 'h':
    case 'H':
    case 'm':
    case 'M':
    case 'n':
    case 'N':
    case 'p':
    case 'P':
    case 's':
    case 'S':
    case 'z':
    case 'Z': return true;
    default: return false;
  }
}

bool IsAmPmLetter(char c) {
  return c == 'a' || c == 'A' || c == 'm' || c == 'M' || c == 'p' || c == 'P';
}

// Positions past the end give false, so a caller can test i + 1 without checking bounds.
bool IsZ(const std::string& s, size_t i) { return i < s.size() && (s[i] == 'z' || s[i] == 'Z'); }

// Resolves the mask's wildcards before a text is matched against it: each "?" of the mask
// takes the separator, and the text's c-th separator character (c counted over the mask's
// non-field characters) becomes it too.
void ResolveWildcards(std::string& text, std::string& mask, char separator,
                      bool (*isMaskField)(char), bool (*isTextField)(char)) {
  // count numbers the mask's separators in order, '?' or not. The k-th '?' rewrites the text's
  // k-th separator. With separator '.', mask "dd?mm?yyyy" and text "01-02-2024" both end up as
  // "dd.mm.yyyy" and "01.02.2024". If the text has fewer separators than that, nothing in the text
  // changes.
  int count = 0;
  for (char& m : mask) {
    if (isMaskField(m)) continue;
    ++count;
    if (m != '?') continue;
    m = separator;
    int seen = 0;
    for (char& t : text) {
      if (isTextField(t)) continue;
      if (++seen == count) {
        t = separator;
        break;
      }
    }
  }
}

bool IsDateTextField(char c) { return c == kSpace || IsDigit(c); }
// '.' counts as a field in time masks, so it is not numbered among the separators.
bool IsTimeMaskField(char c) { return c == '.' || IsTimeMaskLetter(c); }
bool IsTimeTextField(char c) { return c == kSpace || IsDigit(c) || IsAmPmLetter(c); }

std::string DateReadingMask(const std::string& mask, char separator) {
  std::string out = mask;
  // Each character other than a blank or d/m/y becomes the separator; "dd/mm/yy" with '.' gives
  // "dd.mm.yy".
  for (char& c : out)
    if (!IsDateMaskLetter(c)) c = separator;
  return out;
}

std::string TimeReadingMask(const std::string& mask, char separator) {
  std::string out = mask;
  for (size_t i = 0; i < out.size(); ++i) {
    if (IsTimeMaskLetter(out[i])) continue;
    // A '.' directly before 'z' stays, so "hh?nn?ss.zzz" with ':' becomes "hh:nn:ss.zzz".
    if (out[i] == '.' && IsZ(mask, i + 1)) continue;
    out[i] = separator;
  }
  return out;
}

// The text with every character that is not kept turned into the separator; a "." stays
// where the reading mask has "z" at the next position (milliseconds).
std::string TimeReadingText(const std::string& text, const std::string& readingMask, char separator,
                            bool keepLetters) {
  std::string out = text;
  for (size_t i = 0; i < out.size(); ++i) {
    const char c = out[i];
    // Positions are compared one to one with the reading mask.
    if (c == kSpace || IsDigit(c) || (keepLetters && IsAmPmLetter(c))) continue;
    if (c == '.' && IsZ(readingMask, i + 1)) continue;
    out[i] = separator;
  }
  return out;
}

}  // namespace

bool IsValidDate(const std::string& text, const std::string& mask) {
  try {
    if (Trim(text).empty()) return false;
    FormatSettings settings = DefaultFormatSettings();
    const char separator = settings.DateSeparator;
    std::string t = text;
    std::string m = mask;
    ResolveWildcards(t, m, separator, IsDateMaskLetter, IsDateTextField);
    // Punctuation becomes the separator, but letters are kept, so the parser sees them.
    std::string reading = Trim(t);
    for (char& c : reading)
      if (c != kSpace && !IsDigit(c) && !IsAsciiLetter(c)) c = separator;
    settings.ShortDateFormat = DateReadingMask(m, separator);
    TDateTime value = 0;
    if (!TryStrToDate(reading, value, settings)) return false;
    // The round trip rejects texts that parse but differ from their own formatting. Examples are
    // missing leading zeros ("1.2.24" against "dd.mm.yy" formats as "01.02.24") and surrounding
    // blanks. The comparison ignores case.
    return SameText(t, FormatDateTime(m, value, DefaultFormatSettings()));
  } catch (const std::exception&) {
    return false;
  }
}

bool IsValidTime(const std::string& text, const std::string& mask) {
  try {
    if (Trim(text).empty()) return false;
    FormatSettings settings = DefaultFormatSettings();
    const char separator = settings.TimeSeparator;
    std::string t = text;
    std::string m = mask;
    ResolveWildcards(t, m, separator, IsTimeMaskField, IsTimeTextField);
    const std::string readingMask = TimeReadingMask(m, separator);
    // AM/PM letters are kept so the parser can read them.
    const std::string reading = TimeReadingText(Trim(t), readingMask, separator, true);
    settings.LongTimeFormat = readingMask;
    TDateTime value = 0;
    if (!TryStrToTime(reading, value, settings)) return false;
    return SameText(t, FormatDateTime(m, value, DefaultFormatSettings()));
  } catch (const std::exception&) {
    return false;
  }
}

TDateTime StrToDateMask(const std::string& text, const std::string& mask) {
  if (!IsValidDate(text, mask)) throw EConvertError(text + " is not a valid date");
  FormatSettings settings = DefaultFormatSettings();
  const char separator = settings.DateSeparator;
  std::string t = text;
  // Unlike IsValidDate, letters also become the separator here. The text is not trimmed.
  for (char& c : t)
    if (c != kSpace && !IsDigit(c)) c = separator;
  // A '?' in the mask is not a date letter, so it becomes the separator as well.
  settings.ShortDateFormat = DateReadingMask(mask, separator);
  return StrToDate(t, settings);
}

TDateTime StrToTimeMask(const std::string& text, const std::string& mask) {
  if (!IsValidTime(text, mask)) throw EConvertError(text + " is not a valid time");
  FormatSettings settings = DefaultFormatSettings();
  const char separator = settings.TimeSeparator;
  std::string m = mask;
  for (char& c : m)
    if (!IsTimeMaskField(c)) c = separator;
  // A "." stays in the text where the mask has "." followed by "z".
  std::string t = text;
  for (size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    if (c == kSpace || IsDigit(c) || IsAmPmLetter(c)) continue;
    // The text is not trimmed, so index i in the text matches index i in the mask.
    if (c == '.' && i < mask.size() && mask[i] == '.' && IsZ(mask, i + 1)) continue;
    t[i] = separator;
  }
  settings.LongTimeFormat = m;
  return StrToTime(t, settings);
}

// ---- Fixed-width field texts ------------------------------------------------------------

std::string StringOfChar(char c, int count) {
  return count > 0 ? std::string(static_cast<size_t>(count), c) : std::string();
}

std::string Blanks(int count) { return StringOfChar(kSpace, count); }

std::string PadRight(const std::string& s, int width) {
  if (width <= 0) return std::string();
  // The text is cut to width and filled with blanks: "abc" at width 5 gives "abc  ", and "abcdef"
  // at width 4 gives "abcd".
  std::string out = s.substr(0, static_cast<size_t>(width));
  out.append(static_cast<size_t>(width) - out.size(), kSpace);
  return out;
}

std::string FloatToStrSep(TFloatFormat format, char decimalSeparator, char thousandSeparator,
                          Extended value, int precision, int digits) {
  // The platform formatter runs with the given separators; the process-wide ones stay as they are.
  FormatSettings settings = DefaultFormatSettings();
  // A '\0' thousands separator is passed through unchanged; only the decimal one gets a '.' in its
  // place.
  settings.DecimalSeparator = decimalSeparator == '\0' ? '.' : decimalSeparator;
  settings.ThousandSeparator = thousandSeparator;
  return FloatToStrF(value, format, precision, digits, settings);
}

std::string FloatToWidth(Extended value, int width, char decimalSeparator, char thousandSeparator) {
  // The first precision whose text fits wins. For 3.14159 at width 4, precision 4 gives "3.142" (5
  // characters) and precision 3 gives "3.14". A width of 0 or less skips the loop and throws.
  for (int precision = width; precision >= 1; --precision) {
    std::string text = FloatToStrSep(TFloatFormat::ffGeneral, decimalSeparator, thousandSeparator,
                                     value, precision, 0);
    if (static_cast<int>(text.size()) <= width) return text;
  }
  throw EConvertError("String exceeds max string length");
}

void SplitToken(std::string& s, const std::string& delimiters, std::string& token) {
  // Empty delimiters never match, so the whole trimmed text becomes the token.
  const size_t p = s.find_first_of(delimiters);
  if (p == std::string::npos) {
    token = Trim(s);
    s.clear();
    return;
  }
  token = Trim(std::string_view(s).substr(0, p));
  // The delimiter itself is removed too. "a, b;c" with ",;" gives the token "a" and leaves " b;c".
  s.erase(0, std::min(p + 1, s.size()));
}

}  // namespace korvane
