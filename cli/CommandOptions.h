// The edf2wav command's options as it received them, the texts of a conversion they make, and
// the words of its reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ConversionTexts.h"
#include "SpectrumSegment.h"

namespace korvane {

class TEDFFile;

// The command line. What shapes a conversion is kept as the person typed it: the texts are
// read once, with the window's, by ReadConversionTexts.
struct TOptions {
  std::vector<std::string> Inputs = {};
  std::string Output = {};
  std::string Channel = "1";
  std::optional<std::string> Stereo = {};
  // --ref and --ref2: the first (or only) and the second channel's reference, a signal or
  // "average"; none by default.
  std::optional<std::string> Ref = {};
  std::optional<std::string> Ref2 = {};
  std::string Preset = "eeg";
  std::optional<std::string> Acceleration = {};
  std::optional<std::string> SubSample = {};
  bool Resample = false;  // --resample: a low-pass and decimation by k in place of the sum
  std::string Gaps = "join";  // --gaps: an EDF+D recording's gaps, "join" or "silence"
  std::optional<std::string> Highpass = {};
  bool NoHighpass = false;
  bool Force = false;
  bool Strict = false;
  bool Quiet = false;
  bool List = false;
  bool Json = false;
  std::optional<std::string> Start = {};      // the time window's start, seconds or h:mm:ss
  std::optional<std::string> Length = {};     // its length
  std::optional<std::string> Gain = {};       // --gain DB
  std::optional<std::string> Normalize = {};  // --normalize [DBFS]: the peak, empty for the default
  int32_t Jobs = 0;  // recordings converted at once; 0 until the command line is read
  // The annotations: markers in the WAV file, a label track beside it, one WAV file per event.
  bool Markers = false;
  bool Labels = false;
  std::optional<std::string> Clips = {};  // the text the annotations hold; empty for all of them
  std::optional<std::string> Pad = {};
  std::optional<std::string> ClipLength = {};
  // --each: one WAV file per signal, NAME_NN_LABEL.wav; -o names NAME, or the folder they go in.
  bool Each = false;
  // The filters for listening: --lowpass HZ or --bandpass LOW HIGH, --notch HZ (repeatable),
  // --order N, --zero-phase.
  std::optional<std::string> Lowpass = {};
  std::vector<std::string> Bandpass = {};  // LOW HIGH
  std::vector<std::string> Notches = {};
  std::optional<std::string> Order = {};
  bool ZeroPhase = false;
  // --spectrum: the power spectrum of the stretch instead of a WAV file.
  bool Spectrum = false;
  double SpectrumSegmentSeconds = kDefaultSpectrumSegmentSeconds;
  std::set<std::string> Given = {};  // the long names ("--preset") of the options given
};

// What is wrong with the options whatever the recording, in the command's words: options that
// exclude each other, one that needs another, more than one input with --output, a --window
// that is no length; none when they fit together.
std::optional<std::string> OptionsProblem(const TOptions& options);

// The texts of the conversion of `input` the options ask for: -p as its preset, or -a and -k
// as "User defined..."; the WAV file -o names, or the input with its extension replaced by
// .wav, written exactly as named.
TConversionTexts ConversionTextsOf(const TOptions& options, const std::string& input);

// The stem of the files --each writes for `input`: the input without its extension; with -o,
// the name it gives (without a ".wav" it ends in), or, when -o names a folder (one that is
// there, or a name ending in '/'), that folder and the input's name without its extension.
std::string EachSignalStem(const TOptions& options, const std::string& input);

// What a usage error adds to a problem's words: the options that mend it (": choose another
// with -s"); empty when none does.
std::string OptionHint(TConversionProblemKind kind);

// The first problem of what the options say whatever the recording (TextProblems); none when
// they read.
std::optional<TConversionProblem> FirstTextProblem(const TOptions& options);

// A line the command reports about `name` (an input, or a file it would write):
// "edf2wav: NAME: MESSAGE".
std::string ReportLine(const std::string& name, const std::string& message);

// The warning before signal `signal` (1-based) of `file` is converted or described: it is an
// annotation signal.
std::string AnnotationSignalWarning(const TEDFFile& file, int32_t signal);

// Given bare, --normalize takes the word after it, the input at `index`, as the peak when that
// word is a number or signed and another input remains; otherwise the word stays an input and
// the default peak stands. A value given as --normalize=DBFS is always the peak.
void TakeNormalizeWord(TOptions& options, std::size_t index);

}  // namespace korvane
