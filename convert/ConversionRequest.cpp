// The rule book of a run: the plan made of a request, with every problem found on the way.
#include "ConversionRequest.h"

#include <cmath>
#include <limits>

#include "Exceptions.h"
#include "Recording.h"
#include "RecordingFacts.h"
#include "RunFiles.h"
#include "SysUtils.h"
#include "uDataFile.h"
#include "uEDF.h"
#include "uEDFAnnotations.h"
#include "uFilter.h"
#include "uWav.h"
#include "udStr.h"

namespace korvane {

namespace {

// The largest value the WAV header's 32-bit sizes can hold. It is the bound for the replay rate
// and for the input samples of a run.
constexpr int64_t kMaxInt32 = std::numeric_limits<int32_t>::max();

// A high-pass filter set up as the run sets one up for `sampleFrequency` and `cutoff`: it
// raises its range error for a cutoff outside 0..fs/2. The gain plays no part in that test.
void SetUpFilter(double sampleFrequency, double cutoff) {
  // Builds a throwaway filter with the same calls, in the same order, as a real run would use. The
  // filter is dropped on return, so the only result that matters is whether any of these calls
  // throws.
  THPFilter filter;
  filter.SetInputKind(TSampleKind::skInt16);
  filter.SetOutputKind(TSampleKind::skInt16);
  filter.SetSetting(kSampleFrequencySetting, sampleFrequency);
  filter.SetSetting(kFilterGainSetting, 1.0);
  filter.SetSetting(kCutoffSetting, cutoff);
  filter.Reset();
}

// Asks the filter itself instead of repeating its cutoff test, so the plan refuses exactly the
// cutoffs the run would refuse. Only ERangeError is caught; any other exception leaves this
// function.
bool FilterRefuses(double sampleFrequency, double cutoff) {
  try {
    SetUpFilter(sampleFrequency, cutoff);
    return false;
  } catch (const ERangeError&) {
    return true;
  }
}

}  // namespace

// Swaps the text's extension for ".wav" or adds one, so "night.txt" becomes "night.wav".
std::string ConversionWavFileName(const std::string& wavFileNameText) {
  return ChangeFileExt(wavFileNameText, ".wav");
}

// With WavFileNameAsGiven the name is used exactly as typed, even without a ".wav" extension.
std::string RunWavFileName(const TConversionRequest& request) {
  return request.WavFileNameAsGiven ? request.WavFileName
                                    : ConversionWavFileName(request.WavFileName);
}

// Strips one trailing ".wav", matched without regard to case, so "Night.WAV" gives "Night". Names
// shorter than four characters come back unchanged.
std::string WavFileStem(const std::string& wavFileName) {
  const std::string_view name = wavFileName;
  if (name.size() >= 4 && SameText(name.substr(name.size() - 4), ".wav"))
    return wavFileName.substr(0, name.size() - 4);
  return wavFileName;
}

// Copies the request into the plan, then checks it in the order the problem kinds are listed.
// Missing-recording and range problems end the check early, because every later step indexes
// signals by these numbers. The other checks all run and collect every problem they find. When
// recordRuns is null, no silent gaps are worked out.
TConversionPlan PlanConversion(const TEDFFile& file, const TConversionRequest& request,
                               const std::vector<TEDFRecordRun>* recordRuns) {
  TConversionPlan plan;
  TConversionProblems& problems = plan.Problems;
  plan.WavFileName = RunWavFileName(request);
  plan.Stereo = request.Stereo;
  plan.FilterOn = request.FilterOn;
  plan.Window = request.Window;
  plan.SubSample = request.SubSample;
  // Resampling only takes part when the subsample factor is above 1.
  plan.Resample = request.Resample && request.SubSample > 1;
  plan.Gaps = request.Gaps;

  const TEDFFileInfo* info = file.FileInfo();
  // The plan returns holding only NoRecording; the fields copied above stay set.
  if (info == nullptr || !file.Active()) {
    problems.push_back(TConversionProblem::NoRecording());
    return plan;
  }
  const int32_t signalCount = file.SignalCount();
  // In mono the second slot checks 1, which passes whenever the recording has a signal, so in
  // effect only Channel1 is tested.
  for (const int32_t channel : {request.Channel1, request.Stereo ? request.Channel2 : 1})
    if (channel < 1 || channel > signalCount)
      problems.push_back(TConversionProblem::ChannelOutOfRange(channel, signalCount));
  // Only references to a numbered signal carry a number to check. In mono the second entry is null
  // and is skipped.
  for (const TReference* reference :
       {&request.Reference1, request.Stereo ? &request.Reference2 : nullptr})
    if (reference != nullptr && reference->Kind == TReferenceKind::Signal &&
        (reference->Signal < 1 || reference->Signal > signalCount))
      problems.push_back(TConversionProblem::ReferenceOutOfRange(reference->Signal, signalCount));
  // Returning here keeps file.Signals from being called with an index outside the recording.
  if (!problems.empty()) return plan;
  // The plan's channels are 0-based. In mono Channel2 repeats Channel1, so two-channel code reads
  // the same signal twice.
  plan.Channel1 = request.Channel1 - 1;
  plan.Channel2 = plan.Stereo ? request.Channel2 - 1 : plan.Channel1;

  // Both channels use the first channel's record length and sampling frequency.
  const Extended duration = info->SampleRecDuration();
  const auto rate = [&file](int32_t signal) { return SamplingFrequency(file, signal); };
  // A signal as a problem names it.
  const auto about = [&file, &rate](int32_t signal) {
    // The number is turned back to 1-based so messages match what was typed.
    return TSignalFacts{.Number = signal + 1,
                        .Label = HeaderTextUtf8(Trim(file.Signals(signal).SignalLabel())),
                        .Rate = rate(signal)};
  };
  // All signals share the record duration, so equal samples per record means equal rates. That is
  // why the stereo check compares NrSamples.
  const int32_t r = file.Signals(plan.Channel1).NrSamples();
  plan.SamplesPerRecord = r;
  plan.SampleFrequency = rate(plan.Channel1);
  plan.NrDataRecords = info->NrDataRecords();
  if (plan.Stereo && file.Signals(plan.Channel2).NrSamples() != r)
    problems.push_back(
        TConversionProblem::StereoRatesDiffer(about(plan.Channel1), about(plan.Channel2)));

  // A derived channel takes the physical values of its signal and its reference: both
  // calibrated, of one sampling frequency and one physical dimension.
  const struct {
    // Asked points into the request, while Reference and Signals point into the plan, so the loop
    // writes plan.Reference1 or plan.Reference2 and their signal lists directly.
    const TReference& Asked;
    int32_t Signal;
    TReference& Reference;
    std::vector<int32_t>& Signals;
  } derived[] = {{request.Reference1, plan.Channel1, plan.Reference1, plan.ReferenceSignals1},
                 {request.Reference2, plan.Channel2, plan.Reference2, plan.ReferenceSignals2}};
  for (const auto& channel : derived) {
    // In mono the second entry is never looked at, so plan.Reference2 keeps its default.
    if (&channel.Asked == &request.Reference2 && !plan.Stereo) break;
    if (!channel.Asked.On()) continue;
    // Copied as asked; for a numbered reference, its Signal is then made 0-based below.
    channel.Reference = channel.Asked;
    const TEDFSignalInfo& signal = file.Signals(channel.Signal);
    // An uncalibrated channel stops the checks for its reference, which leaves that channel's
    // signal list empty.
    if (!Calibrated(signal)) {
      problems.push_back(TConversionProblem::ReferenceUncalibrated(about(channel.Signal)));
      continue;
    }
    // The average takes its signal list from AverageReferenceSignals, which includes the channel
    // itself.
    if (channel.Asked.Kind == TReferenceKind::Average) {
      channel.Signals = AverageReferenceSignals(file, channel.Signal);
      continue;
    }
    // This number was range-checked above, so indexing with it here is within the recording.
    const int32_t other = channel.Asked.Signal - 1;
    channel.Reference.Signal = other;
    const TEDFSignalInfo& reference = file.Signals(other);
    const TReferencePair pair{.Signal = about(channel.Signal),
                              .Reference = about(other),
                              .SignalUnit = HeaderTextUtf8(Trim(signal.Physidim())),
                              .ReferenceUnit = HeaderTextUtf8(Trim(reference.Physidim()))};
    // Calibration, then rate, then dimension: only the first failing test is reported. The signal
    // list is filled only when all three pass.
    if (!Calibrated(reference))
      problems.push_back(TConversionProblem::ReferenceUncalibrated(about(other)));
    else if (reference.NrSamples() != signal.NrSamples())
      problems.push_back(TConversionProblem::ReferenceRateDiffers(pair));
    else if (!SameDimension(signal.Physidim(), reference.Physidim()))
      problems.push_back(TConversionProblem::ReferenceUnitDiffers(pair));
    else
      channel.Signals = {other};
  }

  // The replay rate is truncated to whole Hz. A rate below 1 Hz would give a WAV file no
  // player can play: refuse it before the file is made.
  const double replay = request.ReplayRate;
  // Negated bounds also refuse NaN. For example, 44100.9 becomes 44100, while 0.5 is refused. The
  // exclusive upper bound keeps the truncated value inside int32.
  if (replay >= 1 && replay < static_cast<double>(kMaxInt32) + 1)
    plan.SampleRate = static_cast<int32_t>(std::trunc(replay));
  else
    problems.push_back(TConversionProblem::ReplayRateOutOfRange(about(plan.Channel1), replay,
                                                                static_cast<double>(kMaxInt32)));
  // Later steps only divide by the factor when it is 1 or more.
  if (plan.SubSample < 1)
    problems.push_back(TConversionProblem::SubSampleOutOfRange(plan.SubSample));

  if (plan.FilterOn) {
    plan.Cutoff = request.Cutoff;
    // The reported maximum is half the first channel's rate; for a 256 Hz signal that is 128.
    if (FilterRefuses(plan.SampleFrequency, plan.Cutoff))
      problems.push_back(TConversionProblem::CutoffOutOfRange(about(plan.Channel1), plan.Cutoff,
                                                              plan.SampleFrequency / 2));
  }

  // The filters for listening: every frequency inside 0..fs/2, an order of 1..8, the edges in
  // order.
  plan.Band = request.Band;
  // The frequencies are checked in a fixed order: a band-pass checks Low, then High, then the
  // notches; a low-pass checks High, then the notches. Only the first one outside (0, fs/2) is
  // reported. Both ends are excluded, and NaN also fails.
  if (plan.Band.On()) {
    std::vector<double> frequencies = plan.Band.Notches;
    if (plan.Band.Pass == TBandPass::BandPass) frequencies.insert(frequencies.begin(), plan.Band.Low);
    if (plan.Band.Pass != TBandPass::None)
      frequencies.insert(frequencies.begin() + (plan.Band.Pass == TBandPass::BandPass ? 1 : 0),
                         plan.Band.High);
    const double limit = plan.SampleFrequency / 2;
    for (const double frequency : frequencies)
      if (!(frequency > 0 && frequency < limit)) {
        problems.push_back(
            TConversionProblem::BandOutOfRange(about(plan.Channel1), frequency, limit));
        break;
      }
    // The order and edge checks are added after the frequency check, so one band can give several
    // problems.
    const TConversionProblems band = BandProblems(plan.Band);
    problems.insert(problems.end(), band.begin(), band.end());
  }

  // The level: a gain or a peak within its range (a value that is no number is outside it).
  plan.Level = request.Level;
  if (const std::optional<TConversionProblem> problem = LevelProblem(request.Level))
    problems.push_back(*problem);

  // The time window: all of the recording unless a start or a length is given.
  plan.SpanSamples = static_cast<int64_t>(r) * plan.NrDataRecords;
  // Becomes false when the window gives no usable span. The silence and size steps below then
  // skip, since they need a valid span.
  bool windowFits = true;
  // With neither a start nor a length, the span stays the whole recording from sample 0.
  if (!plan.Window.All()) {
    if (const std::optional<TConversionProblem> problem =
            TimeWindowProblem(plan.Window, r, duration, plan.NrDataRecords)) {
      problems.push_back(*problem);
      windowFits = false;
    } else {
      // The span is worked out only after TimeWindowProblem found nothing, so it lies inside the
      // recording.
      const TSampleSpan window = SampleSpanOf(plan.Window, r, duration, plan.NrDataRecords);
      plan.FirstSample = window.First;
      plan.SpanSamples = window.Count;
      // A window shorter than one subsample step yields no frame; for example, 3 samples with
      // factor 4 give 0 frames.
      if (plan.SubSample >= 1 && window.Count < plan.SubSample) {
        problems.push_back(TConversionProblem::WindowMakesNoFrame(window.Count, plan.SubSample));
        windowFits = false;
      }
    }
  }

  // The gaps as silence go in before the subsample step; a low-pass and decimation would
  // spread them over the recorded samples beside them.
  if (plan.Gaps == TGapMode::Silence && plan.Resample && IsDiscontinuous(file))
    problems.push_back(TConversionProblem::SilenceWithResample());
  // The gaps inside the window, as silence on the recording's clock.
  if (windowFits && plan.Gaps == TGapMode::Silence && recordRuns != nullptr &&
      IsDiscontinuous(file)) {
    // The recording's clock, built from the record runs, places each gap in time.
    const TRecordClock clock =
        RecordClockOf(*recordRuns, ClockRecordDuration(file), RecordCount(file));
    // Only the gaps inside the window count, measured in samples at the first channel's rate.
    plan.SilentGaps =
        SilentGaps(clock, r, plan.SampleFrequency, plan.FirstSample, plan.SpanSamples);
    plan.SilentSamples = SilentSamples(plan.SilentGaps);
  }

  // The output must fit the WAV header's 32-bit sizes; refuse before the file is made.
  if (windowFits && plan.SubSample >= 1) {
    // Silence counts as input. Frames round down, so 10 samples with factor 3 give 3 frames.
    const int64_t inputSamples = plan.SpanSamples + plan.SilentSamples;
    const int64_t frames = inputSamples / plan.SubSample;
    // In stereo each frame holds two samples, so the sample limit is reached at half as many
    // frames.
    if (inputSamples > kMaxInt32 || (plan.Stereo ? 2 : 1) * frames > kWaveMaxSamples)
      problems.push_back(
          TConversionProblem::TooLongForWav(plan.NrDataRecords, r, plan.SilentSamples));
    else
      plan.Frames = static_cast<int32_t>(frames);
  }

  // Writing over the recording would destroy it.
  const TConversionProblems replacing = RunFileProblems(file.FileName(), request);
  // Clashes with the recording's file are appended last, whatever was found before.
  problems.insert(problems.end(), replacing.begin(), replacing.end());
  return plan;
}

// In mono the second reference plays no part.
bool Derived(const TConversionPlan& plan) {
  return plan.Reference1.On() || (plan.Stereo && plan.Reference2.On());
}

// Returns an empty list when the channel is uncalibrated. Otherwise the channel always belongs,
// and any other signal must be calibrated, not annotations, of equal samples per record and of the
// same dimension.
std::vector<int32_t> AverageReferenceSignals(const TEDFFile& file, int32_t signal) {
  std::vector<int32_t> signals;
  const TEDFSignalInfo& channel = file.Signals(signal);
  if (!Calibrated(channel)) return signals;
  for (int32_t i = 0; i < file.SignalCount(); ++i) {
    const TEDFSignalInfo& other = file.Signals(i);
    if (i == signal || (Calibrated(other) && !IsAnnotationSignal(file, i) &&
                        other.NrSamples() == channel.NrSamples() &&
                        SameDimension(other.Physidim(), channel.Physidim())))
      signals.push_back(i);
  }
  return signals;
}

// After folding the micro sign and trimming, the comparison is exact and case-sensitive. So "µV"
// in Latin-1 equals "uV", but "mV" differs from "MV".
bool SameDimension(const std::string& a, const std::string& b) {
  // The micro sign as the header's Latin-1 byte or in UTF-8 reads as "u".
  const auto plain = [](const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
      const auto byte = static_cast<unsigned char>(text[i]);
      if (byte == 0xB5) {
        out += 'u';
      } else if (byte == 0xC2 && i + 1 < text.size() &&
                 static_cast<unsigned char>(text[i + 1]) == 0xB5) {
        out += 'u';
        ++i;
      } else {
        out += text[i];
      }
    }
    return Trim(out);
  };
  return plain(a) == plain(b);
}

