// The edf2wav command: converts signals of EDF/EDF+ and BDF/BDF+ recordings into 16-bit PCM
// WAV files.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>

#include "ClipBatch.h"
#include "CommandOptions.h"
#include "ConsoleObserver.h"
#include "Conversion.h"
#include "ConversionTexts.h"
#include "EachSignal.h"
#include "EventClips.h"
#include "EventFrames.h"
#include "ExitStatus.h"
#include "JobPool.h"
#include "KorvaneVersion.h"
#include "Listing.h"
#include "NumberText.h"
#include "Recording.h"
#include "RunFiles.h"
#include "SpectrumListing.h"
#include "SysUtils.h"
#include "TimeWindow.h"
#include "UnitStartup.h"
#include "WrittenFiles.h"
#include "uEDF.h"

namespace korvane {
namespace {

// Where the messages about one input go: straight to standard output and error, or kept
// and printed whole later, so that inputs converted at once do not mix their lines.
class TMessages {
public:
  // With keep false, each line is written as it comes; with keep true, lines are held until Print.
  explicit TMessages(bool keep = false) : m_Keep(keep) {}

  void Out(const std::string& line) { Add(false, line); }
  void Err(const std::string& line) { Add(true, line); }
  // Prints the kept lines in the order they came.
  void Print() {
    // The kept lines are replayed in the order they came, standard output and error interleaved as
    // they were added. Clearing them means a second Print does not write them again.
    for (const auto& [error, line] : m_Kept) Write(error, line);
    m_Kept.clear();
  }

private:
  void Add(bool error, const std::string& line) {
    if (m_Keep)
      m_Kept.emplace_back(error, line);
    else
      Write(error, line);
  }
  static void Write(bool error, const std::string& line) {
    (error ? std::cerr : std::cout) << line << std::endl;
  }

