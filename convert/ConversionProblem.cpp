// What can be wrong with the settings of a run, and the one wording of each.
#include "ConversionProblem.h"

#include <algorithm>
#include <utility>

#include "SysUtils.h"

namespace korvane {

namespace {

using K = TConversionProblemKind;

// Formats a number with FloatToStr and the caller's FormatSettings, widened to Extended first, so
// its decimal separator follows `settings` and not a fixed locale.
std::string Number(double value, const FormatSettings& settings) {
  return FloatToStr(static_cast<Extended>(value), settings);
}

// Seconds as "3723.5 s".
std::string Seconds(double value, const FormatSettings& settings) {
  return Number(value, settings) + " s";
}

// "signal 2 "EEG Fpz-Cz" (100 Hz)": how a message names a signal of the recording.
std::string SignalWords(const TSignalFacts& signal, const FormatSettings& settings) {
  // Leaves out the quoted label when it is empty: signal 2 with no label and a rate of 100 comes
  // out as "signal 2 (100 Hz)". The rate always goes through Number, so it keeps the caller's
  // decimal separator.
  std::string text = "signal " + IntToStr(signal.Number);
  if (!signal.Label.empty()) text += " \"" + signal.Label + "\"";
  return text + " (" + Number(signal.Rate, settings) + " Hz)";
}

// The problem's facts as `T`; empty ones when it holds others (a problem made of its kind
// alone), so that its words still come out.
template <class T>
const T& FactsOf(const TConversionProblem& problem) {
  // One default-built `T` per type, shared by every call and alive for the whole program, so the
  // returned reference never dangles. A problem whose Facts hold another type, or none, reads as
  // this empty value. For example, a NoRecording problem asked for TTypedText gives an empty Text,
  // and its message still comes out with an empty quote.
  static const T none{};
  const T* facts = problem.FactsAs<T>();
  return facts != nullptr ? *facts : none;
}

}  // namespace

// Each factory below pairs one kind with one facts type, and ConversionProblemText reads the kind
// back with that same type through FactsOf. If a factory and its case in the text disagree on the
// type, the message is built from empty facts instead of failing.
TConversionProblem TConversionProblem::NoRecording() { return {.Kind = K::NoRecording}; }

TConversionProblem TConversionProblem::ChannelNotANumber(int32_t channel, std::string text) {
  return {.Kind = K::ChannelNotANumber, .Facts = TChannelText{channel, std::move(text)}};
}

// ChannelOutOfRange and ReferenceOutOfRange share TChannelRange. The channel number, or the
// reference's signal number, goes into the Channel field, and the text prints it against
// 1..SignalCount.
TConversionProblem TConversionProblem::ChannelOutOfRange(int32_t channel, int32_t signalCount) {
  return {.Kind = K::ChannelOutOfRange, .Facts = TChannelRange{channel, signalCount}};
}

// Both signals' facts are kept whole, so the message can name each one with its label and rate.
TConversionProblem TConversionProblem::StereoRatesDiffer(TSignalFacts first, TSignalFacts second) {
  return {.Kind = K::StereoRatesDiffer, .Facts = TStereoRates{std::move(first), std::move(second)}};
}

TConversionProblem TConversionProblem::ReferenceNotASignal(int32_t channel, std::string text) {
  return {.Kind = K::ReferenceNotASignal, .Facts = TChannelText{channel, std::move(text)}};
}

TConversionProblem TConversionProblem::ReferenceOutOfRange(int32_t signal, int32_t signalCount) {
  return {.Kind = K::ReferenceOutOfRange, .Facts = TChannelRange{signal, signalCount}};
}

// The rate and unit mismatches share TReferencePair. The text reads Signal and Reference for both,
// and SignalUnit and ReferenceUnit only for the unit case.
TConversionProblem TConversionProblem::ReferenceRateDiffers(TReferencePair pair) {
  return {.Kind = K::ReferenceRateDiffers, .Facts = std::move(pair)};
}

TConversionProblem TConversionProblem::ReferenceUnitDiffers(TReferencePair pair) {
  return {.Kind = K::ReferenceUnitDiffers, .Facts = std::move(pair)};
}

TConversionProblem TConversionProblem::ReferenceUncalibrated(TSignalFacts signal) {
  return {.Kind = K::ReferenceUncalibrated, .Facts = std::move(signal)};
}

// Keeps the two fields as typed, not parsed, so the message can quote them even when neither is a
// number.
TConversionProblem TConversionProblem::NoReplayRate(std::string acceleration,
                                                    std::string subSample) {
  return {.Kind = K::NoReplayRate,
          .Facts = TReplayTexts{std::move(acceleration), std::move(subSample)}};
}

// Maximum is printed only when the replay rate is at least 1; below 1 the message names the 1 Hz
// floor instead.
TConversionProblem TConversionProblem::ReplayRateOutOfRange(TSignalFacts signal, double replayRate,
                                                            double maximum) {
  return {.Kind = K::ReplayRateOutOfRange,
          .Facts = TReplayRateRange{std::move(signal), replayRate, maximum}};
}

// Holds the factor as a signed 64-bit number, so a zero or negative factor can be quoted as it was
// given.
TConversionProblem TConversionProblem::SubSampleOutOfRange(int64_t subSample) {
  return {.Kind = K::SubSampleOutOfRange, .Facts = TSubSampleFactor{subSample}};
}

TConversionProblem TConversionProblem::CutoffNotANumber(std::string text) {
  return {.Kind = K::CutoffNotANumber, .Facts = TTypedText{std::move(text)}};
}

TConversionProblem TConversionProblem::CutoffUnreadable(std::string text) {
  return {.Kind = K::CutoffUnreadable, .Facts = TTypedText{std::move(text)}};
}

TConversionProblem TConversionProblem::CutoffOutOfRange(TSignalFacts signal, double cutoff,
                                                        double maximum) {
  return {.Kind = K::CutoffOutOfRange, .Facts = TCutoffRange{std::move(signal), cutoff, maximum}};
}

// `end` picks the field's name in the message: Start prints "start", any other value prints
// "length".
TConversionProblem TConversionProblem::NotATime(TWindowEnd end, std::string text) {
  return {.Kind = K::NotATime, .Facts = TTimeText{end, std::move(text)}};
}

// The four window-place kinds share one TWindowPlace. Each message reads only the fields it needs:
// Start, Length or RecordingEnd.
TConversionProblem TConversionProblem::WindowStartsBefore(TWindowPlace place) {
  return {.Kind = K::WindowStartsBefore, .Facts = place};
}

TConversionProblem TConversionProblem::WindowStartsAfterEnd(TWindowPlace place) {
  return {.Kind = K::WindowStartsAfterEnd, .Facts = place};
}

TConversionProblem TConversionProblem::WindowHoldsNoSample(TWindowPlace place) {
  return {.Kind = K::WindowHoldsNoSample, .Facts = place};
}

TConversionProblem TConversionProblem::WindowEndsAfterEnd(TWindowPlace place) {
  return {.Kind = K::WindowEndsAfterEnd, .Facts = place};
}

// Samples is the window's sample count and subSample is the factor k, both printed as whole
// numbers.
TConversionProblem TConversionProblem::WindowMakesNoFrame(int64_t samples, int64_t subSample) {
  return {.Kind = K::WindowMakesNoFrame, .Facts = TWindowFrames{samples, subSample}};
}

// silentSamples is printed only when it is above zero, so passing 0 leaves the gap clause out.
TConversionProblem TConversionProblem::TooLongForWav(int64_t records, int64_t samplesPerRecord,
                                                     int64_t silentSamples) {
  return {.Kind = K::TooLongForWav, .Facts = TTooLong{records, samplesPerRecord, silentSamples}};
}

TConversionProblem TConversionProblem::BandNotANumber(std::string text) {
  return {.Kind = K::BandNotANumber, .Facts = TTypedText{std::move(text)}};
}

// Integer form: Text stays empty, so the message prints Order without quotes.
TConversionProblem TConversionProblem::OrderOutOfRange(int32_t order) {
  return {.Kind = K::OrderOutOfRange, .Facts = TBandOrder{.Text = {}, .Order = order}};
}

// Text form: Order is set to 0, and the message quotes Text. If Text is empty, the message falls
// back to Order and prints 0.
TConversionProblem TConversionProblem::OrderOutOfRange(std::string text) {
  return {.Kind = K::OrderOutOfRange, .Facts = TBandOrder{.Text = std::move(text), .Order = 0}};
}

TConversionProblem TConversionProblem::BandOutOfRange(TSignalFacts signal, double frequency,
                                                      double maximum) {
  return {.Kind = K::BandOutOfRange, .Facts = TBandRange{std::move(signal), frequency, maximum}};
}

TConversionProblem TConversionProblem::BandEdgesReversed(double low, double high) {
  return {.Kind = K::BandEdgesReversed, .Facts = TBandEdges{low, high}};
}

TConversionProblem TConversionProblem::LevelNotANumber(std::string text) {
  return {.Kind = K::LevelNotANumber, .Facts = TTypedText{std::move(text)}};
}

// Gain and peak share TLevelRange. The gain message puts a "+" before Highest in dB, while the
// peak message prints both limits as they are in dBFS.
TConversionProblem TConversionProblem::GainOutOfRange(double gainDb, double lowest,
                                                      double highest) {
  return {.Kind = K::GainOutOfRange, .Facts = TLevelRange{gainDb, lowest, highest}};
}

TConversionProblem TConversionProblem::PeakOutOfRange(double peakDbfs, double lowest,
                                                      double highest) {
  return {.Kind = K::PeakOutOfRange, .Facts = TLevelRange{peakDbfs, lowest, highest}};
}

TConversionProblem TConversionProblem::PadNotSeconds(std::string text) {
  return {.Kind = K::PadNotSeconds, .Facts = TTypedText{std::move(text)}};
}

TConversionProblem TConversionProblem::ClipLengthNotSeconds(std::string text) {
  return {.Kind = K::ClipLengthNotSeconds, .Facts = TTypedText{std::move(text)}};
}

// Kinds with no facts. Their messages are fixed text, and any FactsOf on them gives the empty
// statics.
TConversionProblem TConversionProblem::NoWavFileName() { return {.Kind = K::NoWavFileName}; }
TConversionProblem TConversionProblem::SilenceWithResample() {
  return {.Kind = K::SilenceWithResample};
}

TConversionProblem TConversionProblem::WavIsRecording(std::string fileName) {
  return {.Kind = K::WavIsRecording, .Facts = TFileName{std::move(fileName)}};
}

TConversionProblem TConversionProblem::LabelTrackIsRecording(std::string fileName) {
  return {.Kind = K::LabelTrackIsRecording, .Facts = TFileName{std::move(fileName)}};
}

// The six kinds tied to the time window's fields, from an unreadable time to a window too short
// for one output frame. TooLongForWav is not one of them.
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

// The four kinds tied to the band filter's frequencies and order.
bool IsBandProblem(TConversionProblemKind kind) {
  return kind == TConversionProblemKind::BandNotANumber ||
         kind == TConversionProblemKind::OrderOutOfRange ||
         kind == TConversionProblemKind::BandOutOfRange ||
         kind == TConversionProblemKind::BandEdgesReversed;
}

// The five kinds tied to a channel's reference: its text, its range, and how it matches the signal
// in rate, unit and calibration.
bool IsReferenceProblem(TConversionProblemKind kind) {
  switch (kind) {
    case TConversionProblemKind::ReferenceNotASignal:
    case TConversionProblemKind::ReferenceOutOfRange:
    case TConversionProblemKind::ReferenceRateDiffers:
    case TConversionProblemKind::ReferenceUnitDiffers:
    case TConversionProblemKind::ReferenceUncalibrated: return true;
    default: return false;
  }
}

// The three kinds tied to the level field, whether read as a gain or as a normalising peak.
bool IsLevelProblem(TConversionProblemKind kind) {
  return kind == TConversionProblemKind::LevelNotANumber ||
         kind == TConversionProblemKind::GainOutOfRange ||
         kind == TConversionProblemKind::PeakOutOfRange;
}

// Lists the seven kinds that do not wait for settings; any other kind, including one reached by
// default, waits. The kinds listed are range and file-name checks, while the waiting ones are
// mostly fields not yet readable or not yet filled in.
bool WaitsForSettings(TConversionProblemKind kind) {
  switch (kind) {
    case TConversionProblemKind::CutoffUnreadable:
    case TConversionProblemKind::CutoffOutOfRange:
    case TConversionProblemKind::ReplayRateOutOfRange:
    case TConversionProblemKind::SubSampleOutOfRange:
    case TConversionProblemKind::TooLongForWav:
    case TConversionProblemKind::WavIsRecording:
    case TConversionProblemKind::LabelTrackIsRecording: return false;
    default: return true;
  }
}

// True when no problem waits for settings, and so true for an empty list too. A list holding only,
// say, CutoffOutOfRange or TooLongForWav still counts as ready, so such problems must be caught
// elsewhere before the run writes.
bool ReadyToConvert(const TConversionProblems& problems) {
  return std::none_of(problems.begin(), problems.end(), [](const TConversionProblem& problem) {
    return WaitsForSettings(problem.Kind);
  });
}

// The window and level facts are fetched before the switch for every kind. For kinds that hold
// something else, they are the shared empty values and are simply not read. The text and fileName
// lambdas return copies of the stored strings.
std::string ConversionProblemText(const TConversionProblem& p, const FormatSettings& settings) {
  const auto text = [&p] { return FactsOf<TTypedText>(p).Text; };
  const auto fileName = [&p] { return FactsOf<TFileName>(p).Name; };
  const auto seconds = [&settings](double value) { return Seconds(value, settings); };
  const TWindowPlace& window = FactsOf<TWindowPlace>(p);
  const TLevelRange& level = FactsOf<TLevelRange>(p);
  switch (p.Kind) {
    case K::NoRecording: return "No valid EDF or BDF recording is open";
    case K::ChannelNotANumber:
      // Quotes the text exactly as typed, so an empty or spaced entry shows as it was.
      return "The channel \"" + FactsOf<TChannelText>(p).Text + "\" is not a whole number";
    case K::ChannelOutOfRange: {
      const TChannelRange& range = FactsOf<TChannelRange>(p);
      return "Channel " + IntToStr(range.Channel) + " is outside the signals 1.." +
             IntToStr(range.SignalCount);
    }
    case K::StereoRatesDiffer: {
      const TStereoRates& rates = FactsOf<TStereoRates>(p);
      return "The " + SignalWords(rates.First, settings) + " and " +
             SignalWords(rates.Second, settings) +
             " differ in sampling frequency; a stereo file needs two signals of the same rate";
    }
    case K::ReferenceNotASignal: {
      const TChannelText& reference = FactsOf<TChannelText>(p);
      return "The reference \"" + reference.Text + "\" of channel " + IntToStr(reference.Channel) +
             " is neither a signal number nor \"average\"";
    }
    case K::ReferenceOutOfRange: {
      const TChannelRange& range = FactsOf<TChannelRange>(p);
      return "The reference " + IntToStr(range.Channel) + " is outside the signals 1.." +
             IntToStr(range.SignalCount);
    }
    case K::ReferenceRateDiffers: {
      const TReferencePair& pair = FactsOf<TReferencePair>(p);
      return "The " + SignalWords(pair.Signal, settings) + " and its reference, " +
             SignalWords(pair.Reference, settings) +
             ", differ in sampling frequency; a derived channel needs a reference of the same "
             "rate";
    }
    case K::ReferenceUnitDiffers: {
      const TReferencePair& pair = FactsOf<TReferencePair>(p);
      return "The " + SignalWords(pair.Signal, settings) + " is in \"" + pair.SignalUnit +
             "\" and its reference, " + SignalWords(pair.Reference, settings) + ", in \"" +
             pair.ReferenceUnit +
             "\"; a derived channel needs a reference of the same physical dimension";
    }
    case K::ReferenceUncalibrated:
      return "The " + SignalWords(FactsOf<TSignalFacts>(p), settings) +
             " has no calibration (its physical and digital limits); a derived channel takes "
             "physical values";
    case K::NoReplayRate: {
      const TReplayTexts& replay = FactsOf<TReplayTexts>(p);
      return "The acceleration \"" + replay.Acceleration + "\" and the subsample factor \"" +
             replay.SubSample +
             "\" give no replay frequency: both must be positive numbers, the subsample factor "
             "a whole one";
    }
    case K::ReplayRateOutOfRange: {
      const TReplayRateRange& replay = FactsOf<TReplayRateRange>(p);
      // Picks the second clause by the rate alone. For example, 0.5 reads "replays at 0.5 Hz; a
      // WAV file needs at least 1 Hz", while 50000 with a maximum of 48000 reads "holds at most
      // 48000 Hz".
      return "The " + SignalWords(replay.Signal, settings) + " replays at " +
             Number(replay.ReplayRate, settings) + " Hz; a WAV file " +
             (replay.ReplayRate < 1 ? std::string("needs at least 1 Hz")
                                    : "holds at most " + Number(replay.Maximum, settings) + " Hz");
    }
    case K::SubSampleOutOfRange:
      return "The subsample factor " + IntToStr(FactsOf<TSubSampleFactor>(p).SubSample) +
             " is not a whole number of at least 1";
    case K::CutoffNotANumber: return "The high-pass cutoff \"" + text() + "\" is not a number";
    case K::CutoffUnreadable:
      // Both cutoff kinds quote the same typed text; only the reason differs.
      return "The high-pass cutoff \"" + text() + "\" cannot be read (Invalid Float Format)";
    case K::CutoffOutOfRange: {
      const TCutoffRange& cutoff = FactsOf<TCutoffRange>(p);
      // Maximum is half the signal's sampling frequency: a 100 Hz signal gives 50 Hz.
      return "The high-pass cutoff " + Number(cutoff.Cutoff, settings) + " Hz does not fit the " +
             SignalWords(cutoff.Signal, settings) +
             ": it must be from 0 to half the sampling frequency (" +
             Number(cutoff.Maximum, settings) + " Hz)";
    }
    case K::NotATime: {
      const TTimeText& time = FactsOf<TTimeText>(p);
      // The example decimal uses the settings' own separator, so with a comma the hint reads
      // "90,5" rather than "90.5".
      return std::string("The time window's ") +
             (time.End == TWindowEnd::Start ? "start" : "length") + " \"" + time.Text +
             "\" is not a time: seconds (90 or 90" + settings.DecimalSeparator +
             "5) or h:mm:ss (0:01:30)";
    }
    case K::WindowStartsBefore:
      return "The time window cannot start before the recording (start " + seconds(window.Start) +
             ")";
    case K::WindowStartsAfterEnd:
      return "The time window starts at " + seconds(window.Start) +
             ", not before the end of the recording (" + seconds(window.RecordingEnd) + ")";
    case K::WindowHoldsNoSample:
      // Length is optional; when absent, the message prints it as "0 s".
      return "The time window's length (" + seconds(window.Length.value_or(0)) +
             ") holds no sample";
    case K::WindowEndsAfterEnd:
      // Start and Length are printed as given, so their sum is not shown; only RecordingEnd is
      // given for comparison.
      return "The time window from " + seconds(window.Start) + " for " +
             seconds(window.Length.value_or(0)) + " ends after the recording (" +
             seconds(window.RecordingEnd) + ")";
    case K::WindowMakesNoFrame: {
      const TWindowFrames& frames = FactsOf<TWindowFrames>(p);
      return "The time window's " + IntToStr(frames.Samples) +
             " samples make no output frame at subsample factor " + IntToStr(frames.SubSample);
    }
    case K::TooLongForWav: {
      const TTooLong& size = FactsOf<TTooLong>(p);
      // The silence clause appears only for a positive count. For example, 3 records of 256
      // samples and no silence read "3 data records of 256 samples".
      return "Recording too long for a WAV file: " + IntToStr(size.Records) + " data records of " +
             IntToStr(size.SamplesPerRecord) + " samples" +
             (size.SilentSamples > 0
                  ? " and " + IntToStr(size.SilentSamples) + " samples of silence in its gaps"
                  : std::string());
    }
    case K::BandNotANumber: return "The band's frequency \"" + text() + "\" is not a number";
    case K::OrderOutOfRange: {
      const TBandOrder& order = FactsOf<TBandOrder>(p);
      // A non-empty Text wins and is quoted; otherwise the integer Order is printed bare.
      return "The filter order " +
             (order.Text.empty() ? IntToStr(order.Order) : "\"" + order.Text + "\"") +
             " is not a whole number from 1 to 8";
    }
    case K::BandOutOfRange: {
      const TBandRange& band = FactsOf<TBandRange>(p);
      // Unlike the cutoff, the band's frequency must lie strictly inside 0 and half the rate, and
      // the wording says so.
      return "The band's frequency " + Number(band.Frequency, settings) + " Hz does not fit the " +
             SignalWords(band.Signal, settings) +
             ": it must lie above 0 and below half the sampling frequency (" +
             Number(band.Maximum, settings) + " Hz)";
    }
    case K::BandEdgesReversed: {
      const TBandEdges& edges = FactsOf<TBandEdges>(p);
      // Both edges are printed in Hz with the caller's separator, low first.
      return "The band's low edge " + Number(edges.Low, settings) +
             " Hz must lie below its high edge " + Number(edges.High, settings) + " Hz";
    }
    case K::LevelNotANumber: return "The level \"" + text() + "\" is not a number";
    case K::GainOutOfRange:
      // Lowest is printed with its own sign from Number, and only Highest gets the explicit "+". A
      // range of -40 to 20 reads "outside -40 to +20 dB".
      return "The gain " + Number(level.Number, settings) + " dB is outside " +
             Number(level.Lowest, settings) + " to +" + Number(level.Highest, settings) + " dB";
    case K::PeakOutOfRange:
      return "The peak " + Number(level.Number, settings) + " dBFS to normalise to is outside " +
             Number(level.Lowest, settings) + " to " + Number(level.Highest, settings) + " dBFS";
    case K::PadNotSeconds:
      return "The pad \"" + text() + "\" must be a number of seconds, 0 or more";
    case K::ClipLengthNotSeconds:
      return "The clip length \"" + text() + "\" must be a number of seconds, 0 or more";
    case K::NoWavFileName: return "The WAV file has no name";
    case K::SilenceWithResample:
      return "The gaps cannot be written as silence when subsampling without aliasing";
    case K::WavIsRecording:
      return "The WAV file \"" + fileName() + "\" would replace the recording being converted";
    case K::LabelTrackIsRecording:
      return "The label track \"" + fileName() + "\" would replace the recording being converted";
  }
  // Reached only when Kind holds a value that no case above names; the message is then an empty
  // string.
  return {};
}

}  // namespace korvane
