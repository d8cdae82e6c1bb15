// The time window of a run: a stretch of the recording given by its start and length in
// seconds, the samples it covers, and the time texts users type and read.
#include "TimeWindow.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "Exceptions.h"
#include "SysUtils.h"

namespace korvane {

namespace {

// A whole number of digits only; nullopt for anything else (or more than 9 digits).
std::optional<int64_t> WholeNumber(std::string_view text) {
  // Nine digits keep the value below 10^9, so the accumulation cannot overflow. An empty part, as
  // in "1::2", fails.
  if (text.empty() || text.size() > 9) return std::nullopt;
  int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Seconds with an optional fraction: "5", "5.25", ".5", "5."; nullopt for anything else.
std::optional<double> Seconds(std::string_view text, char decimalSeparator) {
  // Either separator becomes '.', and a second one fails. A text with no digit, such as ".", fails
  // as well.
  std::string number;
  bool digit = false, point = false;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      digit = true;
      number += c;
    } else if ((c == '.' || c == decimalSeparator) && !point) {
      point = true;
      number += '.';
    } else {
      return std::nullopt;
    }
  }
  if (!digit || number.size() > 30) return std::nullopt;
  double value = 0;
  // fixed format with the whole text consumed. For example, "5." parses as 5.
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value,
                                            std::chars_format::fixed);
  if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<TConversionProblem> TimeWindowProblem(const TTimeWindow& window,
                                                    int32_t samplesPerRecord,
                                                    Extended recordDuration, int32_t records) {
  // Worked example: 256 samples a record of 1 s over 100 records give total 25600 and fs 256 Hz.
  const int64_t total = int64_t{samplesPerRecord} * records;
  const Extended fs = static_cast<Extended>(samplesPerRecord) / recordDuration;
  const auto length = static_cast<double>(static_cast<Extended>(total) / fs);
  const Extended start = window.Start.value_or(0.0);
  const TWindowPlace place{
      .Start = static_cast<double>(start), .Length = window.Length, .RecordingEnd = length};
  // The negated comparison also rejects a NaN start.
  if (!(start >= 0)) return TConversionProblem::WindowStartsBefore(place);
  // Compared before rounding, so that no huge start reaches the integer conversion.
  if (!(start * fs + 0.5L < static_cast<Extended>(total)))
    return TConversionProblem::WindowStartsAfterEnd(place);
  if (!window.Length) return std::nullopt;
  const auto first = static_cast<int64_t>(std::llround(start * fs));
  const Extended duration = *window.Length;
  const Extended samples = duration * fs;
  // A length must be positive and round to at least one sample. NaN fails both tests.
  if (!(duration > 0) || !(samples >= 0.5L)) return TConversionProblem::WindowHoldsNoSample(place);
  // The rounded sample count must not exceed what is left after `first`. Example: with 100 samples
  // left, 100.4 fits and 100.5 fails.
  if (!(samples < static_cast<Extended>(total - first) + 0.5L))
    return TConversionProblem::WindowEndsAfterEnd(place);
  return std::nullopt;
}

TSampleSpan SampleSpanOf(const TTimeWindow& window, int32_t samplesPerRecord,
                         Extended recordDuration, int32_t records) {
  // Validating first keeps the roundings below within the recording and within int64_t.
  if (const std::optional<TConversionProblem> problem =
          TimeWindowProblem(window, samplesPerRecord, recordDuration, records))
    throw ETimeWindow(ConversionProblemText(*problem));
  const int64_t total = int64_t{samplesPerRecord} * records;
  const Extended fs = static_cast<Extended>(samplesPerRecord) / recordDuration;
  const auto first = static_cast<int64_t>(std::llround(window.Start.value_or(0.0) * fs));
  // With no length, the span runs to the last sample.
  if (!window.Length) return {first, total - first};
  return {first, static_cast<int64_t>(std::llround(*window.Length * fs))};
}

// Every character at or below a space counts as a blank here, control characters included.
std::optional<double> ParseTimeText(std::string_view text, char decimalSeparator) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  std::vector<std::string_view> parts;
  // Splits at each colon, so "1:30" gives "1" and "30", and "1:" gives a last part that is empty,
  // which Seconds rejects.
  for (std::size_t at = 0;;) {
    const std::size_t colon = text.find(':', at);
    parts.push_back(text.substr(at, colon == std::string_view::npos ? colon : colon - at));
    if (colon == std::string_view::npos) break;
    at = colon + 1;
  }
  if (parts.size() > 3) return std::nullopt;
  const std::optional<double> seconds = Seconds(parts.back(), decimalSeparator);
  if (!seconds || (parts.size() > 1 && *seconds >= 60)) return std::nullopt;
  double value = *seconds;
  double unit = 60;
  // This walks the parts left of the seconds from right to left, with units 60 and then 3600. Only
  // a part with another before it is held below 60, so the leading part is unbounded. Example:
  // "01:02:03.5" gives 3.5 + 2*60 + 1*3600 = 3723.5.
  for (std::size_t i = parts.size() - 1; i-- > 0; unit *= 60) {
    const std::optional<int64_t> n = WholeNumber(parts[i]);
    if (!n || (i > 0 && *n >= 60)) return std::nullopt;
    value += static_cast<double>(*n) * unit;
  }
  return value;
}

std::string FormatTimeText(double seconds) {
  const bool negative = seconds < 0;
  // Rounding to milliseconds comes before splitting, so 59.9996 s becomes 60000 ms and prints
  // "0:01:00".
  const double milliseconds = std::round(std::fabs(seconds) * 1000);
  // Below 1e15 ms the casts are exact. Larger values, infinities and NaN fall back to FloatToStr.
  if (!(milliseconds < 1e15)) return FloatToStr(seconds) + " s";  // beyond 30000 years
  const auto ms = static_cast<long long>(std::fmod(milliseconds, 1000));
  const auto whole = static_cast<long long>(std::floor(milliseconds / 1000));
  char text[64];
  // Hours do not wrap at 24. Example: 3723.5 s prints "1:02:03.500", and 90000 s prints
  // "25:00:00".
  if (ms == 0)
    std::snprintf(text, sizeof text, "%s%lld:%02lld:%02lld", negative ? "-" : "", whole / 3600,
                  whole / 60 % 60, whole % 60);
  else
    std::snprintf(text, sizeof text, "%s%lld:%02lld:%02lld.%03lld", negative ? "-" : "",
                  whole / 3600, whole / 60 % 60, whole % 60, ms);
  return text;
}

}  // namespace korvane