  bool m_Keep;
  // Each entry pairs the stream (true for standard error) with the line.
  std::vector<std::pair<bool, std::string>> m_Kept;
};

void Report(TMessages& messages, const std::string& name, const std::string& message) {
  // Reports always go to standard error, prefixed by ReportLine with the file name.
  messages.Err(ReportLine(name, message));
}

// What the command says of a file it would write that is there already.
constexpr std::string_view kFileExistsText = "file exists (use --force to overwrite it)";

// The cutoff as the summary shows it: as given, or the default.
std::string CutoffText(const TOptions& options) {
  // The summary shows the cutoff text as typed, not parsed back into a number.
  return options.Highpass.value_or(DefaultCutoffText());
}

// ", gain 6 dB" or ", normalised to -1 dBFS" for the summary; empty as recorded.
std::string LevelText(const TOptions& options) {
  if (options.Gain) {
    // A gain of minus zero is no gain: "-0" and "-0.0" show without the sign.
    const bool minusZero = options.Gain->starts_with('-') && ReadNumberText(*options.Gain) == 0.0;
    return ", gain " + (minusZero ? options.Gain->substr(1) : *options.Gain) + " dB";
  }
  // A bare --normalize gives an empty value, which shows as the default peak, formatted with
  // invariant settings so the decimal point does not follow the locale.
  if (options.Normalize)
    return ", normalised to " +
           (options.Normalize->empty()
                ? FloatToStr(static_cast<Extended>(kDefaultPeakDbfs), FormatSettings::Invariant())
                : *options.Normalize) +
           " dBFS";
  return {};
}

// ", low-pass 30 Hz (order 4), notch 50 Hz, zero-phase" for the summary; empty without a band.
std::string BandText(const TOptions& options) {
  std::string text;
  // The order text follows the low-pass and the band-pass but not the notches; without --order, it
  // shows kDefaultBandOrder.
  const std::string order = " (order " + options.Order.value_or(std::to_string(kDefaultBandOrder)) + ")";
  if (options.Lowpass) text += ", low-pass " + *options.Lowpass + " Hz" + order;
  // Only a band-pass with exactly its two values, LOW and HIGH, is shown.
  if (options.Bandpass.size() == 2)
    text += ", band-pass " + options.Bandpass[0] + " to " + options.Bandpass[1] + " Hz" + order;
  for (const std::string& notch : options.Notches) text += ", notch " + notch + " Hz";
  // Zero-phase is mentioned only when some band filter is shown, since it applies to those
  // filters.
  if (!text.empty() && options.ZeroPhase) text += ", zero-phase";
  return text;
}

// ", 0:00:12 of silence in 2 gaps" for a run that wrote its gaps as silence; empty otherwise.
std::string GapsText(const TConversionPlan& plan) {
  if (plan.SilentGaps.empty()) return {};
  const std::size_t gaps = plan.SilentGaps.size();
  // The silent time is the silent sample count over the sample frequency: 3072 samples at 256 Hz
  // gives 12 seconds. The count of gaps picks "gap" or "gaps".
  return ", " + FormatTimeText(static_cast<double>(plan.SilentSamples) / plan.SampleFrequency) +
         " of silence in " + std::to_string(gaps) + (gaps == 1 ? " gap" : " gaps");
}

// The problem as the command reports it: a usage error, or (a file it writes the recording,
// an output too large) a conversion that fails.
TInputError InputError(const TConversionProblem& problem) {
  const std::string text = ConversionProblemText(problem);
  // A file that would write over the recording, or an output too long for WAV, is a failed
  // conversion and gets no option hint. Every other problem is a usage error with the hint for its
  // option.
  switch (problem.Kind) {
    case TConversionProblemKind::WavIsRecording:
    case TConversionProblemKind::LabelTrackIsRecording:
    case TConversionProblemKind::TooLongForWav: return {ExitFailed, text};
    default: return {ExitUsage, text + OptionHint(problem.Kind)};
  }
}

// The request these options make for this recording, read as the window reads its controls;
// the first problem is the input's error.
TConversionReading ReadingFor(const TOptions& options, const std::string& input,
                              const TEDFFile& file) {
  TConversionReading reading = ReadConversionTexts(&file, ConversionTextsOf(options, input));
  // Only the first problem of the plan is reported; throwing it ends this input before any file is
  // opened for writing.
  if (!reading.Plan.Problems.empty()) throw InputError(reading.Plan.Problems.front());
  return reading;
}

// " from 0:01:30 for 0:00:10" for a run over a time window; empty for a whole one.
std::string WindowText(const TConversionPlan& plan) {
  // A run over the whole recording gets no time text.
  if (plan.Window.All()) return {};
  const double fs = plan.SampleFrequency;
  // Both times come from sample counts: FirstSample 23040 at 256 Hz is 90 seconds from the start.
  return " from " + FormatTimeText(static_cast<double>(plan.FirstSample) / fs) + " for " +
         FormatTimeText(static_cast<double>(plan.SpanSamples) / fs);
}

// ", channel 1 less signal 2, channel 2 less the average of 8 signals" for derived channels;
// empty for none.
std::string ReferenceWords(const TConversionPlan& plan) {
  std::string text;
  const struct {
    const TReference& Reference;
    const std::vector<int32_t>& Signals;
  } channels[] = {{plan.Reference1, plan.ReferenceSignals1},
                  {plan.Reference2, plan.ReferenceSignals2}};
  // The second channel's reference is described only for a stereo plan.
  for (int c = 0; c < (plan.Stereo ? 2 : 1); ++c) {
    const TReference& reference = channels[c].Reference;
    if (!reference.On()) continue;
    text += ", channel " + std::to_string(c + 1) + " less ";
    // An average reference is described by how many signals it averages; a single reference shows
    // its signal 1-based.
    if (reference.Kind == TReferenceKind::Average)
      text += "the average of " + std::to_string(channels[c].Signals.size()) + " signals";
    else
      text += "signal " + std::to_string(reference.Signal + 1);
  }
  return text;
}

// With jobs to spare (fewer inputs than jobs, as one input on two cores), a conversion reads
// ahead and filters on threads of its own; otherwise the inputs converted at once use the
// cores, each on one thread, and -j 1 does everything on one thread.
TConversionThreads ThreadsPerInput(const TOptions& options) {
  // Examples: 8 jobs with 1 input gives atOnce 1 and ReadAhead; 8 jobs with 4 inputs gives 8 >= 8,
  // so ReadAhead; 8 jobs with 5 inputs gives 8 < 10, so Sequential; -j 1 always gives Sequential.
  // The max with 1 keeps an empty input list from making atOnce 0.
  const size_t jobs = static_cast<size_t>(std::max(options.Jobs, 1));
  const size_t atOnce = std::min(jobs, std::max<size_t>(options.Inputs.size(), 1));
  return jobs >= 2 * atOnce ? TConversionThreads::ReadAhead : TConversionThreads::Sequential;
}

// The clips of a run of `reading` on `file`: those of the annotations in the recording that
// hold the text of --clips, and the words on the annotations left out.
struct TInputClips {
  std::vector<TEventClip> Clips;
  std::string LeftOut;
};

TInputClips ClipsOf(const TConversionReading& reading, TEDFFile& file) {
  const TConversionPlan& plan = reading.Plan;
  // The annotations are read and timed on the recording's own clock. Only those within the whole
  // recorded length are kept for the clips; the rest are described in LeftOut.
  TEDFAnnotationList events = ReadAnnotations(file);
  const TRecordClock clock(events);
  TChosenEvents chosen = EventsInStretch(events.Annotations, clock, 0, clock.RecordedLength());
  events.Annotations = std::move(chosen.Events);
  return {EventClips(events, plan, reading.Clips, WavFileStem(plan.WavFileName)),
          AnnotationsOutsideText(chosen.Outside)};
}

// One WAV file per annotation holding the text of --clips, each a run over its stretch; the
// clips of one recording `options.Jobs` at once when it is the only input.
TExitStatus ConvertClips(const TOptions& options, const std::string& input,
                         const TConversionReading& reading, TEDFFile& file, TMessages& messages) {
  const TInputClips inputClips = ClipsOf(reading, file);
  const std::vector<TEventClip>& clips = inputClips.Clips;
  const std::string& leftOut = inputClips.LeftOut;
  // No matching annotation is a warning, not a failure, and the input still exits with ExitOk.
  if (clips.empty()) {
    if (!leftOut.empty() && !options.Quiet) messages.Out(input + ": " + leftOut);
    Report(messages, input,
           "warning: no annotation" +
               (options.Clips->empty() ? std::string() : " holding \"" + *options.Clips + "\"") +
               " makes a clip");
    return ExitOk;
  }
  // Only a single input spreads its clips over -j jobs; with several inputs, those inputs already
  // share the jobs.
  const std::size_t jobs = options.Inputs.size() == 1 ? static_cast<std::size_t>(options.Jobs) : 1;
  const std::vector<TClipOutcome> outcomes =
      ConvertClipBatch(input, options.Strict, reading.Request, clips, options.Force, jobs);
  TExitStatus status = ExitOk;
  for (const TClipOutcome& outcome : outcomes) {
    if (!outcome.Result) {
      // An outcome with neither an error nor an existing file never ran, because of Ctrl-C.
      if (outcome.Error.empty() && outcome.ExistingFile.empty()) {  // never started after Ctrl-C
        status = ExitInterrupted;
        continue;
      }
      // An existing file is reported under its own name, not under the input's.
      if (outcome.ExistingFile.empty())
        Report(messages, input, outcome.Error);
      else
        Report(messages, outcome.ExistingFile, std::string(kFileExistsText));
      KeepWorse(status, ExitFailed);
      continue;
    }
    const TConversionPlan& clipPlan = outcome.Plan;
    switch (*outcome.Result) {
      // A clip's summary line omits the sample rate and filter words of a single conversion.
      case TConversionResult::Complete:
        if (!options.Quiet)
          messages.Out(input + " -> " + clipPlan.WavFileName + ": " +
                       std::to_string(clipPlan.Frames) + " frames" + WindowText(clipPlan));
        break;
      case TConversionResult::Cancelled:
        Report(messages, clipPlan.WavFileName, std::string(ConversionResultText(*outcome.Result)));
        status = ExitInterrupted;
        break;
      case TConversionResult::NotValid:
        Report(messages, input,
               outcome.Error.empty() ? std::string(ConversionResultText(*outcome.Result))
                                     : outcome.Error);
        KeepWorse(status, ExitFailed);
        break;
    }
  }
  // The left-out annotations are mentioned after all the clip lines.
  if (!leftOut.empty() && !options.Quiet) messages.Out(input + ": " + leftOut);
  return status;
}

// The runs of --each on `input`: every signal but the annotation signals, each read as the
// options read for it alone; the first problem of one is the input's error, naming its signal.
std::vector<TSignalRun> EachRunsOf(const TOptions& options, const std::string& input,
                                   const TEDFFile& file) {
  std::vector<TSignalRun> runs =
      EachSignalRuns(file, ConversionTextsOf(options, input), EachSignalStem(options, input));
  // A recording holding only annotation signals gives no runs and fails as a whole.
  if (runs.empty())
    throw TInputError{ExitFailed, "the recording holds no signal to convert, only annotations"};
  if (const TSignalRun* run = FirstRunWithProblem(runs)) {
    TInputError error = InputError(run->Reading.Plan.Problems.front());
    // The signal number is put before the problem text, so the reader knows which signal's
    // settings did not fit.
    error.Message = "signal " + std::to_string(run->Signal) + ": " + error.Message;
    throw error;
  }
  return runs;
}

// --each: one WAV file per signal, the recording read once for them all, on the jobs of -j
// when it is the only input.
TExitStatus ConvertEach(const TOptions& options, const std::string& input, const TEDFFile& file,
                        TMessages& messages, bool showProgress) {
  const std::vector<TSignalRun> runs = EachRunsOf(options, input, file);
  const TRunFiles written = EachSignalRunFiles(input, runs);
  // All of --each's output names are checked before any is written; an existing file stops the
  // input unless --force was given.
  if (!written.Problems.empty()) throw InputError(written.Problems.front());
  if (const TRunFile* existing = written.FirstExisting(); existing && !options.Force)
    throw TInputError{ExitFailed, std::string(kFileExistsText), existing->FileName};

  TConsoleObserver observer(input, showProgress);
  // As with clips, only a single input runs its signals on several jobs.
  const std::size_t jobs = options.Inputs.size() == 1 ? static_cast<std::size_t>(options.Jobs) : 1;
  const std::vector<TSignalOutcome> outcomes =
      RunEachSignal(input, options.Strict, runs, jobs, observer);
  TExitStatus status = ExitOk;
  for (const TSignalOutcome& outcome : outcomes) {
    const TConversionPlan& plan = outcome.Plan;
    if (!outcome.Result) {  // never started after Ctrl-C
      status = ExitInterrupted;
      continue;
    }
    switch (*outcome.Result) {
      case TConversionResult::Complete:
        if (!options.Quiet) {
          messages.Out(input + " -> " + plan.WavFileName + ": " + std::to_string(plan.SampleRate) +
                       " Hz, " + std::to_string(plan.Frames) + " frames" + WindowText(plan));
          const std::string clipped = ClippedSamplesText(outcome.Clipped);
          if (!clipped.empty()) messages.Out(plan.WavFileName + ": " + clipped);
        }
        break;
      case TConversionResult::Cancelled:
        Report(messages, plan.WavFileName, std::string(ConversionResultText(*outcome.Result)));
        status = ExitInterrupted;
        break;
      case TConversionResult::NotValid:
        // A run without a WAV file name is reported under the input.
        Report(messages, plan.WavFileName.empty() ? input : plan.WavFileName,
               outcome.Error.empty() ? std::string(ConversionResultText(*outcome.Result))
                                     : outcome.Error);
        KeepWorse(status, ExitFailed);
        break;
    }
  }
  // The left-out annotations are taken from the first outcome only.
  const std::string leftOut = AnnotationsOutsideText(outcomes.front().LeftOut);
  if (!leftOut.empty() && !options.Quiet) messages.Out(input + ": " + leftOut);
  return status;
}

TExitStatus ConvertOne(const TOptions& options, const std::string& input, TMessages& messages,
                       bool showProgress) {
  const std::unique_ptr<TEDFFile> file = OpenRecording(input, options.Strict);
  // A recording that does not read fails here, before any option is checked against it.
  if (!file->IsValid()) throw TInputError{ExitFailed, InvalidRecordingText(*file)};
  // --each reads its options per signal, so it branches off before the single reading below.
  if (options.Each) return ConvertEach(options, input, *file, messages, showProgress);

  const TConversionReading reading = ReadingFor(options, input, *file);
  if (options.Clips) return ConvertClips(options, input, reading, *file, messages);
  const TConversionRequest& request = reading.Request;
  const std::string& wav = reading.Plan.WavFileName;
  // The output names of this run are checked before anything is written; an existing one fails the
  // input unless --force was given.
  const TRunFiles written = RunFiles(input, request);
  if (const TRunFile* existing = written.FirstExisting(); existing && !options.Force)
    throw TInputError{ExitFailed, std::string(kFileExistsText), existing->FileName};

  for (const int32_t signal : ChosenAnnotationSignals(*file, request))
    Report(messages, input, AnnotationSignalWarning(*file, signal));

  TConsoleObserver observer(input, showProgress);
  // The thread mode comes from the jobs and the number of inputs, as ThreadsPerInput works it out.
  const TConversionResult result =
      RunConversion(*file, request, observer, ThreadsPerInput(options));
  switch (result) {
    case TConversionResult::Complete: {
      // The summary uses the plan the conversion actually ran, kept by the observer, rather than
      // reading.Plan.
      const TConversionPlan& plan = observer.Plan();
      // A complete run with no frames has two possible reasons. Either the recording has no data
      // records, or the subsample factor is larger than the signal's samples: for example, a
      // factor of 1000 against 256 samples times 3 records, which is 768 samples. The int64_t
      // product keeps large record counts from overflowing int.
      if (plan.Frames == 0)
        Report(messages, input,
               plan.NrDataRecords == 0
                   ? "warning: the recording holds no data records; " + wav + " has no samples"
                   : "warning: the subsample factor " + std::to_string(plan.SubSample) +
                         " is larger than the " +
                         std::to_string(int64_t{plan.SamplesPerRecord} * plan.NrDataRecords) +
                         " samples of the signal; " + wav + " has no samples");
      // --quiet silences the summary, the clipped-samples line and the left-out annotations, but
      // not the warnings.
      if (!options.Quiet) {
        messages.Out(input + " -> " + plan.WavFileName + ": " + (plan.Stereo ? "stereo" : "mono") +
                     ", " + std::to_string(plan.SampleRate) + " Hz, " +
                     std::to_string(plan.Frames) + " frames" + WindowText(plan) +
                     ReferenceWords(plan) + " (subsample factor " + std::to_string(plan.SubSample) +
                     ", " +
                     (plan.FilterOn ? "high-pass " + CutoffText(options) + " Hz" : "no filter") +
                     BandText(options) + LevelText(options) + GapsText(plan) + ")");
        const std::string clipped = ClippedSamplesText(observer.ClippedFrames());
        if (!clipped.empty()) messages.Out(input + ": " + clipped);
        const std::string leftOut = AnnotationsOutsideText(observer.LeftOutAnnotations());
        if (!leftOut.empty()) messages.Out(input + ": " + leftOut);
      }
      return ExitOk;
    }
    case TConversionResult::Cancelled:
      Report(messages, input, std::string(ConversionResultText(result)));
      return ExitInterrupted;
    // NotValid leaves the switch and falls through to the failure report below.
    case TConversionResult::NotValid: break;
  }
  Report(messages, input, std::string(ConversionResultText(result)));
  return ExitFailed;
}

// Converts one input and reports its failure; the status it leads to.
TExitStatus ConvertInput(const TOptions& options, const std::string& input, TMessages& messages,
                         bool showProgress) {
  try {
    // Errors thrown anywhere in the conversion become a report and a status here, so one failed
    // input never stops the loop over the others.
    return ConvertOne(options, input, messages, showProgress);
  } catch (const TInputError& e) {
    // An error that names a file of its own, such as one already there, is reported under that
    // file.
    Report(messages, e.File.empty() ? input : e.File, e.Message);
    return e.Status;
  } catch (const std::exception& e) {
    Report(messages, input, e.what());
    return ExitFailed;
  }
}

// Converts the inputs on `jobs` threads, each one whole on one thread, and prints each
// input's messages whole, in the order of the inputs, as soon as those before are printed.
int ConvertAtOnce(const TOptions& options, size_t jobs) {
  const size_t count = options.Inputs.size();
  // Every input gets its own kept messages, so its lines print as one block.
  std::vector<TMessages> messages(count, TMessages(true));
  std::vector<TExitStatus> statuses(count, ExitOk);
  TJobPool pool(
      count, jobs,
      [&](std::size_t i, std::size_t) {
        // Each task writes only its own index of `statuses` and `messages`, and progress is off
        // because several inputs share the terminal.
        statuses[i] = ConvertInput(options, options.Inputs[i], messages[i], false);
      },
      Interrupted);
  TExitStatus status = ExitOk;
  for (size_t i = 0; i < count; ++i) {
    // The inputs are waited for in order, so an input finished early is printed only once all the
    // inputs before it are printed.
    const bool done = pool.WaitFor(i);
    if (done) messages[i].Print();
    // An input that did not finish, or any interruption, ends the command; the messages of later
    // inputs are never printed.
    if (!done || statuses[i] == ExitInterrupted || Interrupted()) return ExitInterrupted;
    KeepWorse(status, statuses[i]);
  }
  return status;
}

// The files converting `input` writes; none when it would fail before writing any (it is
// not a recording, or the options do not fit it), as its conversion then reports.
TInputFiles FilesOf(const TOptions& options, const std::string& input) {
  TInputFiles files{.Input = input, .Files = {}};
  try {
    const std::unique_ptr<TEDFFile> file = OpenRecording(input, options.Strict);
    // An invalid recording contributes no files; its conversion reports it later.
    if (!file->IsValid()) return files;
    if (options.Each) {
      for (const TRunFile& runFile :
           EachSignalRunFiles(input, EachRunsOf(options, input, *file)).Files)
        files.Files.push_back(runFile.FileName);
      return files;
    }
    const TConversionReading reading = ReadingFor(options, input, *file);
    const TRunFiles written = options.Clips
                                  ? RunFiles(input, reading.Request, ClipsOf(reading, *file).Clips)
                                  : RunFiles(input, reading.Request);
    for (const TRunFile& runFile : written.Files) files.Files.push_back(runFile.FileName);
  } catch (...) {
    files.Files.clear();
  }
  return files;
}

// The first clash between the files the inputs write, before any is written.
std::optional<TFileClash> FirstClashOf(const TOptions& options) {
  std::vector<TInputFiles> inputs;
  for (const std::string& input : options.Inputs) {
    // Gathering stops at Ctrl-C; Run checks Interrupted right after the clash check.
    if (Interrupted()) break;
    inputs.push_back(FilesOf(options, input));
  }
  return FirstFileClash(inputs);
}

std::string ListOne(const TOptions& options, const std::string& input) {
  const std::unique_ptr<TEDFFile> file = OpenRecording(input, options.Strict);
  // The recording is described even when it is not valid, since the description holds the validity
  // verdict.
  return options.Json ? DescribeRecordingJson(*file, input) : DescribeRecordingText(*file, input);
}

int Run(const TOptions& options) {
  // Problems in the option texts themselves are usage errors, found before any input is opened.
  if (const std::optional<TConversionProblem> problem = FirstTextProblem(options))
    return UsageError(ConversionProblemText(*problem, FormatSettings::Invariant()));

  InstallInterruptHandler();
  // --spectrum replaces conversion and listing; its texts are built with no input name, since it
  // writes no files.
  if (options.Spectrum)
    return PrintSpectra({options.Inputs, ConversionTextsOf(options, {}),
                         options.SpectrumSegmentSeconds, options.Json, options.Strict});
  // The clash check runs only for several inputs that would be converted; nothing is written until
  // it passes.
  if (!options.List && options.Inputs.size() > 1) {
    if (const std::optional<TFileClash> clash = FirstClashOf(options))
      return UsageError(FileClashText(*clash));
    if (Interrupted()) return ExitInterrupted;
  }
  // Several inputs with more than one job go to the parallel path, which prints each input's
  // messages whole.
  if (!options.List && options.Jobs > 1 && options.Inputs.size() > 1)
    return ConvertAtOnce(options, static_cast<size_t>(options.Jobs));

  TExitStatus status = ExitOk;
  TMessages messages;
  // Several descriptions in JSON form one array.
  const bool jsonArray = options.List && options.Json && options.Inputs.size() > 1;
  bool described = false;
  if (jsonArray) std::cout << "[";
  for (const std::string& input : options.Inputs) {
    if (Interrupted()) return ExitInterrupted;
    if (options.List) {
      try {
        const std::string description = ListOne(options, input);
        if (jsonArray) std::cout << (described ? ",\n" : "\n");
        // A text description gets no newline added here; each description is flushed at once.
        std::cout << description << (options.Json ? "\n" : "") << std::flush;
        described = true;
      } catch (const std::exception& e) {
        Report(messages, input, e.what());
        KeepWorse(status, ExitFailed);
      }
    } else {
      const TExitStatus s =
          ConvertInput(options, input, messages, !options.Quiet && isatty(STDERR_FILENO));
      if (s == ExitInterrupted) return ExitInterrupted;
      KeepWorse(status, s);
    }
    // Interruption is checked after each input too, so a Ctrl-C during the last input still gives
    // ExitInterrupted.
    if (Interrupted()) return ExitInterrupted;
  }
  if (jsonArray) std::cout << "]" << std::endl;
  return status;
}

// An option with an optional value that only "--name=VALUE" gives: a bare "--name" takes no
// word after it and stands for the empty value.
CLI::Option* AddOptionalValue(CLI::App& app, const std::string& name,
                              const std::string& description) {
  // Because the option takes no word after it, count() tells whether it was given at all, and main
  // reads its value from the option itself.
  return app.add_option(name, description)->expected(0, 0);
}

// Where in the inputs the word right after a bare `option` went, if an input is what came
// next on the command line.
std::optional<std::size_t> InputAfter(const CLI::App& app, const CLI::Option* option) {
  // Each INPUT entry in the parse order counts one input word. For example, a parse order of
  // [normalize, INPUT, INPUT] returns 0, the first input word.
  const CLI::Option* inputs = app.get_option("INPUT");
  std::size_t count = 0;
  const CLI::Option* previous = nullptr;
  for (const CLI::Option* parsed : app.parse_order()) {
    if (parsed == inputs) {
      if (previous == option) return count;
      ++count;
    }
    previous = parsed;
  }
  return std::nullopt;
}

}  // namespace
}  // namespace korvane

