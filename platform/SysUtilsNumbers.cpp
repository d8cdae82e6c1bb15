// Real-number reading and formatting of the platform, independent of the C library's locale.
#include "SysUtils.h"

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <vector>

namespace korvane {

namespace {

// Only ASCII digits count, whatever the process locale says.
bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

// ---- Reading -----------------------------------------------------------------------------

// Checks the real syntax with `point` as decimal point and, when `normalised` is given,
// writes the number in the C locale's form ("-123.45e-6"). Mantissa digits are required
// only when requireMantissa is set.
bool ScanReal(std::string_view s, char point, bool requireMantissa, std::string* normalised) {
  const size_t n = s.size();
  size_t i = 0;
  while (i < n && s[i] == ' ') ++i;
  std::string out;
  // A "+" is dropped from the output; a "-" is kept.
  if (i < n && (s[i] == '+' || s[i] == '-')) {
    if (s[i] == '-') out += '-';
    ++i;
  }
  const size_t bodyStart = i;
  size_t mantissaDigits = 0;
  while (i < n && IsDecimalDigit(s[i])) {
    out += s[i++];
    ++mantissaDigits;
  }
  // A '\0' point accepts no fraction part. The output always uses ".", which the C locale's
  // strtold reads.
  if (i < n && s[i] == point && point != '\0') {
    out += '.';
    ++i;
    while (i < n && IsDecimalDigit(s[i])) {
      out += s[i++];
      ++mantissaDigits;
    }
  }
  // The exponent marker becomes "e". The exponent's sign is copied as it stands.
  if (i < n && (s[i] == 'E' || s[i] == 'e')) {
    out += 'e';
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) out += s[i++];
    size_t exponentDigits = 0;
    while (i < n && IsDecimalDigit(s[i])) {
      out += s[i++];
      ++exponentDigits;
    }
    // "1E" and "1E+" fail: an exponent needs a digit.
    if (exponentDigits == 0) return false;
  }
  // Any trailing character, a trailing blank included, fails the syntax. So does an empty text,
  // blanks alone or a lone sign, where nothing followed the sign position.
  if (i != n || i == bodyStart) return false;
  if (requireMantissa && mantissaDigits == 0) return false;
  // The normalised text is written only on success.
  if (normalised) *normalised = std::move(out);
  return true;
}

// The C library's conversion under the "C" locale object, whatever the process locale is.
bool ConvertNormalised(const std::string& text, Extended& value) {
  // The locale object is created once; C++ makes this function-local static initialisation
  // thread-safe. strtold_l reads the text by that object's rules, so a process locale with a ","
  // point cannot change the result.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  // errno is reset so an ERANGE left over from an earlier call is not taken for this one.
  errno = 0;
  char* end = nullptr;
  const Extended result = strtold_l(text.c_str(), &end, cLocale);
  // The C library must consume the whole normalised text.
  if (end != text.c_str() + text.size()) return false;
  // Overflow is an error; a result too small for the type is read as it comes (0 or denormal).
  if (errno == ERANGE && std::isinf(result)) return false;
  value = result;
  return true;
}

// ---- Decimal digits ----------------------------------------------------------------------

// value = 0.d1d2...dn x 10^Exponent; no digits means zero.
struct DecimalNumber {
  bool Negative = false;
  std::string Digits;
  // For 123.45 the digits are "12345" and the exponent 3; for 0.00123 they are "123" and -2.
  int Exponent = 0;
};

// This is the most significant digits any formatter here works with, and the cap for precision and
// decimals.
constexpr int kMaxPrecision = 18;

void DropTrailingZeros(DecimalNumber& d) {
  while (!d.Digits.empty() && d.Digits.back() == '0') d.Digits.pop_back();
  // A zero is normalised to no digits, exponent 0 and no sign, so no formatter writes "-0".
  if (d.Digits.empty()) {
    d.Exponent = 0;
    d.Negative = false;
  }
}

// The finite value with 18 significant digits, correctly rounded from its exact binary value.
DecimalNumber ToDecimal(Extended value) {
  DecimalNumber d;
  // signbit also catches -0.0, which the zero test then normalises.
  d.Negative = std::signbit(value);
  if (value == 0) {
    d.Negative = false;
    return d;
  }
  char buffer[64];
  // Seventeen digits after the point give 18 significant digits. std::to_chars rounds them
  // correctly from the exact binary value.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                    std::chars_format::scientific, kMaxPrecision - 1);
  const std::string_view text(buffer, static_cast<size_t>(result.ptr - buffer));
  const size_t e = text.find('e');
  // The loop collects the mantissa digits and skips the ".".
  for (size_t i = 0; i < e; ++i)
    if (IsDecimalDigit(text[i])) d.Digits += text[i];
  int exponent = 0;
  // from_chars does not accept a leading "+", so it is stepped over; a "-" is read.
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(),
                  exponent);
  // d.ddd × 10^x equals 0.dddd × 10^(x+1), so "1.2345e+02" gives exponent 3.
  d.Exponent = exponent + 1;
  DropTrailingZeros(d);
  return d;
}

