// The command's power spectrum (--spectrum): the Welch spectrum of the chosen signals over the
// stretch a conversion would take, printed as text or JSON instead of writing a WAV file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ConversionTexts.h"
#include "PowerSpectrum.h"

namespace korvane {

// What --spectrum takes from the command line.
struct TSpectrumOptions {
  std::vector<std::string> Inputs;
  // The texts of a conversion with the same options: their signals and time window choose
  // the samples (the rest is not used).
  TConversionTexts Texts;
  double SegmentSeconds = kDefaultSpectrumSegmentSeconds;  // --window
  bool Json = false;
  bool Strict = false;
};

// The options that make no sense with --spectrum (it writes no WAV file and reads the
// recorded values unfiltered).
const std::vector<std::string>& SpectrumExcludedOptions();

// What is wrong with --window SECONDS, in the command's words; none when it is a positive
// number.
std::optional<std::string> SpectrumSegmentProblem(double seconds);

// Prints the spectra of every input to standard output, problems to standard error
// ("edf2wav: INPUT: ..."), and returns the exit status: 0, 1 (a recording that cannot be
// read), 2 (the options do not fit a recording: a signal outside it, a time window outside it,
// a segment longer than the stretch) or 130 (Ctrl-C).
//
// Text: per signal one line a frequency from 0 Hz up, "Hz<TAB>dB" (power in the physical
// unit squared per Hz; "-inf" for none), then "peak<TAB>Hz<TAB>dB". When more than one
// signal is printed (stereo, or several inputs), each signal's lines follow a heading
// "signal<TAB>N<TAB>LABEL<TAB>INPUT". JSON: one object an input (an array of them for several
// inputs) holding the same numbers.
int PrintSpectra(const TSpectrumOptions& options);

}  // namespace korvane
