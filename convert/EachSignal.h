// Every signal of a recording as its own WAV file: the files' names, each signal's request, and
// the run that converts them all reading the recording once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Conversion.h"
#include "ConversionTexts.h"
#include "RunFiles.h"

namespace korvane {

class TEDFFile;

// The file name of signal `number` (1-based) of `stem` (a WAV name without ".wav"):
// STEM_NN_LABEL.wav, NN zero-padded to as many digits as `highest` (the highest number
// written) needs, the label made safe as a clip's text is ("signal" when nothing is left).
std::string EachSignalFileName(const std::string& stem, int32_t number, int32_t highest,
                               std::string_view label);

// The 1-based signals a conversion of every signal writes: all but the annotation signals.
std::vector<int32_t> EachSignalNumbers(const TEDFFile& file);

// One signal's run among every signal's.
struct TSignalRun {
  int32_t Signal = 0;          // 1-based
  TConversionReading Reading;  // its request, plan and problems
};

// The runs of EachSignalNumbers(file): `texts` read for each signal in turn as for that signal
// alone (its channel 1, mono; the replay rate of a preset follows its sampling frequency),
// into its EachSignalFileName of `stem`, written as named.
std::vector<TSignalRun> EachSignalRuns(const TEDFFile& file, const TConversionTexts& texts,
                                       const std::string& stem,
                                       const FormatSettings& settings = DefaultFormatSettings());

// The first run whose plan has a problem; none when every run is ready.
const TSignalRun* FirstRunWithProblem(std::span<const TSignalRun> runs);

// The files the runs write, in order: each run's RunFiles.
TRunFiles EachSignalRunFiles(const std::string& recordingFileName,
                             std::span<const TSignalRun> runs);

// What became of one signal's run.
struct TSignalOutcome {
  std::optional<TConversionResult> Result;  // none: never started (cancelled before it)
  std::string Error;                        // the error that ended it (Result NotValid)
  TConversionPlan Plan;                     // once it started
  std::vector<int64_t> Clipped;             // the clipped samples of its channel
  int64_t LeftOut = 0;                      // annotations its markers or label track left out
};

// How many runs at most go on at once, each on a thread of its own: the recording is read once
// for each such group of signals.
inline constexpr std::size_t kMaxSignalRunsAtOnce = 64;

// Converts the runs (of one recording, `fileName`, opened as `strict` says) each into its WAV
// file, byte for byte as the run of that signal alone writes it. The recording's records are
// read once for them all (a normalised run reads them twice, as alone), and every run takes
// each record from there; at most `jobs` runs work at once (groups of kMaxSignalRunsAtOnce
// signals one after the other, and zero-phase runs, which keep their whole stretch, `jobs` at
// a time). `observer` hears of it all on the calling thread: Started with the first run's
// plan, then every few milliseconds ProcessMessages, Cancelled and Progress (of all the runs
// together), and at the end Finished: Complete when every run completed, Cancelled when it was
// cancelled, else NotValid. Cancelled, every run going on ends as a cancelled run ends (a valid
// WAV file of what it wrote, none in a normalised run's first pass) and no other starts; the
// files already complete stay. A run that fails stops none of the others.
std::vector<TSignalOutcome> RunEachSignal(const std::string& fileName, bool strict,
                                          std::span<const TSignalRun> runs, std::size_t jobs,
                                          IConversionObserver& observer);

}  // namespace korvane