// Keeps `keep` leading digits, rounding the decimal digit string half up.
void RoundDigitsAt(DecimalNumber& d, int keep) {
  if (keep >= static_cast<int>(d.Digits.size())) return;
  // A negative keep means the value lies below half of the last kept place, so it becomes zero.
  // For 0.0004 at two decimals, keep is -3 + 2 = -1.
  if (keep < 0) {
    d.Digits.clear();
    DropTrailingZeros(d);
    return;
  }
  // Only the first dropped digit decides: "125" kept to 2 gives "13". With keep 0, 0.006 at two
  // decimals rounds up to 0.01.
  const bool roundUp = d.Digits[static_cast<size_t>(keep)] >= '5';
  d.Digits.resize(static_cast<size_t>(keep));
  if (roundUp) {
    int i = keep - 1;
    // The carry runs through the nines. 99.5 ("995", exponent 2) kept to 2 gives "1" with exponent
    // 3, which is 100.
    while (i >= 0 && d.Digits[static_cast<size_t>(i)] == '9')
      d.Digits[static_cast<size_t>(i--)] = '0';
    if (i >= 0) {
      ++d.Digits[static_cast<size_t>(i)];
    } else {
      d.Digits.insert(d.Digits.begin(), '1');
      ++d.Exponent;
    }
  }
  DropTrailingZeros(d);
}

char DigitAt(const DecimalNumber& d, int index) {
  // Positions outside the stored digits read as '0', so the formatters can pad without growing the
  // string.
  return index >= 0 && index < static_cast<int>(d.Digits.size())
             ? d.Digits[static_cast<size_t>(index)]
             : '0';
}

std::string ExponentText(int exponent, int minDigits, bool plusSign) {
  std::string digits = std::to_string(std::abs(exponent));
  // The exponent is padded to 0..4 digits. A plus sign is written only for non-negative exponents
  // and only on request: (5, 3, true) gives "+005" and (-5, 0, false) gives "-5".
  minDigits = std::clamp(minDigits, 0, 4);
  if (static_cast<int>(digits.size()) < minDigits)
    digits.insert(0, static_cast<size_t>(minDigits) - digits.size(), '0');
  if (exponent < 0) return "-" + digits;
  return plusSign ? "+" + digits : digits;
}

bool SpecialValueText(Extended value, std::string& text) {
  if (std::isnan(value)) {
    text = "NAN";
    return true;
  }
  if (std::isinf(value)) {
    text = value < 0 ? "-INF" : "INF";
    return true;
  }
  return false;
}

std::string FormatGeneral(const DecimalNumber& d, int precision, int exponentDigits, char point) {
  if (d.Digits.empty()) return "0";
  std::string out = d.Negative ? "-" : "";
  const int count = static_cast<int>(d.Digits.size());
  const int e = d.Exponent;
  // 0.0001234 has e = -3 and prints as "0.0001234", while 0.00001 has e = -4 and becomes "1E-5".
  // The caller has already rounded the digits.
  if (e >= -3 && e <= precision) {
    if (e <= 0) {
      out += '0';
      out += point;
      out.append(static_cast<size_t>(-e), '0');
      out += d.Digits;
    } else {
      // DigitAt supplies the integer zeros: 1200 ("12", e = 4) prints "1200".
      for (int i = 0; i < e; ++i) out += DigitAt(d, i);
      if (count > e) {
        out += point;
        out += d.Digits.substr(static_cast<size_t>(e));
      }
    }
  } else {
    out += d.Digits[0];
    if (count > 1) {
      out += point;
      out += d.Digits.substr(1);
    }
    out += 'E';
    // The exponent is one less, because the scientific mantissa has one digit before the point:
    // 1.5e20 is "15" with e = 21, printed as "1.5E20".
    out += ExponentText(e - 1, exponentDigits, false);
  }
  return out;
}

std::string FormatExponent(const DecimalNumber& d, int precision, int exponentDigits, char point) {
  std::string out = d.Negative ? "-" : "";
  out += DigitAt(d, 0);
  if (precision > 1) {
    out += point;
    // Exactly `precision` digits appear, zero-padded. A zero prints its exponent as 0.
    for (int i = 1; i < precision; ++i) out += DigitAt(d, i);
  }
  out += 'E';
  out += ExponentText(d.Digits.empty() ? 0 : d.Exponent - 1, exponentDigits, true);
  return out;
}

