// The edf2wav command's options, the texts of a conversion they make, and its words.
#include "CommandOptions.h"

#include <filesystem>
#include <system_error>

#include "NumberText.h"
#include "Recording.h"
#include "SpectrumListing.h"

namespace korvane {

namespace {

// Only the four names shown pick their own presets; any other name, "eeg" included, falls back to
// the EEG default, e.g. "48000" gives EEGDefault.
TReplayPreset PresetByName(const std::string& name) {
  if (name == "emg") return TReplayPreset::EMGDefault;
  if (name == "44100") return TReplayPreset::To44100;
  if (name == "22050") return TReplayPreset::To22050;
  if (name == "11025") return TReplayPreset::To11025;
  return TReplayPreset::EEGDefault;
}

}  // namespace

TConversionTexts ConversionTextsOf(const TOptions& options, const std::string& input) {
  TConversionTexts texts;
  texts.Channel1 = options.Channel;
  texts.Stereo = options.Stereo.has_value();
  // Without --stereo the second channel repeats the first; the Stereo flag is what tells the two
  // cases apart.
  texts.Channel2 = options.Stereo.value_or(options.Channel);
  texts.Reference1 = options.Ref.value_or("");
  texts.Reference2 = options.Ref2.value_or("");
  // -a overrides -p: the preset becomes user defined and options.Preset is not looked at; -k
  // counts only in this branch.
  if (options.Acceleration) {
    texts.Preset = TReplayPreset::UserDefined;
    texts.Acceleration = *options.Acceleration;
    if (options.SubSample) texts.SubSample = *options.SubSample;
  } else {
    texts.Preset = PresetByName(options.Preset);
  }
  texts.Resample = options.Resample;
  // Any --gaps word but "silence" means join.
  texts.Gaps = options.Gaps == "silence" ? TGapMode::Silence : TGapMode::Join;
  texts.FilterOn = !options.NoHighpass;
  texts.Cutoff = options.Highpass;
  // --gain is tried first; a bare --normalize (empty text) leaves LevelNumber unset, so the
  // default peak applies.
  if (options.Gain) {
    texts.LevelMode = TLevelMode::Gain;
    texts.LevelNumber = options.Gain;
  } else if (options.Normalize) {
    texts.LevelMode = TLevelMode::Normalise;
    if (!options.Normalize->empty()) texts.LevelNumber = options.Normalize;
  }
  texts.Start = options.Start.value_or("");
  texts.Length = options.Length.value_or("");
  texts.Pad = options.Pad;
  texts.ClipLength = options.ClipLength;
  texts.Match = options.Clips.value_or("");
  // The name is marked as given whether it came from -o or was made from the input.
  texts.WavFileName = options.Output.empty() ? ConversionWavFileName(input) : options.Output;
  texts.WavFileNameAsGiven = true;
  texts.Markers = options.Markers;
  texts.LabelTrack = options.Labels;
  // --lowpass is tried first; --bandpass counts only with exactly two words, otherwise the band
  // fields keep their defaults.
  if (options.Lowpass) {
    texts.BandPass = TBandPass::LowPass;
    texts.BandHigh = *options.Lowpass;
  } else if (options.Bandpass.size() == 2) {
    texts.BandPass = TBandPass::BandPass;
    texts.BandLow = options.Bandpass[0];
    texts.BandHigh = options.Bandpass[1];
  }
  texts.BandOrder = options.Order.value_or("");
  texts.Notches = options.Notches;
  texts.ZeroPhase = options.ZeroPhase;
  return texts;
}

// The checks run in this order and only the first that fails is reported, so mending one problem
// can bring the next to light.
std::optional<std::string> OptionsProblem(const TOptions& options) {
  // Given holds the long names that were typed, so these checks see an option even when its value
  // equals the default; the other checks test the values themselves.
  const auto given = [&options](const std::string& name) { return options.Given.contains(name); };
  if (given("--preset") && given("--acceleration"))
    return "--preset and --acceleration exclude each other";
  if (given("--subsample") && !given("--acceleration")) return "--subsample needs --acceleration";
  if (options.Ref2 && !options.Stereo) return "--ref2 needs --stereo";
  if (options.Highpass && options.NoHighpass)
    return "--highpass and --no-highpass exclude each other";
  if (given("--lowpass") && given("--bandpass"))
    return "--lowpass and --bandpass exclude each other";
  if (given("--order") && !given("--lowpass") && !given("--bandpass"))
    return "--order needs --lowpass or --bandpass";
  if (given("--zero-phase") && !given("--lowpass") && !given("--bandpass") && !given("--notch"))
    return "--zero-phase needs --lowpass, --bandpass or --notch";
  if (options.Json && !options.List && !options.Spectrum)
    return "--json needs --list or --spectrum";
  if (options.Spectrum) {
    for (const std::string& name : SpectrumExcludedOptions())
      if (given(name)) return "--spectrum and " + name + " exclude each other";
    // The segment length is checked only with --spectrum; without it, --window on its own is the
    // problem.
    if (std::optional<std::string> problem = SpectrumSegmentProblem(options.SpectrumSegmentSeconds))
      return problem;
  } else if (given("--window")) {
    return "--window needs --spectrum";
  }
  if ((given("--pad") || given("--clip-length")) && !options.Clips)
    return "--pad and --clip-length need --clips";
  if (options.Clips && (options.Start || options.Length))
    return "--clips and --start or --length exclude each other";
  if (options.Each) {
    for (const char* name : {"--channel", "--stereo", "--clips", "--list", "--spectrum"})
      if (given(name)) return std::string("--each and ") + name + " exclude each other";
  }
  if (options.Gain && options.Normalize) return "--gain and --normalize exclude each other";
  if (!options.Output.empty() && options.Inputs.size() > 1)
    return "--output needs exactly one input";
  return std::nullopt;
}

std::string EachSignalStem(const TOptions& options, const std::string& input) {
  const std::string inputStem = WavFileStem(ConversionWavFileName(input));
  if (options.Output.empty()) return inputStem;
  const std::filesystem::path output(options.Output);
  std::error_code error;
  // Output is not empty here, so back() is defined; is_directory with an error_code does not
  // throw, and a path it cannot check counts as no folder.
  if (options.Output.back() == '/' || std::filesystem::is_directory(output, error))
    return (output / std::filesystem::path(inputStem).filename()).string();
  return WavFileStem(options.Output);
}

std::string OptionHint(TConversionProblemKind kind) {
  switch (kind) {
    case TConversionProblemKind::StereoRatesDiffer: return ": choose another with -s";
    case TConversionProblemKind::ReferenceRateDiffers:
    case TConversionProblemKind::ReferenceUnitDiffers:
    case TConversionProblemKind::ReferenceUncalibrated:
      return ": choose another reference with --ref or --ref2, or none";
    case TConversionProblemKind::NoReplayRate:
    case TConversionProblemKind::ReplayRateOutOfRange:
      return ": use -p 44100 (or 22050, 11025), or a larger acceleration with -a";
    case TConversionProblemKind::CutoffOutOfRange:
      return ": give one with --highpass, or use --no-highpass";
    case TConversionProblemKind::BandOutOfRange:
      return ": give frequencies inside it with --lowpass, --bandpass or --notch";
    case TConversionProblemKind::SilenceWithResample:
      return ": leave out --resample, or use --gaps join";
    // Kinds without a listed hint get an empty string, which adds nothing to the message.
    default: return {};
  }
}

std::optional<TConversionProblem> FirstTextProblem(const TOptions& options) {
  const TConversionProblems problems = TextProblems(
      ConversionTextsOf(options, options.Inputs.empty() ? "" : options.Inputs.front()));
  if (problems.empty()) return std::nullopt;
  return problems.front();
}

std::string ReportLine(const std::string& name, const std::string& message) {
  return "edf2wav: " + name + ": " + message;
}

std::string AnnotationSignalWarning(const TEDFFile& file, int32_t signal) {
  return "warning: " + AnnotationSignalText(file, signal);
}

void TakeNormalizeWord(TOptions& options, std::size_t index) {
  // Needs at least two inputs so that one stays an input after the word is taken; an index past
  // the end takes nothing.
  if (options.Inputs.size() < 2 || index >= options.Inputs.size()) return;
  const std::string& word = options.Inputs[index];
  // Taken when empty, when read as a number, or when starting with '-' or '+' even if not a
  // number; e.g. "-3" is taken, "rec.edf" stays an input.
  if (!word.empty() && !ReadNumberText(word) && word.front() != '-' && word.front() != '+') return;
  options.Normalize = word;
  // Removing the word shifts the later inputs down one place.
  options.Inputs.erase(options.Inputs.begin() + static_cast<std::ptrdiff_t>(index));
}

}  // namespace korvane