// Only the value of the chosen mode is checked, and the negated range test makes NaN count as
// outside. Any other mode yields no problem.
std::optional<TConversionProblem> LevelProblem(const TLevel& level) {
  if (level.Mode == TLevelMode::Gain && !(level.GainDb >= kMinGainDb && level.GainDb <= kMaxGainDb))
    return TConversionProblem::GainOutOfRange(level.GainDb, kMinGainDb, kMaxGainDb);
  if (level.Mode == TLevelMode::Normalise &&
      !(level.PeakDbfs >= kMinPeakDbfs && level.PeakDbfs <= kMaxPeakDbfs))
    return TConversionProblem::PeakOutOfRange(level.PeakDbfs, kMinPeakDbfs, kMaxPeakDbfs);
  return std::nullopt;
}

// The order is checked only when a pass is chosen, and the edges only for a band-pass; both
// problems can come back together.
TConversionProblems BandProblems(const TBand& band) {
  TConversionProblems problems;
  if (band.Pass != TBandPass::None && !(band.Order >= kMinBandOrder && band.Order <= kMaxBandOrder))
    problems.push_back(TConversionProblem::OrderOutOfRange(band.Order));
  if (band.Pass == TBandPass::BandPass && !(band.Low < band.High))
    problems.push_back(TConversionProblem::BandEdgesReversed(band.Low, band.High));
  return problems;
}