// Integer digits of a rounded number, with a thousands separator every three digits when given.
std::string IntegerDigits(const DecimalNumber& d, char thousands) {
  std::string out;
  const int e = d.Exponent;
  if (d.Digits.empty() || e <= 0) return "0";
  for (int i = 0; i < e; ++i) {
    out += DigitAt(d, i);
    const int remaining = e - 1 - i;
    // The separator goes after each digit that leaves a multiple of three digits to its right:
    // 1234567 gives "1,234,567".
    if (thousands != '\0' && remaining > 0 && remaining % 3 == 0) out += thousands;
  }
  return out;
}

}  // namespace

// ---- Reading -----------------------------------------------------------------------------

bool IsRealSyntax(std::string_view s) { return ScanReal(s, '.', false, nullptr); }

bool TryStrToFloat(const std::string& s, Extended& value, const FormatSettings& settings) {
  std::string normalised;
  // The settings' separator is the only point accepted: with "," the text "1,5" is read and "1.5"
  // fails.
  if (!ScanReal(s, settings.DecimalSeparator, true, &normalised)) return false;
  return ConvertNormalised(normalised, value);
}

Extended StrToFloat(const std::string& s, const FormatSettings& settings) {
  Extended value = 0;
  if (!TryStrToFloat(s, value, settings))
    throw EConvertError("'" + s + "' is not a valid floating point value");
  return value;
}

// ---- Formatting --------------------------------------------------------------------------

std::string FloatToStrF(Extended value, TFloatFormat format, int precision, int digits,
                        const FormatSettings& settings) {
  std::string special;
  if (SpecialValueText(value, special)) return special;
  // Precision is kept to 1..18.
  precision = std::clamp(precision, 1, kMaxPrecision);
  const char point = settings.DecimalSeparator;
  DecimalNumber d = ToDecimal(value);
  switch (format) {
    case TFloatFormat::ffExponent:
      RoundDigitsAt(d, precision);
      return FormatExponent(d, precision, digits, point);
    case TFloatFormat::ffFixed:
    case TFloatFormat::ffNumber: {
      const int decimals = std::clamp(digits, 0, kMaxPrecision);
      // Keeps the integer digits plus the decimals, but never more than `precision` significant
      // digits. 1234.5678 with precision 6 and 2 decimals gives "1234.57". With precision 3 it
      // rounds to "123" with exponent 4, which exceeds the precision, so the general format gives
      // "1.23E3".
      RoundDigitsAt(d, std::min(precision, d.Exponent + decimals));
      if (d.Exponent > precision) return FormatGeneral(d, precision, 0, point);
      std::string out = d.Negative ? "-" : "";
      out += IntegerDigits(d, format == TFloatFormat::ffNumber ? settings.ThousandSeparator : '\0');
      if (decimals > 0) {
        out += point;
        // Missing digits print as '0'. A negative value that rounds to zero lost its sign in
        // RoundDigitsAt, so it prints as "0.00".
        for (int i = 0; i < decimals; ++i) out += DigitAt(d, d.Exponent + i);
      }
      return out;
    }
    case TFloatFormat::ffGeneral:
    // For the general format, `digits` is the least number of exponent digits.
    default: RoundDigitsAt(d, precision); return FormatGeneral(d, precision, digits, point);
  }
}

std::string FloatToStrGeneral(Extended value, int precision, const FormatSettings& settings) {
  return FloatToStrF(value, TFloatFormat::ffGeneral, precision, 0, settings);
}

std::string FloatToStr(Extended value, const FormatSettings& settings) {
  return FloatToStrF(value, TFloatFormat::ffGeneral, 15, 0, settings);
}

std::string FormatG(Extended value, const FormatSettings& settings) {
  return FloatToStrF(value, TFloatFormat::ffGeneral, 15, 3, settings);
}

// ---- Picture formats ---------------------------------------------------------------------