int main(int argc, char** argv) {
  using namespace korvane;
  // The units register themselves; the window's diagnostic switch is not one of ours.
  RegisterAllUnits(1, argv);

  TOptions options;
  CLI::App app{"Converts signals of EDF/EDF+ and BDF/BDF+ recordings into 16-bit PCM WAV files.",
               "edf2wav"};
  // The version text is put together at compile time from the product macros.
  app.set_version_flag("--version",
                       "edf2wav (" KORVANE_PRODUCT_NAME " " KORVANE_PRODUCT_VERSION
                       ") " KORVANE_FILE_VERSION "\nCopyright \u00a9 " KORVANE_LEGAL_COPYRIGHT);
  app.get_formatter()->column_width(25);
  // Strips the validator's own description, so the help text shows only the option's description.
  const auto noDescription = [](CLI::Validator validator) { return validator.description(""); };

  // At least one input is required; CLI11 refuses a command line without one.
  app.add_option("INPUT", options.Inputs,
                 "EDF, EDF+, BDF or BDF+ recording(s) (*.edf, *.rec, *.bdf)")
      ->required()
      ->option_text("INPUT.edf...");
  app.add_option("-o,--output", options.Output,
                 "WAV file, written exactly as named (one input only; default: the input "
                 "with its extension replaced by .wav)")
      ->option_text("FILE");
  app.add_option("-c,--channel", options.Channel,
                 "signal of the first (or only) channel, counted from 1 (default 1)")
      ->option_text("N");
  app.add_option("-s,--stereo", options.Stereo, "signal of the second channel: a stereo file")
      ->option_text("N");
  app.add_option("--ref", options.Ref,
                 "derive the first (or only) channel: its signal less signal B, or less the "
                 "average of the calibrated signals of its rate and unit, in physical values "
                 "(65534 steps per 1000 units: +-500 uV fill the sound)")
      ->option_text("B|average");
  app.add_option("--ref2", options.Ref2, "with --stereo: the second channel's reference")
      ->option_text("B|average");
  app.add_option("-p,--preset", options.Preset, "eeg (default), emg, 44100, 22050 or 11025")
      ->option_text("NAME")
      ->check(noDescription(CLI::IsMember({"eeg", "emg", "44100", "22050", "11025"})));
  app.add_option("-a,--acceleration", options.Acceleration,
                 "a user-defined acceleration factor (\"User defined...\")")
      ->option_text("X");
  app.add_option("-k,--subsample", options.SubSample,
                 "the user-defined subsample factor (default 1; raised to keep the "
                 "replay frequency at or below 50000 Hz)")
      ->option_text("K");
  app.add_flag("--resample", options.Resample,
               "subsample without aliasing: with a subsample factor K above 1, a low-pass "
               "below the new half-rate and every K-th value (times K, at the sum's level) in "
               "place of the sum of K samples");
  app.add_option("--gaps", options.Gaps,
                 "an EDF+D or BDF+D recording's gaps: join (default) joins its records; "
                 "silence writes the time no record covers as silence, so that the sound "
                 "keeps the recording's clock (markers, labels and clips too)")
      ->option_text("MODE")
      ->check(noDescription(CLI::IsMember({"join", "silence"})));
  app.add_option("--start", options.Start,
                 "convert from this time on: seconds of recording (90, 90.5) or h:mm:ss "
                 "(0:01:30), counted from the first sample")
      ->option_text("T");
  app.add_option("--length", options.Length,
                 "convert this long a stretch (seconds or h:mm:ss; default: to the end)")
      ->option_text("D");
  app.add_option("--highpass", options.Highpass, "high-pass cutoff in Hz (default 0.01)")
      ->option_text("HZ");
  app.add_flag("--no-highpass", options.NoHighpass, "no filter");
  app.add_option("--lowpass", options.Lowpass,
                     "for listening: a Butterworth low-pass at HZ after the high-pass (default: none)")
          ->option_text("HZ");
  app.add_option("--bandpass", options.Bandpass,
                     "for listening: a Butterworth band-pass from LOW to HIGH Hz after the high-pass")
          ->option_text("LOW HIGH")
          ->expected(2);
  app.add_option("--notch", options.Notches,
                     "for listening: a notch at HZ (quality factor 30); repeat it for several")
          ->option_text("HZ")
          ->expected(1)
          ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_option("--order", options.Order,
                                      "the low-pass's or band-pass's order, 1 to 8 (default 4)")
                           ->option_text("N");
  app.add_flag("--zero-phase", options.ZeroPhase,
                   "run the filters for listening forward and backward, so that nothing moves "
                   "in time (reads the recording once and keeps the stretch in memory)");
  app.add_option("--gain", options.Gain,
                 "the level: the samples times a gain of DB decibels (-40 to 60), rounded "
                 "and held to 16 bits (default: as recorded)")
      ->option_text("DB");
  // --normalize has no bound variable; its value is read after parsing, at 1108.
  CLI::Option* normalize = AddOptionalValue(app, "--normalize",
                                            "the level: the loudest written sample at DBFS (-30 "
                                            "to 0, default -1); reads the recording twice")
                               ->option_text("[DBFS]");
  app.add_flag("-f,--force", options.Force, "overwrite an existing WAV file");
  app.add_flag("--markers", options.Markers,
               "mark the recording's annotations in the WAV file (cue points and labels after "
               "its samples; a moment in a gap of an EDF+D recording marks the first frame "
               "after it)");
  app.add_flag("--labels", options.Labels,
               "write the annotations as a label track NAME.labels.txt beside NAME.wav "
               "(start, end and text, in seconds of the WAV file)");
  CLI::Option* clips = AddOptionalValue(app, "--clips",
                                        "one WAV file per annotation, NAME_NNN_TEXT.wav; "
                                        "--clips=TEXT: only those holding TEXT (any "
                                        "letter case)")
                           ->option_text("[=TEXT]")
                           ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.add_flag("--each", options.Each,
               "one WAV file per signal (annotation signals aside), NAME_NN_LABEL.wav, each as "
               "its conversion alone with the same settings; reads the recording once for "
               "them all; -o names NAME, or a folder (one that is there, or ending in /) for "
               "them");
  app.add_option("--pad", options.Pad,
                 "with --clips: seconds added before and after each event "
                 "(default 0)")
      ->option_text("SECONDS");
  app.add_option("--clip-length", options.ClipLength,
                 "with --clips: seconds of an event without a duration (default 10)")
      ->option_text("SECONDS");
  app.add_flag("--strict", options.Strict,
               "strict EDF and BDF checks (default: lenient, as the window)");
  app.add_flag("-q,--quiet", options.Quiet, "no progress and no summary");
  app.add_flag("--list", options.List, "describe the recording instead of converting it");
  app.add_flag("--json", options.Json, "with --list or --spectrum: as JSON");
  app.add_flag("--spectrum", options.Spectrum,
               "print the power spectrum of the stretch instead of converting: one line per "
               "frequency, Hz<TAB>dB (physical unit squared per Hz), then peak<TAB>Hz<TAB>dB; "
               "with a band, of what it lets through");
  app.add_option("--window", options.SpectrumSegmentSeconds,
                 "with --spectrum: the length of each analysis window in seconds (default 2; "
                 "Hann taper, half overlap)")
      ->option_text("SECONDS");
  // hardware_concurrency may return 0, so the default is held to at least 1 job.
  const int32_t cores = std::max(1, static_cast<int32_t>(std::thread::hardware_concurrency()));
  options.Jobs = cores;
  app.add_option("-j,--jobs", options.Jobs,
                 "recordings converted at once (default: the number of cores, " +
                     std::to_string(cores) +
                     "); with fewer recordings than N, each reads ahead and filters on "
                     "threads of its own; 1: one after the other, on one thread")
      ->option_text("N")
      ->check(noDescription(CLI::Range(1, 1024)));

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // --help and --version arrive as parse errors with a success code; app.exit prints their text
    // and returns that code.
    if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) return app.exit(e);
    // Every other parse error is a usage error.
    return UsageError(e.what());
  }
  // A given --clips with no value holds the empty text, which ConvertClips reports as any
  // annotation.
  if (clips->count() > 0) options.Clips = clips->as<std::string>();
  if (normalize->count() > 0) {
    options.Normalize = normalize->as<std::string>();
    // When a bare --normalize was directly followed by an input word, that word's index is passed
    // to TakeNormalizeWord.
    if (options.Normalize->empty())
      if (const std::optional<std::size_t> word = InputAfter(app, normalize))
        TakeNormalizeWord(options, *word);
  }
  // Every long name of every option given is recorded with its "--" prefix, so OptionsProblem can
  // check which options were used together.
  for (const CLI::Option* option : app.get_options())
    if (option->count() > 0)
      for (const std::string& name : option->get_lnames()) options.Given.insert("--" + name);
  if (const std::optional<std::string> problem = OptionsProblem(options))
    return UsageError(*problem);
  return Run(options);
}
