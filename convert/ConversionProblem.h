// What can be wrong with the settings of a run, as values with the numbers involved, and the
// one wording of each that the window and edf2wav show.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "FormatSettings.h"

namespace korvane {

// The kinds of problem, in the order a plan finds them, with the facts each holds.
enum class TConversionProblemKind {
  NoRecording,            // no valid recording is open
  ChannelNotANumber,      // TChannelText: the first (1) or second (2) channel's text
  ChannelOutOfRange,      // TChannelRange: the channel outside 1..SignalCount
  StereoRatesDiffer,      // TStereoRates: the two signals of a stereo run differ in rate
  ReferenceNotASignal,    // TChannelText: a reference's text, neither a number nor "average"
  ReferenceOutOfRange,    // TChannelRange: the reference's signal outside 1..SignalCount
  ReferenceRateDiffers,   // TReferencePair: a channel and its reference differ in rate
  ReferenceUnitDiffers,   // TReferencePair: a channel and its reference differ in dimension
  ReferenceUncalibrated,  // TSignalFacts: a derived channel's signal or reference has none
  NoReplayRate,           // TReplayTexts: the acceleration and subsample texts give none
  ReplayRateOutOfRange,   // TReplayRateRange: below 1 Hz or above the maximum
  SubSampleOutOfRange,    // TSubSampleFactor: below 1
  CutoffNotANumber,       // TTypedText: the high-pass cutoff's text
  CutoffUnreadable,       // TTypedText: passes the cutoff box's number test, yet does not read
  CutoffOutOfRange,       // TCutoffRange: outside 0..half the signal's rate
  NotATime,               // TTimeText: the window's start or length text
  WindowStartsBefore,     // TWindowPlace: the start is negative
  WindowStartsAfterEnd,   // TWindowPlace: the start is not before the recording's end
  WindowHoldsNoSample,    // TWindowPlace: the length holds no sample
  WindowEndsAfterEnd,     // TWindowPlace: the start and length end after the recording's end
  WindowMakesNoFrame,     // TWindowFrames: the window's samples make no frame
  TooLongForWav,          // TTooLong: the recording's data records
  SilenceWithResample,    // gaps as silence with subsampling without aliasing
  BandNotANumber,         // TTypedText: a frequency of the band (its cutoff, an edge, a notch)
  OrderOutOfRange,        // TBandOrder: the band's order outside 1..8, or a text of no whole number
  BandOutOfRange,         // TBandRange: a frequency of the band not inside 0..half the signal's rate
  BandEdgesReversed,      // TBandEdges: the band-pass's low edge is not below its high edge
  LevelNotANumber,        // TTypedText: the level's number (a gain or a peak)
  GainOutOfRange,         // TLevelRange, in dB
  PeakOutOfRange,         // TLevelRange, in dBFS
  PadNotSeconds,          // TTypedText: the clips' pad is not a number of seconds, 0 or more
  ClipLengthNotSeconds,   // TTypedText: the length of a clip without a duration is not one either
  NoWavFileName,          // the WAV file has no name
  WavIsRecording,         // TFileName: the WAV file is the recording being converted
  LabelTrackIsRecording,  // TFileName: the label track beside it is the recording
};

// A text as it was typed.
struct TTypedText {
  std::string Text;
  bool operator==(const TTypedText&) const = default;
};

// A channel's text: the first channel's (1) or the second's (2).
struct TChannelText {
  int32_t Channel = 0;
  std::string Text;
  bool operator==(const TChannelText&) const = default;
};

// A channel (1-based) and the recording's number of signals.
struct TChannelRange {
  int32_t Channel = 0;
  int32_t SignalCount = 0;
  bool operator==(const TChannelRange&) const = default;
};

// A signal of the recording as a message names it.
struct TSignalFacts {
  int32_t Number = 0;  // 1-based
  std::string Label;   // as the header holds it (trimmed)
  double Rate = 0;     // sampling frequency in Hz
  bool operator==(const TSignalFacts&) const = default;
};

// The two signals of a stereo run.
struct TStereoRates {
  TSignalFacts First;
  TSignalFacts Second;
  bool operator==(const TStereoRates&) const = default;
};

// A derived channel's signal and its reference signal, with their physical dimensions.
struct TReferencePair {
  TSignalFacts Signal;
  TSignalFacts Reference;
  std::string SignalUnit;  // as the header holds it (trimmed, UTF-8)
  std::string ReferenceUnit;
  bool operator==(const TReferencePair&) const = default;
};

// The acceleration and subsample factor texts that give no replay frequency.
struct TReplayTexts {
  std::string Acceleration;
  std::string SubSample;
  bool operator==(const TReplayTexts&) const = default;
};

// A replay frequency in Hz for a signal, and the most a WAV file holds.
struct TReplayRateRange {
  TSignalFacts Signal;
  double ReplayRate = 0;
  double Maximum = 0;
  bool operator==(const TReplayRateRange&) const = default;
};

// A subsample factor.
struct TSubSampleFactor {
  int64_t SubSample = 0;
  bool operator==(const TSubSampleFactor&) const = default;
};

// A high-pass cutoff in Hz for a signal, and the most it may be (half the signal's rate).
struct TCutoffRange {
  TSignalFacts Signal;
  double Cutoff = 0;
  double Maximum = 0;
  bool operator==(const TCutoffRange&) const = default;
};

// The ends of the time window a text gives.
enum class TWindowEnd { Start, Length };

// A time window text that is not a time.
struct TTimeText {
  TWindowEnd End = TWindowEnd::Start;
  std::string Text;
  bool operator==(const TTimeText&) const = default;
};

// Where a time window lies, in seconds.
struct TWindowPlace {
  double Start = 0;
  std::optional<double> Length;  // none for a window to the recording's end
  double RecordingEnd = 0;
  bool operator==(const TWindowPlace&) const = default;
};

// A time window's samples and the subsample factor that makes no frame of them.
struct TWindowFrames {
  int64_t Samples = 0;
  int64_t SubSample = 0;
  bool operator==(const TWindowFrames&) const = default;
};

// The recording's size that does not fit a WAV file.
struct TTooLong {
  int64_t Records = 0;
  int64_t SamplesPerRecord = 0;
  int64_t SilentSamples = 0;  // the silence written for the gaps, each channel
  bool operator==(const TTooLong&) const = default;
};

// The order of the band's low-pass or band-pass: the text as typed when it is no whole number,
// else the number outside its range.
struct TBandOrder {
  std::string Text;  // empty for a whole number
  int32_t Order = 0;
  bool operator==(const TBandOrder&) const = default;
};

// A frequency of the band in Hz for a signal, and the bound it must stay below (half the
// signal's rate).
struct TBandRange {
  TSignalFacts Signal;
  double Frequency = 0;
  double Maximum = 0;
  bool operator==(const TBandRange&) const = default;
};

// The edges of a band-pass in Hz.
struct TBandEdges {
  double Low = 0;
  double High = 0;
  bool operator==(const TBandEdges&) const = default;
};

// A level's number and its range.
struct TLevelRange {
  double Number = 0;
  double Lowest = 0;
  double Highest = 0;
  bool operator==(const TLevelRange&) const = default;
};

// A file a run would write.
struct TFileName {
  std::string Name;
  bool operator==(const TFileName&) const = default;
};

// What a problem is about: none for the kinds that need nothing more.
using TConversionProblemFacts =
    std::variant<std::monostate, TTypedText, TChannelText, TChannelRange, TStereoRates,
                 TSignalFacts, TReferencePair, TReplayTexts, TReplayRateRange, TSubSampleFactor,
                 TCutoffRange, TTimeText, TWindowPlace, TWindowFrames, TTooLong, TBandOrder,
                 TBandRange, TBandEdges, TLevelRange, TFileName>;

// One problem: its kind and the facts that kind holds (see above). The makers below pair each
// kind with its facts.
struct TConversionProblem {
  TConversionProblemKind Kind = TConversionProblemKind::NoRecording;
  TConversionProblemFacts Facts = {};