namespace {

// One section of a picture format, analysed.
struct Picture {
  std::string_view Text;
  int Placeholders = 0;  // "#" and "0" before any exponent
  int IntegerPlaceholders = 0;
  int FirstZero = -1;  // index among the placeholders of the first "0"
  int LastZero = -1;   // ... and of the last "0"
  bool HasPoint = false;
  // A comma anywhere before the point turns grouping on for the whole integer part.
  bool Thousands = false;
  // Set only by "E+" or "E-"; an "E" without a sign is an ordinary character.
  bool Scientific = false;
  // The count of "0"s that directly follow "E+" or "E-".
  int ExponentDigits = 0;
};

Picture Analyse(std::string_view section) {
  Picture p;
  p.Text = section;
  char quote = '\0';
  for (size_t i = 0; i < section.size(); ++i) {
    const char c = section[i];
    if (quote != '\0') {
      if (c == quote) quote = '\0';
      continue;
    }
    // After the exponent, only "0"s count; the first other character ends the analysis.
    if (p.Scientific) {
      if (c == '0')
        ++p.ExponentDigits;
      else
        break;
      continue;
    }
    switch (c) {
      case '"':
      case '\'': quote = c; break;
      case '0':
        if (p.FirstZero < 0) p.FirstZero = p.Placeholders;
        p.LastZero = p.Placeholders;
        [[fallthrough]];
      case '#':
        ++p.Placeholders;
        if (!p.HasPoint) ++p.IntegerPlaceholders;
        break;
      case '.': p.HasPoint = true; break;
      case ',':
        if (!p.HasPoint) p.Thousands = true;
        break;
      case 'E':
      case 'e':
        if (i + 1 < section.size() && (section[i + 1] == '+' || section[i + 1] == '-')) {
          p.Scientific = true;
          ++i;
        }
        break;
      default: break;
    }
  }
  return p;
}

std::vector<std::string_view> SplitSections(std::string_view format) {
  std::vector<std::string_view> sections;
  char quote = '\0';
  size_t start = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    if (quote != '\0') {
      if (c == quote) quote = '\0';
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ';' && sections.size() < 2) {
      sections.push_back(format.substr(start, i - start));
      start = i + 1;
    }
  }
  sections.push_back(format.substr(start));
  return sections;
}

