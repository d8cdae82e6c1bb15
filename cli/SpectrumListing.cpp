// The command's power spectrum (--spectrum): the Welch spectrum of the chosen signals over the
// stretch a conversion would take, printed as text or JSON instead of writing a WAV file.
#include "SpectrumListing.h"

#include <charconv>
#include <cmath>
#include <iostream>
#include <memory>

#include <nlohmann/json.hpp>

#include "CommandOptions.h"
#include "ConsoleObserver.h"
#include "ConversionRequest.h"
#include "Derivation.h"
#include "ExitStatus.h"
#include "Listing.h"
#include "PowerSpectrum.h"
#include "Recording.h"
#include "uEDF.h"
#include "SysUtils.h"

namespace korvane {

namespace {

using TJson = nlohmann::ordered_json;

// One signal's spectrum as printed.
struct TSpectrumBlock {
  // The chosen signal's 0-based index plus one, as the text heading and the JSON "signal" key show
  // it.
  int32_t Signal = 0;  // 1-based
  std::string Label;
  std::string Unit;
  // An empty Power vector marks a spectrum that the interrupt flag stopped, which SpectraOf turns
  // into ExitInterrupted.
  TWelchSpectrum Spectrum;
};

// A number in the C locale: `decimals` after the point, or the shortest form that reads back.
std::string Number(double value, int decimals = -1) {
  // Without a precision, std::to_chars gives the shortest text that reads back to the same double;
  // with one, it gives fixed notation with that many decimals. Neither depends on the locale, so
  // the decimal point is always '.'.
  char text[64];
  const std::to_chars_result end = decimals < 0 ? std::to_chars(text, text + sizeof text, value)
                                                : std::to_chars(text, text + sizeof text, value,
                                                                std::chars_format::fixed, decimals);
  return std::string(text, end.ptr);
}

// Hz to the microhertz, without trailing zeros: "0", "0.5", "127.5".
std::string HzText(double hz) {
  // Fixed notation at 6 decimals always has a point, so trimming zeros stops at it at the latest.
  // For example, 127.5 becomes "127.500000", then "127.5", and 0 becomes "0.000000", then "0.",
  // then "0".
  std::string text = Number(hz, 6);
  text.erase(text.find_last_not_of('0') + 1);
  if (text.back() == '.') text.pop_back();
  return text;
}

// dB to a thousandth; "-inf" for no power.
std::string DbText(double db) {
  // Every non-finite value, NaN included, prints as "-inf".
  if (!std::isfinite(db)) return "-inf";
  std::string text = Number(db, 3);
  // A small negative value such as -0.0004 rounds to "-0.000", which prints without the sign.
  return text == "-0.000" ? "0.000" : text;
}

// JSON has no infinity, so a non-finite dB value becomes null in place of the "-inf" of the text
// form.
TJson DbJson(double db) { return std::isfinite(db) ? TJson(db) : TJson(nullptr); }

// The unit of a signal without a calibration: its spectrum is of the digital values.
constexpr std::string_view kDigitalUnit = "digital";

// The signal's unit as the header holds it, trimmed and passed through HeaderTextUtf8 for
// printing.
std::string Trimmed(const std::string& text) { return HeaderTextUtf8(Trim(text)); }

// The spectra of one input: the stretch and signals a conversion with these options would
// take, each signal's segments of --window seconds.
std::vector<TSpectrumBlock> SpectraOf(const TSpectrumOptions& options, const std::string& input) {
  const std::unique_ptr<TEDFFile> file = OpenRecording(input, options.Strict);
  // An input that does not read as a recording fails with ExitFailed and its FileStatus text,
  // before any option is checked against it.
  if (!file->IsValid()) throw TInputError{ExitFailed, InvalidRecordingText(*file)};
  TConversionTexts texts = options.Texts;
  // The high-pass is turned off for the reading, so the spectrum is of the recorded values. A band
  // set in the texts is still applied, through `band` below.
  texts.FilterOn = false;  // the recorded values
  const TConversionReading reading = ReadConversionTexts(file.get(), texts);
  const TConversionRequest& request = reading.Request;
  const TConversionPlan& plan = reading.Plan;
  // Only what chooses the samples counts: the signals and where the time window lies (a
  // spectrum makes no output frames).
  TConversionProblems problems;
  // Only problems that change which samples are read stop the spectrum. WindowMakesNoFrame is
  // dropped because a spectrum writes no frames, and problems about files a conversion would write
  // are never looked at.
  for (const TConversionProblem& problem : plan.Problems)
    if (problem.Kind == TConversionProblemKind::ChannelNotANumber ||
        problem.Kind == TConversionProblemKind::ChannelOutOfRange ||
        problem.Kind == TConversionProblemKind::StereoRatesDiffer || IsBandProblem(problem.Kind) ||
        IsReferenceProblem(problem.Kind) ||
        (IsTimeWindowProblem(problem.Kind) &&
         problem.Kind != TConversionProblemKind::WindowMakesNoFrame))
      problems.push_back(problem);
  // Only the first kept problem is reported, as a usage error with the hint for its option.
  if (!problems.empty())
    throw TInputError{ExitUsage,
                      ConversionProblemText(problems.front()) + OptionHint(problems.front().Kind)};
  // Chosen annotation signals only draw a warning on standard error, and the spectrum goes on.
  for (const int32_t signal : ChosenAnnotationSignals(*file, request))
    std::cerr << ReportLine(input, AnnotationSignalWarning(*file, signal)) << std::endl;

  // The checks run in order: fewer than 2 samples, more than kMaxSpectrumSegmentSamples, then more
  // than the stretch. For example, with a stretch of 1000 samples, n = 512 passes and n = 1200
  // fails the third check.
  const int64_t n = SpectrumSegmentSamples(options.SegmentSeconds, plan.SampleFrequency);
  const std::string segment = "the window of " + Number(options.SegmentSeconds) + " s";
  if (n < 2)
    throw TInputError{ExitUsage, segment + " holds fewer than 2 samples at " +
                                     Number(plan.SampleFrequency) + " Hz: use a longer --window"};
  if (n > kMaxSpectrumSegmentSamples)
    throw TInputError{ExitUsage, segment + " (" + std::to_string(n) +
                                     " samples) is longer than the " +
                                     std::to_string(kMaxSpectrumSegmentSamples) +
                                     " samples a window may hold: use a shorter --window"};
  if (n > plan.SpanSamples)
    throw TInputError{
        ExitUsage, segment + " (" + std::to_string(n) + " samples) is longer than the stretch (" +
                       std::to_string(plan.SpanSamples) + " samples): use a shorter --window"};
  // With a band, the spectrum of what it lets through.
  TSpectrumBand band;
  // The band's sections are designed at the plan's sample frequency, and its zero-phase setting is
  // passed along, so the spectrum is of what the conversion's band would let through.
  if (plan.Band.On()) band = {BandSections(plan.Band, plan.SampleFrequency), plan.Band.ZeroPhase};
  std::vector<TSpectrumBlock> blocks;
  // One entry per channel, holding references into `plan`, which outlives the loop.
  const struct {
    int32_t Signal;
    const TReference& Reference;
    const std::vector<int32_t>& ReferenceSignals;
  } channels[] = {{plan.Channel1, plan.Reference1, plan.ReferenceSignals1},
                  {plan.Channel2, plan.Reference2, plan.ReferenceSignals2}};
  for (const auto& channel : channels) {
    // Only the first channel gives a block unless the plan is stereo.
    if (!blocks.empty() && !plan.Stereo) break;
    const int32_t signal = channel.Signal;
    TSpectrumBlock block;
    block.Signal = signal + 1;
    // A derived channel is named for both its signals ("EEG T3 - EEG T5").
    block.Label = ChannelLabel(*file, signal, channel.Reference);
    const TSampleSpan stretch{plan.FirstSample, plan.SpanSamples};
    // With a reference on, the spectrum is of the derived channel (the signal less its reference
    // signals); otherwise it is of the signal alone.
    block.Spectrum = channel.Reference.On()
                         ? StretchSpectrum(*file, TDerivedChannel{signal, channel.ReferenceSignals},
                                           stretch, static_cast<int32_t>(n), &InterruptFlag(), band)
                         : StretchSpectrum(*file, signal, stretch, static_cast<int32_t>(n),
                                           &InterruptFlag(), band);
    // This status makes PrintSpectra stop at once, without going on to later inputs.
    if (block.Spectrum.Power.empty()) throw TInputError{ExitInterrupted, "interrupted"};
    // Without a calibration the spectrum is of the digital values, and says so.
    block.Unit = block.Spectrum.Digital ? std::string(kDigitalUnit)
                                        : Trimmed(file->Signals(signal).Physidim());
    blocks.push_back(std::move(block));
  }
  return blocks;
}

std::string SpectraText(const std::vector<TSpectrumBlock>& blocks, const std::string& input,
                        bool headings) {
  std::string text;
  for (const TSpectrumBlock& block : blocks) {
    const TWelchSpectrum& s = block.Spectrum;
    if (headings)
      text += "signal\t" + std::to_string(block.Signal) + "\t" + block.Label + "\t" + input + "\n";
    if (s.Digital) text += "unit\t" + block.Unit + "\n";
    for (std::size_t k = 0; k < s.Power.size(); ++k)
      text += HzText(s.Frequency(k)) + "\t" + DbText(PowerDb(s.Power[k])) + "\n";
    // The peak bin is printed after every bin's line, in the same Hz and dB format.
    const std::size_t peak = s.PeakBin();
    text += "peak\t" + HzText(s.Frequency(peak)) + "\t" + DbText(PowerDb(s.Power[peak])) + "\n";
  }
  return text;
}

// Each input gives one object: the file name made safe for JSON, then one entry per block, with
// the bins as two parallel arrays, "hz" and "db".
TJson SpectraJson(const std::vector<TSpectrumBlock>& blocks, const std::string& input) {
  TJson json;
  json["file"] = JsonFileName(input);
  TJson spectra = TJson::array();
  for (const TSpectrumBlock& block : blocks) {
    const TWelchSpectrum& s = block.Spectrum;
    TJson hz = TJson::array();
    TJson db = TJson::array();
    for (std::size_t k = 0; k < s.Power.size(); ++k) {
      hz.push_back(s.Frequency(k));
      db.push_back(DbJson(PowerDb(s.Power[k])));
    }
    const std::size_t peak = s.PeakBin();
    TJson one;
    one["signal"] = block.Signal;
    one["label"] = block.Label;
    one["unit"] = block.Unit;
    one["samplefrequency"] = s.SampleFrequency;
    one["windowsamples"] = s.SegmentSamples;
    one["windows"] = s.Segments;
    one["hz"] = hz;
    one["db"] = db;
    one["peak"] = {{"hz", s.Frequency(peak)}, {"db", DbJson(PowerDb(s.Power[peak]))}};
    spectra.push_back(one);
  }
  json["spectra"] = spectra;
  return json;
}

}  // namespace

// These are the long names the command line can give that conflict with --spectrum. A
// function-local static builds the list once, on first use.
const std::vector<std::string>& SpectrumExcludedOptions() {
  static const std::vector<std::string> options{
      "--output",      "--preset", "--acceleration", "--subsample",   "--highpass",
      "--no-highpass", "--gain",   "--normalize",    "--force",       "--markers",
      "--labels",      "--clips",  "--pad",          "--clip-length", "--list",
      "--gaps"};
  return options;
}

std::optional<std::string> SpectrumSegmentProblem(double seconds) {
  // NaN fails the "> 0" test and infinity fails isfinite, so both are refused along with zero and
  // negative values.
  if (seconds > 0 && std::isfinite(seconds)) return std::nullopt;
  return "--window must be a positive number of seconds";
}

int PrintSpectra(const TSpectrumOptions& options) {
  TExitStatus status = ExitOk;
  // With more than one spectrum in the output, headings tell the spectra apart.
  const bool headings = options.Texts.Stereo || options.Inputs.size() > 1;
  const bool jsonArray = options.Json && options.Inputs.size() > 1;
  bool printed = false;
  // The array framing writes "[", then "\n" before the first object and ",\n" between objects, and
  // "\n]" after the last. For two inputs this gives "[\n{...},\n{...}\n]". An input that fails
  // adds nothing to the array.
  if (jsonArray) std::cout << "[";
  for (const std::string& input : options.Inputs) {
    // Interruption is checked before each input, and the function returns at once.
    if (Interrupted()) return ExitInterrupted;
    try {
      const std::vector<TSpectrumBlock> blocks = SpectraOf(options, input);
      if (options.Json) {
        if (jsonArray) std::cout << (printed ? ",\n" : "\n");
        std::cout << SpectraJson(blocks, input).dump(2) << (jsonArray ? "" : "\n");
      } else {
        std::cout << SpectraText(blocks, input, headings);
      }
      // Output is flushed per input, so each spectrum appears before the next input is read.
      std::cout << std::flush;
      printed = true;
    } catch (const TInputError& e) {
      // An interrupted input ends the whole command with ExitInterrupted, whatever earlier inputs
      // returned.
      if (e.Status == ExitInterrupted) return ExitInterrupted;
      std::cerr << ReportLine(input, e.Message) << std::endl;
      // The other input errors are reported, and the loop goes on; the worst status so far is
      // kept.
      KeepWorse(status, e.Status);
    } catch (const std::exception& e) {
      // Any other exception, for example from reading the file, counts as a failed input.
      std::cerr << ReportLine(input, e.what()) << std::endl;
      KeepWorse(status, ExitFailed);
    }
  }
  // The closing bracket is written only when the loop ran to its end.
  if (jsonArray) std::cout << "\n]" << std::endl;
  return status;
}

}  // namespace korvane
