// The two doors read the same settings alike: the texts the window's controls hold and the
// options edf2wav is given become the same request and the same problems.
#include "CommandOptions.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "FormatSettings.h"
#include "TestEdf.h"
#include "TestSettings.h"
#include "TestSupport.h"
#include "uEDFFile.h"

namespace korvane {
namespace {

using K = TConversionProblemKind;

// Reduces the problems to their kinds in order, so a case can list what it expects without the
// problems' texts.
std::vector<K> Kinds(const TConversionProblems& problems) {
  std::vector<K> kinds;
  for (const TConversionProblem& problem : problems) kinds.push_back(problem.Kind);
  return kinds;
}

// Signal 1 and 3 of 256 Hz, signal 2 of 32 Hz, one minute of 1 s records.
testing::TTestRecording ThreeSignals() {
  // One second per record, so the 60 records end at 60 s: the case that starts its window at "60"
  // expects WindowStartsAfterEnd. Signal 2's 32 Hz against signal 1's 256 Hz gives
  // StereoRatesDiffer.
  testing::TTestRecording rec;
  rec.Signals = {testing::TTestSignal{}, testing::TTestSignal{}, testing::TTestSignal{}};
  rec.Signals[0].SamplesPerRecord = 256;
  rec.Signals[1].SamplesPerRecord = 32;
  rec.Signals[2].SamplesPerRecord = 256;
  rec.Records = 60;
  return rec;
}

TEST(CommandTexts, TheWindowsTextsAndTheCommandsOptionsGiveOneRequest) {
  testing::TTempDir dir;
  const std::string edf = (dir / "rec.edf").string();
  testing::WriteTestRecording(edf, ThreeSignals());
  const std::unique_ptr<TEDFFile> file = testing::OpenEdf(edf);

  // One setting written twice, once as the window's control texts and once as edf2wav's options,
  // with the problem kinds both should give, in the order they are reported.
  struct Case {
    const char* name;
    // The window's controls (the cutoff box, when not given, holds the default).
    TConversionTexts window;
    // edf2wav's options, as the command line sets them.
    TOptions command;
    std::vector<K> problems;
  };
  // The test expects each pair to read alike. For example, "the defaults" gives the window an
  // acceleration of "200" where the command gives no option at all.
  const Case cases[] = {
      {"the defaults", {.Acceleration = "200"}, {}, {}},
      {"EMG default, stereo",
       {.Channel2 = "3", .Stereo = true, .Preset = TReplayPreset::EMGDefault, .Acceleration = "1"},
       {.Stereo = "3", .Preset = "emg"},
       {}},
      {"to 11025 Hz without the filter, signal 3",
       {.Channel1 = "3",
        .Preset = TReplayPreset::To11025,
        .Acceleration = "43.066",
        .FilterOn = false},
       {.Channel = "3", .Preset = "11025", .NoHighpass = true},
       {}},
      {"user defined with a cutoff",
       {.Preset = TReplayPreset::UserDefined,
        .Acceleration = "0.75",
        .SubSample = "3",
        .Cutoff = "1.5"},
       {.Acceleration = "0.75", .SubSample = "3", .Highpass = "1.5"},
       {}},
      {"no replay rate: an acceleration of 0",
       {.Preset = TReplayPreset::UserDefined, .Acceleration = "0"},
       {.Acceleration = "0"},
       {K::NoReplayRate}},
      {"no replay rate: a subsample factor of 0, said once",
       {.Preset = TReplayPreset::UserDefined, .Acceleration = "1", .SubSample = "0"},
       {.Acceleration = "1", .SubSample = "0"},
       {K::NoReplayRate}},
      {"a gain over a time window",
       {.Acceleration = "200",
        .LevelMode = TLevelMode::Gain,
        .LevelNumber = "6",
        .Start = "0:00:10",
        .Length = "5"},
       {.Start = "0:00:10", .Length = "5", .Gain = "6"},
       {}},
      {"normalised to the default peak",
       {.Acceleration = "200", .LevelMode = TLevelMode::Normalise, .LevelNumber = "-1"},
       {.Normalize = ""},
       {}},
      {"markers, a label track, and the clips' texts",
       {.Acceleration = "200",
        .Pad = "1.5",
        .ClipLength = "4",
        .Match = "blink",
        .Markers = true,
        .LabelTrack = true},
       {.Markers = true, .Labels = true, .Clips = "blink", .Pad = "1.5", .ClipLength = "4"},
       {}},
      {"stereo of two rates and a window after the end",
       {.Channel2 = "2", .Stereo = true, .Acceleration = "200", .Start = "60"},
       {.Stereo = "2", .Start = "60"},
       {K::StereoRatesDiffer, K::WindowStartsAfterEnd}},
  };
  // Every case runs under dot and comma format settings. Both readings are handed the same
  // settings, so anything that depends on the decimal separator hits the window and the command
  // alike.
  for (const bool comma : {false, true}) {
    const FormatSettings settings = comma ? testing::CommaSettings() : testing::DotSettings();
    const ScopedFormatSettings scoped(settings);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (comma ? " (comma)" : " (dot)"));
      TConversionTexts texts = c.window;
      // The default cutoff text depends on the settings, so it is filled in for each pass rather
      // than written into the cases.
      if (!texts.Cutoff) texts.Cutoff = DefaultCutoffText(settings);
      texts.WavFileName = (dir / "rec.edf").string();  // the name box: ".wav" replaces it
      TOptions options = c.command;
      // The command's only input is the recording the window reads, so both name the same file.
      options.Inputs = {edf};

      // Both readings use the one open recording. Only the way the settings were given differs.
      const TConversionReading window = ReadConversionTexts(file.get(), texts, settings);
      const TConversionReading command =
          ReadConversionTexts(file.get(), ConversionTextsOf(options, edf), settings);
      // Whole problems are compared, texts included, not just their kinds.
      EXPECT_EQ(Kinds(window.Plan.Problems), c.problems);
      EXPECT_EQ(window.Plan.Problems, command.Plan.Problems);
      EXPECT_EQ(window.Clips, command.Clips);
      // The window names the WAV file by its box, edf2wav exactly: the same file.
      EXPECT_EQ(window.Plan.WavFileName, (dir / "rec.wav").string());
      EXPECT_EQ(command.Plan.WavFileName, window.Plan.WavFileName);
      // The plans' WAV names were already checked equal above. Copying the command's name fields
      // into the window's request leaves only the conversion settings to compare.
      TConversionRequest windowRequest = window.Request;
      windowRequest.WavFileName = command.Request.WavFileName;
      windowRequest.WavFileNameAsGiven = true;
      EXPECT_EQ(windowRequest, command.Request);
    }
  }
}