// Rounds the value as the picture asks and writes it.
std::string ApplyPicture(const Picture& p, DecimalNumber d, bool writeSign,
                         const FormatSettings& settings) {
  // For "0.0#": maxDecimals is 3 - 1 = 2, and minDecimals is 1 - 1 + 1 = 1, so "0" is forced and
  // "#" is optional.
  const int maxDecimals = p.Placeholders - p.IntegerPlaceholders;
  const int minDecimals =
      p.LastZero >= p.IntegerPlaceholders ? p.LastZero - p.IntegerPlaceholders + 1 : 0;
  std::string integerDigits;   // without leading zeros
  std::string fractionDigits;  // without optional trailing zeros
  int exponent = 0;
  if (p.Scientific) {
    // Rounding uses all the placeholders. The exponent leaves as many leading digits as there are
    // integer placeholders: 1234 in "0.00E+00" rounds to "123" with exponent 4 and prints
    // "1.23E+03".
    RoundDigitsAt(d, std::max(p.Placeholders, 1));
    if (!d.Digits.empty()) exponent = d.Exponent - p.IntegerPlaceholders;
    for (int i = 0; i < p.IntegerPlaceholders && !d.Digits.empty(); ++i)
      integerDigits += DigitAt(d, i);
    for (int i = 0; i < maxDecimals; ++i) fractionDigits += DigitAt(d, p.IntegerPlaceholders + i);
    // With no integer placeholders, the fraction takes the leading digits.
    if (p.IntegerPlaceholders == 0 && !d.Digits.empty())
      fractionDigits = d.Digits.substr(0, static_cast<size_t>(maxDecimals));
  } else {
    // Rounds to maxDecimals places after the point. A value below one has no integer digits.
    RoundDigitsAt(d, d.Exponent + maxDecimals);
    for (int i = 0; i < d.Exponent; ++i) integerDigits += DigitAt(d, i);
    for (int i = 0; i < maxDecimals; ++i) fractionDigits += DigitAt(d, d.Exponent + i);
  }
  // All leading zeros are removed, a zero integer part included, so integer zeros come only from
  // "0" placeholders: 0.5 in "#.##" gives ".5".
  integerDigits.erase(0, std::min(integerDigits.find_first_not_of('0'), integerDigits.size()));
  while (static_cast<int>(fractionDigits.size()) > minDecimals && fractionDigits.back() == '0')
    fractionDigits.pop_back();

  // The sign is written only when the value is still nonzero after rounding, so -0.04 in "0.0"
  // gives "0.0".
  std::string out = (writeSign && !d.Digits.empty()) ? "-" : "";
  const int integerCount = static_cast<int>(integerDigits.size());
  // The placeholder from which integer zeros are written.
  const int firstZero =
      p.FirstZero >= 0 && p.FirstZero < p.IntegerPlaceholders ? p.FirstZero : p.IntegerPlaceholders;
  auto emitIntegerPlace = [&](int place) {  // place 1 is the units
    bool emitted = false;
    if (place <= integerCount) {
      out += integerDigits[static_cast<size_t>(integerCount - place)];
      emitted = true;
    } else if (p.IntegerPlaceholders - place >= firstZero) {
      out += '0';
      emitted = true;
    }
    // A separator follows a place whose index minus one is a multiple of three. 1234567 in "#,##0"
    // gives "1,234,567", counting the overflow digits too.
    if (emitted && p.Thousands && place > 1 && (place - 1) % 3 == 0 &&
        settings.ThousandSeparator != '\0')
      out += settings.ThousandSeparator;
  };
  bool overflowWritten = false;
  // Integer digits that no placeholder covers go out once, in front of the leftmost integer
  // placeholder, or before the point or exponent if one comes first: 123 in "0" gives "123".
  auto writeOverflow = [&]() {  // integer digits beyond the integer placeholders
    if (overflowWritten) return;
    overflowWritten = true;
    for (int place = integerCount; place > p.IntegerPlaceholders; --place) emitIntegerPlace(place);
  };

  int placeholder = 0;
  bool pointSeen = false;
  bool exponentDone = false;
  const std::string_view text = p.Text;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"' || c == '\'') {
      // The quotes are dropped. An unclosed quote copies the rest of the section.
      const size_t close = text.find(c, i + 1);
      const size_t end = close == std::string_view::npos ? text.size() : close;
      out += text.substr(i + 1, end - i - 1);
      i = end;
      continue;
    }
    if (!exponentDone && p.Scientific && (c == 'E' || c == 'e') && i + 1 < text.size() &&
        (text[i + 1] == '+' || text[i + 1] == '-')) {
      writeOverflow();
      out += c;
      // "E+" writes a plus for non-negative exponents; "E-" writes a sign only for negative ones.
      // The zeros already counted in ExponentDigits are skipped.
      out += ExponentText(exponent, p.ExponentDigits, text[i + 1] == '+');
      ++i;
      while (i + 1 < text.size() && text[i + 1] == '0') ++i;
      exponentDone = true;
      continue;
    }
    if ((c == '#' || c == '0') && !exponentDone) {
      if (!pointSeen) {
        writeOverflow();
        emitIntegerPlace(p.IntegerPlaceholders - placeholder);
      } else {
        const int k = placeholder - p.IntegerPlaceholders;
        // Fraction placeholders beyond the trimmed fraction digits print nothing.
        if (k < static_cast<int>(fractionDigits.size()))
          out += fractionDigits[static_cast<size_t>(k)];
      }
      ++placeholder;
      continue;
    }
    if (c == '.' && !pointSeen) {
      writeOverflow();
      pointSeen = true;
      // The separator appears only when fraction digits remain: 5 in "0.##" gives "5".
      if (!fractionDigits.empty()) out += settings.DecimalSeparator;
      continue;
    }
    // Commas only switch grouping on; they are never printed themselves.
    if (c == ',') continue;
    // Any other character, such as a unit or a currency sign, is copied in place.
    out += c;
  }
  return out;
}

}  // namespace

std::string FormatFloat(std::string_view format, Extended value, const FormatSettings& settings) {
  std::string special;
  if (SpecialValueText(value, special)) return special;
  if (format.empty()) return FloatToStr(value, settings);
  const std::vector<std::string_view> sections = SplitSections(format);
  DecimalNumber d = ToDecimal(value);
  const bool negative = d.Negative;
  // The picture works on the magnitude; whether a sign is written is decided separately.
  d.Negative = false;
  std::string_view section = sections[0];
  bool writeSign = negative;
  // A nonempty second section serves negative values and writes no minus of its own, as in
  // "0;(0)". An empty second section falls back to the first section with a minus.
  if (negative && sections.size() > 1 && !sections[1].empty()) {
    section = sections[1];
    writeSign = false;
  }
  // A value that rounds to zero takes the zero section when there is one.
  if (sections.size() > 2 && !sections[2].empty()) {
    DecimalNumber rounded = d;
    const Picture p = Analyse(section);
    if (p.Scientific)
      RoundDigitsAt(rounded, std::max(p.Placeholders, 1));
    else
      RoundDigitsAt(rounded, rounded.Exponent + p.Placeholders - p.IntegerPlaceholders);
    if (rounded.Digits.empty()) {
      section = sections[2];
      writeSign = false;
    }
  }
  return ApplyPicture(Analyse(section), d, writeSign, settings);
}

}  // namespace korvane
