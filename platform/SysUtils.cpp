// Text helpers and integer conversion of the platform: trimming, letter case, file extensions.
#include "SysUtils.h"

#include <limits>

namespace korvane {

// ---- Texts -------------------------------------------------------------------------------

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

std::string Trim(std::string_view s) {
  size_t first = 0;
  size_t last = s.size();
  while (first < last && IsBlank(s[first])) ++first;
  while (last > first && IsBlank(s[last - 1])) --last;
  return std::string(s.substr(first, last - first));
}

std::string TrimLeft(std::string_view s) {
  size_t first = 0;
  while (first < s.size() && IsBlank(s[first])) ++first;
  return std::string(s.substr(first));
}

std::string TrimRight(std::string_view s) {
  size_t last = s.size();
  while (last > 0 && IsBlank(s[last - 1])) --last;
  return std::string(s.substr(0, last));
}

namespace {

// Only ASCII letters change case, whatever the C locale is; other bytes pass unchanged.
char UpperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char LowerChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string UpperCase(std::string_view s) {
  std::string result(s);
  for (char& c : result) c = UpperChar(c);
  return result;
}

std::string LowerCase(std::string_view s) {
  std::string result(s);
  for (char& c : result) c = LowerChar(c);
  return result;
}

bool SameText(std::string_view a, std::string_view b) {
  // Texts of different lengths differ; otherwise letters are compared with ASCII case folding.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (UpperChar(a[i]) != UpperChar(b[i])) return false;
  return true;
}

std::string ChangeFileExt(std::string_view path, std::string_view ext) {
  // Only a "." inside the last path component starts an extension.
  const size_t componentStart = path.find_last_of("/\\:");
  // For example, "dir.v1/data" with ".bak" gives "dir.v1/data.bak", because the dot lies before
  // the last '/'. "a/b.txt" gives "a/b.bak". The ext is appended as given, with its dot.
  const size_t dot = path.find_last_of('.');
  std::string result(path);
  if (dot != std::string_view::npos &&
      (componentStart == std::string_view::npos || dot > componentStart))
    result.erase(dot);
  result += ext;
  return result;
}

// ---- Integers ----------------------------------------------------------------------------

namespace {

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads an integer of the platform's integer syntax whose value lies in min..max.
bool ParseInteger(const std::string& s, int64_t min, int64_t max, int64_t& value) {
  const size_t n = s.size();
  size_t i = 0;
  while (i < n && s[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  unsigned base = 10;
  // "$", "x" or "0x" (either letter case) after the sign switches to hexadecimal, so "-$1F" reads
  // as -31.
  if (i < n && (s[i] == '$' || s[i] == 'x' || s[i] == 'X')) {
    base = 16;
    ++i;
  } else if (i + 1 < n && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // A sign or prefix with no digits after it, or an empty text, is invalid.
  if (i >= n) return false;
  // The magnitude may reach |min| for a negative number.
  const uint64_t limit =
      negative ? static_cast<uint64_t>(-(min + 1)) + 1u : static_cast<uint64_t>(max);
  uint64_t magnitude = 0;
  for (; i < n; ++i) {
    const int digit =
        base == 16 ? HexDigitValue(s[i]) : (s[i] >= '0' && s[i] <= '9' ? s[i] - '0' : -1);
    if (digit < 0) return false;
    // The check happens before multiplying. For int32 "2147483648", magnitude 214748364 exceeds
    // (2147483647 - 8) / 10 = 214748363, so it fails; with a minus sign the limit allows it.
    if (magnitude > (limit - static_cast<uint64_t>(digit)) / base) return false;
    magnitude = magnitude * base + static_cast<uint64_t>(digit);
  }
  if (negative) {
    // The value is negated one below the magnitude and then 1 is subtracted, so
    // -9223372036854775808 is reached without negating an out-of-range value.
    value = magnitude == 0 ? 0 : -static_cast<int64_t>(magnitude - 1) - 1;
  } else {
    value = static_cast<int64_t>(magnitude);
  }
  return true;
}

[[noreturn]] void RaiseInvalidInteger(const std::string& s) {
  throw EConvertError("'" + s + "' is not a valid integer value");
}

}  // namespace

bool TryStrToInt(const std::string& s, int32_t& value) {
  int64_t wide = 0;
  if (!ParseInteger(s, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
                    wide))
    return false;
  // The range was checked against int32, so the narrowing keeps the value.
  value = static_cast<int32_t>(wide);
  return true;
}

bool TryStrToInt64(const std::string& s, int64_t& value) {
  return ParseInteger(s, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(),
                      value);
}

int32_t StrToInt(const std::string& s) {
  int32_t value = 0;
  // The exception message repeats the text between single quotes.
  if (!TryStrToInt(s, value)) RaiseInvalidInteger(s);
  return value;
}

int64_t StrToInt64(const std::string& s) {
  int64_t value = 0;
  if (!TryStrToInt64(s, value)) RaiseInvalidInteger(s);
  return value;
}

std::string IntToStr(int64_t value) { return std::to_string(value); }

}  // namespace korvane