  bool operator==(const TConversionProblem&) const = default;

  static TConversionProblem NoRecording();
  static TConversionProblem ChannelNotANumber(int32_t channel, std::string text);
  static TConversionProblem ChannelOutOfRange(int32_t channel, int32_t signalCount);
  static TConversionProblem StereoRatesDiffer(TSignalFacts first, TSignalFacts second);
  static TConversionProblem ReferenceNotASignal(int32_t channel, std::string text);
  static TConversionProblem ReferenceOutOfRange(int32_t signal, int32_t signalCount);
  static TConversionProblem ReferenceRateDiffers(TReferencePair pair);
  static TConversionProblem ReferenceUnitDiffers(TReferencePair pair);
  static TConversionProblem ReferenceUncalibrated(TSignalFacts signal);
  static TConversionProblem NoReplayRate(std::string acceleration, std::string subSample);
  static TConversionProblem ReplayRateOutOfRange(TSignalFacts signal, double replayRate,
                                                 double maximum);
  static TConversionProblem SubSampleOutOfRange(int64_t subSample);
  static TConversionProblem CutoffNotANumber(std::string text);
  static TConversionProblem CutoffUnreadable(std::string text);
  static TConversionProblem CutoffOutOfRange(TSignalFacts signal, double cutoff, double maximum);
  static TConversionProblem NotATime(TWindowEnd end, std::string text);
  static TConversionProblem WindowStartsBefore(TWindowPlace place);
  static TConversionProblem WindowStartsAfterEnd(TWindowPlace place);
  static TConversionProblem WindowHoldsNoSample(TWindowPlace place);
  static TConversionProblem WindowEndsAfterEnd(TWindowPlace place);
  static TConversionProblem WindowMakesNoFrame(int64_t samples, int64_t subSample);
  static TConversionProblem TooLongForWav(int64_t records, int64_t samplesPerRecord,
                                          int64_t silentSamples = 0);
  static TConversionProblem BandNotANumber(std::string text);
  static TConversionProblem OrderOutOfRange(int32_t order);
  static TConversionProblem OrderOutOfRange(std::string text);  // no whole number
  static TConversionProblem BandOutOfRange(TSignalFacts signal, double frequency, double maximum);
  static TConversionProblem BandEdgesReversed(double low, double high);
  static TConversionProblem LevelNotANumber(std::string text);
  static TConversionProblem GainOutOfRange(double gainDb, double lowest, double highest);
  static TConversionProblem PeakOutOfRange(double peakDbfs, double lowest, double highest);
  static TConversionProblem PadNotSeconds(std::string text);
  static TConversionProblem ClipLengthNotSeconds(std::string text);
  static TConversionProblem NoWavFileName();
  static TConversionProblem SilenceWithResample();
  static TConversionProblem WavIsRecording(std::string fileName);
  static TConversionProblem LabelTrackIsRecording(std::string fileName);