// What edf2wav checks before it opens a recording, and --normalize's word that is an input.
TEST(CommandTexts, TextProblemsBeforeAnyRecordingAndNormalizesWord) {
  const ScopedFormatSettings scoped(testing::DotSettings());
  TOptions options;
  options.Inputs = {"rec.edf"};
  // With nothing but an input, no text is checked and no problem is found.
  EXPECT_EQ(FirstTextProblem(options), std::nullopt);
  options.Length = "1e3";
  options.Pad = "-1";
  // Two texts are bad here, but only the first problem is returned, and its kind is NotATime.
  ASSERT_TRUE(FirstTextProblem(options));
  EXPECT_EQ(FirstTextProblem(options)->Kind, K::NotATime);
  // The options are reset so that the normalise peak is the only bad text. "0.5" is a number but
  // outside the range a peak may take.
  options = {};
  options.Normalize = "0.5";
  ASSERT_TRUE(FirstTextProblem(options));
  EXPECT_EQ(FirstTextProblem(options)->Kind, K::PeakOutOfRange);

  // The word after a bare --normalize: the peak when it is a number or signed and an input
  // remains.
  const struct {
    // Each word and whether it must stay an input. The table expects "-x" and the empty word to
    // become the peak too, because they are signed or are not an input; "night.edf" stays an
    // input.
    const char* word;
    bool input;
  } words[] = {{"-3", false}, {"0.5", false},      {"+1", false},
               {"", false},   {"night.edf", true}, {"-x", false}};
  for (const auto& w : words) {
    SCOPED_TRACE(w.word);
    TOptions o;
    o.Inputs = {"a.edf", w.word, "b.edf"};
    o.Normalize = "";
    // Index 1 is where the word sits in Inputs. A word that is taken leaves Inputs and becomes
    // Normalize; a word that is kept leaves Normalize empty.
    TakeNormalizeWord(o, 1);
    const std::vector<std::string> inputs = w.input
                                                ? std::vector<std::string>{"a.edf", w.word, "b.edf"}
                                                : std::vector<std::string>{"a.edf", "b.edf"};
    EXPECT_EQ(o.Inputs, inputs);
    EXPECT_EQ(*o.Normalize, w.input ? "" : w.word);
  }
  TOptions alone;
  alone.Inputs = {"-6"};
  alone.Normalize = "";
  // With a single input, even a signed number such as "-6" stays an input, since taking it would
  // leave nothing to convert.
  TakeNormalizeWord(alone, 0);  // the only input stays one
  EXPECT_EQ(alone.Inputs, std::vector<std::string>{"-6"});
  // The hint is appended to a problem's message. A kind with no matching option gives an empty
  // hint.
  EXPECT_EQ(OptionHint(K::StereoRatesDiffer), ": choose another with -s");
  EXPECT_EQ(OptionHint(K::NotATime), "");
}

