// What a person typed for a run, read once for both doors.
#include "ConversionTexts.h"

#include <algorithm>

#include "NumberText.h"
#include "SysUtils.h"
#include "udStr.h"
#include "uEDF.h"

namespace korvane {

namespace {

using K = TConversionProblemKind;

// What the texts give whatever the recording: the request without its replay rate and
// subsample factor, the clips, and the texts' problems.
struct TTextsRead {
  TConversionRequest Request;
  TClipRequest Clips;
  TConversionProblems Problems;
  bool ChannelsRead = true;  // both channel texts give a whole number
};

// Seconds of the clips: a number, 0 or more.
std::optional<double> ClipSeconds(const std::string& text, const FormatSettings& settings) {
  const std::optional<double> seconds = ReadNumberText(text, settings);
  if (!seconds || *seconds < 0) return std::nullopt;
  return seconds;
}

// The cutoff box's own number test, which lets Convert be clicked: any real number in range,
// its decimal separator the locale's or a full stop, an exponent allowed ("1e5" passes under a
// comma too, though the run then cannot read it).
bool CutoffPassesNumberTest(const std::string& text, const FormatSettings& settings) {
  const ScopedFormatSettings scoped(settings);
  return IsFloatInRange(text);
}

// Reads every text whatever the earlier ones gave, so one pass collects all the problems; the
// order of the steps below is the order the problems are listed in.
TTextsRead ReadTexts(const TConversionTexts& texts, const FormatSettings& settings) {
  TTextsRead read;
  TConversionRequest& request = read.Request;
  TConversionProblems& problems = read.Problems;
  // A missing name is only noted; reading goes on, so the other texts' problems are still found.
  if (texts.WavFileName.empty()) problems.push_back(TConversionProblem::NoWavFileName());
  request.WavFileName = texts.WavFileName;
  request.WavFileNameAsGiven = texts.WavFileNameAsGiven;
  request.Markers = texts.Markers;
  request.LabelTrack = texts.LabelTrack;
  request.Resample = texts.Resample;
  request.Gaps = texts.Gaps;

  request.Stereo = texts.Stereo;
  const struct {
    const std::string& Text;
    int32_t& Channel;
    int32_t Number;
  } channels[] = {{texts.Channel1, request.Channel1, 1}, {texts.Channel2, request.Channel2, 2}};
  for (const auto& channel : channels) {
    // The second entry is the last, so the break only skips channel 2, and only in mono.
    if (channel.Number == 2 && !texts.Stereo) break;
    if (const std::optional<int32_t> signal = ReadWholeNumberText(channel.Text)) {
      channel.Channel = *signal;
    } else {
      problems.push_back(TConversionProblem::ChannelNotANumber(channel.Number, channel.Text));
      // Cleared here only; ReadConversionTexts then makes no plan.
      read.ChannelsRead = false;
    }
  }
  // In mono the second channel is the first, so the plan sees one signal: Channel1 "3" gives
  // Channel1 = Channel2 = 3.
  if (!texts.Stereo) request.Channel2 = request.Channel1;

  const struct {
    const std::string& Text;
    TReference& Reference;
    int32_t Number;
  } references[] = {{texts.Reference1, request.Reference1, 1},
                    {texts.Reference2, request.Reference2, 2}};
  for (const auto& reference : references) {
    // In mono Reference2 keeps its default, no reference, whatever its text says.
    if (reference.Number == 2 && !texts.Stereo) break;
    if (const std::optional<TReference> given = ReadReferenceText(reference.Text))
      reference.Reference = *given;
    else
      problems.push_back(TConversionProblem::ReferenceNotASignal(reference.Number, reference.Text));
  }

  // A given Window takes the place of Start and Length, so their texts are not read and add no
  // problems.
  request.Window = texts.Window
                       ? *texts.Window
                       : ReadTimeWindowTexts(texts.Start, texts.Length, problems, settings);

  request.FilterOn = texts.FilterOn;
  // Without the filter or a cutoff text, Cutoff keeps kDefaultCutoff and nothing is checked.
  if (texts.FilterOn && texts.Cutoff) {
    // A text the cutoff box's test passes but that still does not read is CutoffUnreadable; any
    // other is CutoffNotANumber.
    if (const std::optional<double> cutoff = ReadNumberText(*texts.Cutoff, settings))
      request.Cutoff = *cutoff;
    else if (CutoffPassesNumberTest(*texts.Cutoff, settings))
      problems.push_back(TConversionProblem::CutoffUnreadable(*texts.Cutoff));
    else
      problems.push_back(TConversionProblem::CutoffNotANumber(*texts.Cutoff));
  }

  TBand& band = request.Band;
  band.Pass = texts.BandPass;
  band.ZeroPhase = texts.ZeroPhase;
  // A frequency that does not read keeps its earlier value (0 for the edges) and adds
  // BandNotANumber, which BandUnread looks for later.
  const auto frequency = [&](const std::string& text, double& value) {
    if (const std::optional<double> number = ReadNumberText(text, settings))
      value = *number;
    else
      problems.push_back(TConversionProblem::BandNotANumber(text));
  };
  if (band.Pass == TBandPass::BandPass) frequency(texts.BandLow, band.Low);
  if (band.Pass != TBandPass::None) {
    frequency(texts.BandHigh, band.High);
    // A blank order keeps kDefaultBandOrder; a text that is no whole number is reported as
    // OrderOutOfRange.
    if (!Trim(texts.BandOrder).empty()) {
      if (const std::optional<int32_t> order = ReadWholeNumberText(texts.BandOrder))
        band.Order = *order;
      else
        problems.push_back(TConversionProblem::OrderOutOfRange(texts.BandOrder));
    }
  }
  // Notches are read even with no pass chosen; each gets a slot of 0 first, so an unread notch
  // stays at 0 and the slots keep the texts' order.
  for (const std::string& notch : texts.Notches) {
    band.Notches.push_back(0);
    frequency(notch, band.Notches.back());
  }

  request.Level.Mode = texts.LevelMode;
  // With no number text, the mode's default stays: 0 dB for Gain, kDefaultPeakDbfs for Normalise.
  if (texts.LevelMode != TLevelMode::AsRecorded && texts.LevelNumber) {
    // The number goes to GainDb for Gain and to PeakDbfs for the only other mode here, Normalise.
    if (const std::optional<double> number = ReadNumberText(*texts.LevelNumber, settings))
      (texts.LevelMode == TLevelMode::Gain ? request.Level.GainDb : request.Level.PeakDbfs) =
          *number;
    else
      problems.push_back(TConversionProblem::LevelNotANumber(*texts.LevelNumber));
  }

  read.Clips.Match = texts.Match;
  const struct {
    const std::optional<std::string>& Text;
    double& Seconds;
    // The factory of the problem that this box's unreadable text raises.
    TConversionProblem (*Problem)(std::string text);
  } clipSeconds[] = {
      {texts.Pad, read.Clips.Pad, &TConversionProblem::PadNotSeconds},
      {texts.ClipLength, read.Clips.Length, &TConversionProblem::ClipLengthNotSeconds}};
  for (const auto& clip : clipSeconds) {
    // A box given no text keeps the clip request's default.
    if (!clip.Text) continue;
    if (const std::optional<double> seconds = ClipSeconds(*clip.Text, settings))
      clip.Seconds = *seconds;
    else
      problems.push_back(clip.Problem(*clip.Text));
  }
  return read;
}

// Whether a frequency of the band did not read: its value then is no one's, and what the plan
// finds wrong with it waits until the text is mended.
bool BandUnread(const TConversionProblems& problems) {
  // Used to hold back the band's value problems, which would only judge the default that an unread
  // text left in place.
  return std::any_of(problems.begin(), problems.end(), [](const TConversionProblem& problem) {
    return problem.Kind == K::BandNotANumber;
  });
}

bool IsBandValueProblem(K kind) {
  return kind == K::BandOutOfRange || kind == K::BandEdgesReversed;
}

// The replay texts the preset gives for the sampling frequency text `fs`.
TReplayCalculation PresetReplay(const TConversionTexts& texts, const std::string& fs,
                                const FormatSettings& settings) {
  // A preset with a target frequency computes both texts; any other uses the preset's fixed
  // acceleration, or the typed one when it has none.
  if (PresetTargetFrequency(texts.Preset)) {
    const TPresetTexts preset =
        ApplyReplayPreset(texts.Preset, fs, texts.Acceleration, texts.SubSample, settings);
    return {preset.ReplayText, preset.SubSampleText};
  }
  return CalcReplayFrequency(fs, PresetAccelerationText(texts.Preset).value_or(texts.Acceleration),
                             texts.SubSample, settings);
}

}  // namespace

TConversionReading ReadConversionTexts(const TEDFFile* file, const TConversionTexts& texts,
                                       const FormatSettings& settings) {
  TTextsRead read = ReadTexts(texts, settings);
  TConversionReading reading{.Request = read.Request, .Clips = read.Clips, .Plan = {}};
  TConversionRequest& request = reading.Request;
  // With no open recording, the texts' own problems are dropped and NoRecording stands alone,
  // though Request and Clips are still returned.
  if (file == nullptr || file->FileInfo() == nullptr || !file->Active()) {
    reading.Plan.Problems = {TConversionProblem::NoRecording()};
    return reading;
  }
  // Without both channels there is nothing to plan.
  if (!read.ChannelsRead) {
    reading.Plan.Problems = std::move(read.Problems);
    return reading;
  }

  // The replay rate and the subsample factor, for the first channel's sampling frequency.
  std::optional<TConversionProblem> noReplay;
  // With channel 1 outside the signals, ReplayRate stays 0 and SubSample 1 for PlanConversion to
  // judge.
  if (request.Channel1 >= 1 && request.Channel1 <= file->SignalCount()) {
    const std::string fs = SamplingFrequencyText(*file, request.Channel1 - 1, settings);
    const TReplayCalculation replay = PresetReplay(texts, fs, settings);
    // An empty replay text gives no rate, the same as one that does not parse.
    const std::optional<double> rate =
        replay.ReplayText.empty() ? std::nullopt : ParseFrequencyText(replay.ReplayText, settings);
    if (rate) {
      request.ReplayRate = *rate;
      request.SubSample = ReadWholeNumberText(replay.SubSampleText).value_or(0);
    } else {
      // Unreadable subsample text gives 0.
      request.SubSample = ReadWholeNumberText(texts.SubSample).value_or(0);
      noReplay = TConversionProblem::NoReplayRate(
          PresetAccelerationText(texts.Preset).value_or(texts.Acceleration), texts.SubSample);
    }
  }

  // No record runs are passed, so a plan with gaps as silence places none here.
  reading.Plan = PlanConversion(*file, request);
  // The texts' problems come first, then the plan's, as a person mends them.
  TConversionProblems problems = std::move(read.Problems);
  const bool bandUnread = BandUnread(problems);
  for (const TConversionProblem& problem : reading.Plan.Problems) {
    // While a band text is unread, range and edge problems are about a default and are skipped.
    if (bandUnread && IsBandValueProblem(problem.Kind)) continue;
    // Without a replay frequency, its rate and factor are said once, as none.
    if (noReplay && problem.Kind == K::ReplayRateOutOfRange)
      problems.push_back(*noReplay);
    else if (!(noReplay && problem.Kind == K::SubSampleOutOfRange))
      problems.push_back(problem);
  }
  reading.Plan.Problems = std::move(problems);
  return reading;
}

std::optional<TReference> ReadReferenceText(const std::string& text) {
  const std::string trimmed = Trim(text);
  // Empty or blank means no reference, not a failure; only the nullopt below is one.
  if (trimmed.empty()) return TReference{};
  if (SameText(trimmed, "average")) return TReference{.Kind = TReferenceKind::Average};
  if (const std::optional<int32_t> signal = ReadWholeNumberText(trimmed))
    return TReference{.Kind = TReferenceKind::Signal, .Signal = *signal};
  return std::nullopt;
}

// The inverse of ReadReferenceText: Signal 3 gives "3", which reads back as Signal 3.
std::string ReferenceText(const TReference& reference) {
  switch (reference.Kind) {
    case TReferenceKind::None: break;
    case TReferenceKind::Signal: return std::to_string(reference.Signal);
    case TReferenceKind::Average: return "average";
  }
  return {};
}

std::vector<std::string> NotchTexts(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  // The appended blank flushes the last word; runs of separators give no empty words, so "50; 60"
  // gives {"50", "60"}, and a tab separates too.
  for (const char c : text + " ") {
    if (c == ' ' || c == ';' || c == '\t') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  return words;
}

// With no recording, no plan is made; the band's problems are filtered as ReadConversionTexts
// filters them.
TConversionProblems TextProblems(const TConversionTexts& texts, const FormatSettings& settings) {
  TTextsRead read = ReadTexts(texts, settings);
  for (const TConversionProblem& problem : BandProblems(read.Request.Band))
    if (!BandUnread(read.Problems) || !IsBandValueProblem(problem.Kind))
      read.Problems.push_back(problem);
  if (const std::optional<TConversionProblem> level = LevelProblem(read.Request.Level))
    read.Problems.push_back(*level);
  return read.Problems;
}

int32_t NearestSignal(const std::string& channelText, int32_t signalCount) {
  // max keeps clamp's upper bound at least 1 when there are no signals: "7" of 4 signals gives 4,
  // "x" gives 1, and any text of 0 signals gives 1.
  return std::clamp(ReadWholeNumberText(channelText).value_or(1), 1, std::max(signalCount, 1));
}

}  // namespace korvane
