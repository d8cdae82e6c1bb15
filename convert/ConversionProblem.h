// What can be wrong with the settings of a run, as values with the numbers involved, and the
// one wording of each that the window and edf2wav show.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "FormatSettings.h"

namespace korvane {

// The kinds of problem, in the order a plan finds them.
enum class TConversionProblemKind {
  NoRecording,            // no valid recording is open
  ChannelNotANumber,      // the channel Text (of the first channel, Signal 1, or the second, 2)
  ChannelOutOfRange,      // Signal outside 1..Count
  StereoRatesDiffer,      // Signal (Rate) and OtherSignal (OtherRate) of a stereo run differ
  NoReplayRate,           // the acceleration Text and subsample factor OtherText give none
  ReplayRateOutOfRange,   // Value Hz, for Signal (Rate): below 1 Hz or above Limit
  SubSampleOutOfRange,    // Count below 1
  CutoffNotANumber,       // Text
  CutoffUnreadable,       // Text passes the cutoff's number test but the run cannot read it
  CutoffOutOfRange,       // Value Hz outside 0..Limit (half of Signal's Rate)
  NotATime,               // the window's start (Signal 0) or length (Signal 1) Text
  WindowStartsBefore,     // the start Value is negative
  WindowStartsAfterEnd,   // the start Value is not before the recording's end Limit
  WindowHoldsNoSample,    // the length Value holds no sample
  WindowEndsAfterEnd,     // from Value for OtherValue ends after the recording's end Limit
  WindowMakesNoFrame,     // Count samples make no frame at subsample factor OtherCount
  TooLongForWav,          // Count data records of OtherCount samples
  BandNotANumber,         // a frequency Text of the band (its cutoff, an edge, a notch)
  OrderOutOfRange,        // the band's order Text (when it is no whole number), or Count
  BandOutOfRange,         // the band's frequency Value Hz not inside 0..Limit (half Signal's Rate)
  BandEdgesReversed,      // the band-pass's low edge Value is not below its high edge OtherValue
  LevelNotANumber,        // the level's number Text (a gain or a peak)
  GainOutOfRange,         // Value dB outside OtherValue..Limit
  PeakOutOfRange,         // Value dBFS outside OtherValue..Limit
  PadNotSeconds,          // the clips' pad Text is not a number of seconds, 0 or more
  ClipLengthNotSeconds,   // the length Text of a clip without a duration is not one either
  NoWavFileName,          // the WAV file has no name
  WavIsRecording,         // the WAV file Text is the recording being converted
  LabelTrackIsRecording,  // the label track Text beside it is the recording
};

// One problem. Which fields count depends on the kind (see above); signals are 1-based.
struct TConversionProblem {
  TConversionProblemKind Kind = TConversionProblemKind::NoRecording;
  int32_t Signal = 0;
  std::string Label = {};  // Signal's label, as the header holds it (trimmed)
  double Rate = 0;         // Signal's sampling frequency in Hz
  int32_t OtherSignal = 0;
  std::string OtherLabel = {};
  double OtherRate = 0;
  int64_t Count = 0;
  int64_t OtherCount = 0;
  double Value = 0;
  double OtherValue = 0;
  double Limit = 0;
  std::string Text = {};
  std::string OtherText = {};

  bool operator==(const TConversionProblem&) const = default;
};

using TConversionProblems = std::vector<TConversionProblem>;

// Which end of the time window a NotATime problem is about (its Signal field).
inline constexpr int32_t kWindowStart = 0;
inline constexpr int32_t kWindowLength = 1;

// Whether the problem is about the time window (its texts or where it lies).
bool IsTimeWindowProblem(TConversionProblemKind kind);

// Whether the problem is about the filters for listening (a frequency, the order, the edges).
bool IsBandProblem(TConversionProblemKind kind);

// Whether the problem is about the level (its number or its range).
bool IsLevelProblem(TConversionProblemKind kind);

// Whether the problem waits for the settings to change: they are incomplete or contradict each
// other (a text that does not read, no replay frequency, two channels of different rates, no
// WAV file name, a time window outside the recording, a level outside its range). False for
// what the run's parts refuse once a run is asked for: a cutoff outside 0..fs/2, a replay rate
// or subsample factor out of range, an output too large, a file that is the recording.
bool WaitsForSettings(TConversionProblemKind kind);

// Whether a run may be asked for with these problems: none of them waits for the settings (the
// window enables Convert; what is left is said when the run is asked for).
bool ReadyToConvert(const TConversionProblems& problems);

// The problem in words: one sentence, capitalised, without a full stop at the end; numbers
// in the notation of `settings`.
std::string ConversionProblemText(const TConversionProblem& problem,
                                  const FormatSettings& settings = DefaultFormatSettings());

}  // namespace korvane