// Which options go together, in the order the command checks them: the first rule broken is
// the one reported.
TEST(CommandTexts, OptionsThatDoNotGoTogether) {
  // Given holds the flags named on the command line, and the change sets the values that some
  // rules read. The two are set separately, so a case can name a flag without a value or a value
  // without its flag.
  const auto with = [](std::set<std::string> given, auto&& change) {
    TOptions options;
    options.Inputs = {"a.edf"};
    options.Given = std::move(given);
    change(options);
    return OptionsProblem(options);
  };
  const auto none = [](TOptions&) {};
  EXPECT_EQ(with({}, none), std::nullopt);
  EXPECT_EQ(with({"--preset", "--acceleration"}, none),
            "--preset and --acceleration exclude each other");
  EXPECT_EQ(with({"--subsample"}, none), "--subsample needs --acceleration");
  EXPECT_EQ(with({"--subsample", "--acceleration"}, none), std::nullopt);
  EXPECT_EQ(with({"--window"}, none), "--window needs --spectrum");
  // --window is satisfied by --spectrum here, so the next rule in order, --labels with --spectrum,
  // is the one reported.
  EXPECT_EQ(with({"--spectrum", "--window", "--labels"}, [](TOptions& o) { o.Spectrum = true; }),
            "--spectrum and --labels exclude each other");
  // Only --spectrum is given, yet a segment length of 0 is reported as a bad --window. The rule
  // reads the value, not whether --window was named.
  EXPECT_EQ(with({"--spectrum"},
                 [](TOptions& o) {
                   o.Spectrum = true;
                   o.SpectrumSegmentSeconds = 0;
                 }),
            "--window must be a positive number of seconds");
  EXPECT_EQ(with({"--json"}, [](TOptions& o) { o.Json = true; }),
            "--json needs --list or --spectrum");
  EXPECT_EQ(with({"--pad"}, [](TOptions& o) { o.Pad = "1"; }),
            "--pad and --clip-length need --clips");
  // An empty clips text still counts as --clips, so it conflicts with --length.
  EXPECT_EQ(with({"--clips", "--length"},
                 [](TOptions& o) {
                   o.Clips = "";
                   o.Length = "1";
                 }),
            "--clips and --start or --length exclude each other");
  // Both level options, and --output for two inputs: the level is reported first.
  EXPECT_EQ(with({"--gain", "--normalize", "--output"},
                 [](TOptions& o) {
                   o.Gain = "6";
                   o.Normalize = "";
                   o.Output = "x.wav";
                   o.Inputs.push_back("b.edf");
                 }),
            "--gain and --normalize exclude each other");
  // With --output and two inputs alone, that is the rule reported, once the level options no
  // longer conflict.
  EXPECT_EQ(with({"--output"},
                 [](TOptions& o) {
                   o.Output = "x.wav";
                   o.Inputs.push_back("b.edf");
                 }),
            "--output needs exactly one input");
}

}  // namespace
}  // namespace korvane