// Pass sections first, then one notch section for each notch. Nothing is checked here, so the band
// should already be free of band problems.
TSos BandSections(const TBand& band, double fs) {
  TSos sos;
  if (band.Pass == TBandPass::LowPass) sos = ButterworthLowPass(band.Order, band.High, fs);
  if (band.Pass == TBandPass::BandPass)
    sos = ButterworthBandPass(band.Order, band.Low, band.High, fs);
  for (const double notch : band.Notches) sos.push_back(NotchSection(notch, kNotchQuality, fs));
  return sos;
}

// Raises only the plan's first problem, choosing the exception type by its kind; the text is
// worked out up front for every case.
void RaiseFirstProblem(const TConversionPlan& plan) {
  if (plan.Problems.empty()) return;
  using K = TConversionProblemKind;
  const TConversionProblem& problem = plan.Problems.front();
  const std::string text = ConversionProblemText(problem);
  switch (problem.Kind) {
    case K::NoRecording: throw EDataFileHeaderInvalid();
    case K::CutoffOutOfRange:
      // Normally the filter raises its own range error here. The throw below covers the case where
      // it does not.
      SetUpFilter(plan.SampleFrequency, plan.Cutoff);  // the filter's own range error
      throw ERangeError(text);
    // If reading the text throws, that exception leaves here instead of the fixed one below.
    case K::CutoffUnreadable:
      // Read as the run reads a cutoff, in the locale's notation or else with a full stop, so
      // that the error is the number reader's own ("Invalid Float Format").
      if (const TTypedText* typed = problem.FactsAs<TTypedText>()) {
        if (IsFloatSep(typed->Text, DefaultFormatSettings().DecimalSeparator, '\0'))
          StrToFloatSep(typed->Text, DefaultFormatSettings().DecimalSeparator, '\0');
        else
          StrToFloatSep(typed->Text, '.', '\0');
      }
      throw EConvertError("Invalid Float Format");
    case K::NotATime:
    case K::ChannelNotANumber:
    case K::ReferenceNotASignal:
    case K::LevelNotANumber:
    case K::BandNotANumber:
    case K::CutoffNotANumber:
    case K::PadNotSeconds:
    case K::ClipLengthNotSeconds:
    // Texts that could not be read, and the missing replay rate, raise conversion errors.
    case K::NoReplayRate: throw EConvertError(text);
    case K::WavIsRecording:
    case K::LabelTrackIsRecording:
    // A missing or clashing output name raises a file creation error.
    case K::NoWavFileName: throw EFCreateError(text);
    default: break;
  }
  // What remains is raised as a time window error, or failing that, a range error.
  if (IsTimeWindowProblem(problem.Kind)) throw ETimeWindow(text);
  throw ERangeError(text);
}

