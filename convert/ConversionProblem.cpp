// What can be wrong with the settings of a run, and the one wording of each.
#include "ConversionProblem.h"

#include <algorithm>

#include "SysUtils.h"

namespace korvane {

namespace {

std::string Number(double value, const FormatSettings& settings) {
  return FloatToStr(static_cast<Extended>(value), settings);
}

// Seconds as "3723.5 s".
std::string Seconds(double value, const FormatSettings& settings) {
  return Number(value, settings) + " s";
}

// "signal 2 "EEG Fpz-Cz" (100 Hz)": how a message names a signal of the recording.
std::string SignalWords(int32_t signal, const std::string& label, double rate,
                        const FormatSettings& settings) {
  std::string text = "signal " + IntToStr(signal);
  if (!label.empty()) text += " \"" + label + "\"";
  return text + " (" + Number(rate, settings) + " Hz)";
}

}  // namespace

bool IsTimeWindowProblem(TConversionProblemKind kind) {
  switch (kind) {
    case TConversionProblemKind::NotATime:
    case TConversionProblemKind::WindowStartsBefore:
    case TConversionProblemKind::WindowStartsAfterEnd:
    case TConversionProblemKind::WindowHoldsNoSample:
    case TConversionProblemKind::WindowEndsAfterEnd:
    case TConversionProblemKind::WindowMakesNoFrame: return true;
    default: return false;
  }
}

bool IsBandProblem(TConversionProblemKind kind) {
  return kind == TConversionProblemKind::BandNotANumber ||
         kind == TConversionProblemKind::OrderOutOfRange ||
         kind == TConversionProblemKind::BandOutOfRange ||
         kind == TConversionProblemKind::BandEdgesReversed;
}

bool IsLevelProblem(TConversionProblemKind kind) {
  return kind == TConversionProblemKind::LevelNotANumber ||
         kind == TConversionProblemKind::GainOutOfRange ||
         kind == TConversionProblemKind::PeakOutOfRange;
}

bool WaitsForSettings(TConversionProblemKind kind) {
  switch (kind) {
    case TConversionProblemKind::CutoffOutOfRange:
    case TConversionProblemKind::CutoffUnreadable:
    case TConversionProblemKind::ReplayRateOutOfRange:
    case TConversionProblemKind::SubSampleOutOfRange:
    case TConversionProblemKind::TooLongForWav:
    case TConversionProblemKind::WavIsRecording:
    case TConversionProblemKind::LabelTrackIsRecording: return false;
    default: return true;
  }
}

bool ReadyToConvert(const TConversionProblems& problems) {
  return std::none_of(problems.begin(), problems.end(), [](const TConversionProblem& problem) {
    return WaitsForSettings(problem.Kind);
  });
}

std::string ConversionProblemText(const TConversionProblem& p, const FormatSettings& settings) {
  using K = TConversionProblemKind;
  const auto signal = [&] { return SignalWords(p.Signal, p.Label, p.Rate, settings); };
  switch (p.Kind) {
    case K::NoRecording: return "No valid EDF or BDF recording is open";
    case K::ChannelNotANumber: return "The channel \"" + p.Text + "\" is not a whole number";
    case K::ChannelOutOfRange:
      return "Channel " + IntToStr(p.Signal) + " is outside the signals 1.." + IntToStr(p.Count);
    case K::StereoRatesDiffer:
      return "The " + signal() + " and " +
             SignalWords(p.OtherSignal, p.OtherLabel, p.OtherRate, settings) +
             " differ in sampling frequency; a stereo file needs two signals of the same rate";
    case K::NoReplayRate:
      return "The acceleration \"" + p.Text + "\" and the subsample factor \"" + p.OtherText +
             "\" give no replay frequency: both must be positive numbers, the subsample factor "
             "a whole one";
    case K::ReplayRateOutOfRange:
      return "The " + signal() + " replays at " + Number(p.Value, settings) + " Hz; a WAV file " +
             (p.Value < 1 ? std::string("needs at least 1 Hz")
                          : "holds at most " + Number(p.Limit, settings) + " Hz");
    case K::SubSampleOutOfRange:
      return "The subsample factor " + IntToStr(p.Count) + " is not a whole number of at least 1";
    case K::CutoffNotANumber: return "The high-pass cutoff \"" + p.Text + "\" is not a number";
    case K::CutoffUnreadable:
      return "The high-pass cutoff \"" + p.Text + "\" cannot be read (Invalid Float Format)";
    case K::CutoffOutOfRange:
      return "The high-pass cutoff " + Number(p.Value, settings) + " Hz does not fit the " +
             signal() + ": it must be from 0 to half the sampling frequency (" +
             Number(p.Limit, settings) + " Hz)";
    case K::NotATime:
      return std::string("The time window's ") + (p.Signal == kWindowStart ? "start" : "length") +
             " \"" + p.Text + "\" is not a time: seconds (90 or 90" + settings.DecimalSeparator +
             "5) or h:mm:ss (0:01:30)";
    case K::WindowStartsBefore:
      return "The time window cannot start before the recording (start " +
             Seconds(p.Value, settings) + ")";
    case K::WindowStartsAfterEnd:
      return "The time window starts at " + Seconds(p.Value, settings) +
             ", not before the end of the recording (" + Seconds(p.Limit, settings) + ")";
    case K::WindowHoldsNoSample:
      return "The time window's length (" + Seconds(p.Value, settings) + ") holds no sample";
    case K::WindowEndsAfterEnd:
      return "The time window from " + Seconds(p.Value, settings) + " for " +
             Seconds(p.OtherValue, settings) + " ends after the recording (" +
             Seconds(p.Limit, settings) + ")";
    case K::WindowMakesNoFrame:
      return "The time window's " + IntToStr(p.Count) +
             " samples make no output frame at subsample factor " + IntToStr(p.OtherCount);
    case K::TooLongForWav:
      return "Recording too long for a WAV file: " + IntToStr(p.Count) + " data records of " +
             IntToStr(p.OtherCount) + " samples";
    case K::BandNotANumber: return "The band's frequency \"" + p.Text + "\" is not a number";
    case K::OrderOutOfRange:
      return "The filter order " + (p.Text.empty() ? IntToStr(p.Count) : "\"" + p.Text + "\"") +
             " is not a whole number from 1 to 8";
    case K::BandOutOfRange:
      return "The band's frequency " + Number(p.Value, settings) + " Hz does not fit the " +
             signal() + ": it must lie above 0 and below half the sampling frequency (" +
             Number(p.Limit, settings) + " Hz)";
    case K::BandEdgesReversed:
      return "The band's low edge " + Number(p.Value, settings) +
             " Hz must lie below its high edge " + Number(p.OtherValue, settings) + " Hz";
    case K::LevelNotANumber: return "The level \"" + p.Text + "\" is not a number";
    case K::GainOutOfRange:
      return "The gain " + Number(p.Value, settings) + " dB is outside " +
             Number(p.OtherValue, settings) + " to +" + Number(p.Limit, settings) + " dB";
    case K::PeakOutOfRange:
      return "The peak " + Number(p.Value, settings) + " dBFS to normalise to is outside " +
             Number(p.OtherValue, settings) + " to " + Number(p.Limit, settings) + " dBFS";
    case K::PadNotSeconds:
      return "The pad \"" + p.Text + "\" must be a number of seconds, 0 or more";
    case K::ClipLengthNotSeconds:
      return "The clip length \"" + p.Text + "\" must be a number of seconds, 0 or more";
    case K::NoWavFileName: return "The WAV file has no name";
    case K::WavIsRecording:
      return "The WAV file \"" + p.Text + "\" would replace the recording being converted";
    case K::LabelTrackIsRecording:
      return "The label track \"" + p.Text + "\" would replace the recording being converted";
  }
  return {};
}

}  // namespace korvane
