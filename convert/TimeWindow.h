// The time window of a run: a stretch of the recording given by its start and length in
// seconds, the samples it covers, and the time texts users type and read ("90", "1:30").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ConversionProblem.h"
#include "Exceptions.h"
#include "Types.h"

namespace korvane {

// A stretch of a recording in seconds of recorded signal, counted from its first sample (gaps
// between the records of a discontinuous recording are not counted). Both absent: all of it.
struct TTimeWindow {
  std::optional<double> Start;   // from the first sample on when absent
  std::optional<double> Length;  // to the end when absent

  bool All() const { return !Start && !Length; }
  bool operator==(const TTimeWindow&) const = default;
};

// A time window that does not fit the recording: it starts or ends outside it, or it makes
// no output. A range error, so that it is reported as every setting out of range is.
class ETimeWindow : public ERangeError {
public:
  using ERangeError::ERangeError;
};

// The samples of one signal that a window covers.
struct TSampleSpan {
  int64_t First = 0;  // counted from the first sample of the first data record
  int64_t Count = 0;

  bool operator==(const TSampleSpan&) const = default;
};

// What is wrong with a window for a signal of samplesPerRecord samples per data record of
// recordDuration seconds, over `records` data records: a start that is negative or not before
// the end, a length that holds no sample, or a window that ends after the recording; none
// when it fits.
std::optional<TConversionProblem> TimeWindowProblem(const TTimeWindow& window,
                                                    int32_t samplesPerRecord,
                                                    Extended recordDuration, int32_t records);

// The samples a window covers in a signal of samplesPerRecord samples per data record of
// recordDuration seconds, over `records` data records: the start and the length times the
// sampling frequency, each rounded to the nearest sample. Raises ETimeWindow, worded as its
// TimeWindowProblem, for a window that does not fit.
TSampleSpan SampleSpanOf(const TTimeWindow& window, int32_t samplesPerRecord,
                         Extended recordDuration, int32_t records);

// Seconds from a time text: seconds ("90", "90.5") or hours, minutes and seconds with colons
// ("1:30" is 90 s, "01:02:03.5" is 3723.5 s; minutes and seconds after a colon below 60). The
// fraction of the seconds follows a full stop or `decimalSeparator`. No sign, no blanks inside;
// blanks around are ignored. nullopt for any other text.
std::optional<double> ParseTimeText(std::string_view text, char decimalSeparator = '.');

// A number of seconds as "h:mm:ss", with ".mmm" when it is not whole to the millisecond
// (rounded to milliseconds; a minus in front of a negative one).
std::string FormatTimeText(double seconds);

}  // namespace korvane