// Scans every problem, not just the first, and raises for the first clash with the recording's
// file.
void RaiseFileIsRecording(const TConversionPlan& plan) {
  for (const TConversionProblem& problem : plan.Problems)
    if (problem.Kind == TConversionProblemKind::WavIsRecording ||
        problem.Kind == TConversionProblemKind::LabelTrackIsRecording)
      throw EFCreateError(ConversionProblemText(problem));
}

// The default cutoff, written in the notation of `settings`.
std::string DefaultCutoffText(const FormatSettings& settings) {
  return FloatToStr(static_cast<Extended>(kDefaultCutoff), settings);
}

// An end whose text is blank or only spaces stays unset. A text that does not read leaves its end
// unset and adds NotATime with the text as typed. Both ends are checked, so at most two problems
// are added.
TTimeWindow ReadTimeWindowTexts(const std::string& startText, const std::string& lengthText,
                                TConversionProblems& problems, const FormatSettings& settings) {
  TTimeWindow window;
  const struct {
    const std::string& Text;
    std::optional<double>& Value;
    TWindowEnd End;
  } ends[] = {{startText, window.Start, TWindowEnd::Start},
              {lengthText, window.Length, TWindowEnd::Length}};
  for (const auto& end : ends) {
    if (Trim(end.Text).empty()) continue;
    end.Value = ParseTimeText(end.Text, settings.DecimalSeparator);
    if (!end.Value) problems.push_back(TConversionProblem::NotATime(end.End, end.Text));
  }
  return window;
}

}  // namespace korvane