  // The facts as `T`, or none when the problem holds others.
  template <class T>
  const T* FactsAs() const {
    return std::get_if<T>(&Facts);
  }
};

using TConversionProblems = std::vector<TConversionProblem>;

// Whether the problem is about the time window (its texts or where it lies).
bool IsTimeWindowProblem(TConversionProblemKind kind);

// Whether the problem is about the filters for listening (a frequency, the order, the edges).
bool IsBandProblem(TConversionProblemKind kind);

// Whether the problem is about a channel's reference.
bool IsReferenceProblem(TConversionProblemKind kind);

// Whether the problem is about the level (its number or its range).
bool IsLevelProblem(TConversionProblemKind kind);

// Whether the problem waits for the settings to change: they are incomplete or contradict each
// other (a text that does not read, no replay frequency, two channels of different rates, no
// WAV file name, a time window outside the recording, a level outside its range). False for
// what the run's parts refuse once a run is asked for: a cutoff outside 0..fs/2 or one the run
// cannot read, a replay rate or subsample factor out of range, an output too large, a file that
// is the recording.
bool WaitsForSettings(TConversionProblemKind kind);

// Whether a run may be asked for with these problems: none of them waits for the settings (the
// window enables Convert; what is left is said when the run is asked for).
bool ReadyToConvert(const TConversionProblems& problems);

// The problem in words: one sentence, capitalised, without a full stop at the end; numbers
// in the notation of `settings`.
std::string ConversionProblemText(const TConversionProblem& problem,
                                  const FormatSettings& settings = DefaultFormatSettings());

}  // namespace korvane
