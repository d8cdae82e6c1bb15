// Tests of the rule book: the problems a plan finds in a request, their one wording, the texts
// the doors read, and the run that refuses what the plan finds.
#include "ConversionRequest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Conversion.h"
#include "Exceptions.h"
#include "FormatSettings.h"
#include "Recording.h"
#include "TestEdf.h"
#include "TestSettings.h"
#include "TestSupport.h"
#include "uEDFFile.h"

namespace korvane {
namespace {

using K = TConversionProblemKind;
using testing::TTempDir;
using testing::TTestRecording;
using testing::TTestSignal;
using testing::WriteTestRecording;

// Two signals of 4 and 3 samples per 1 s record ("EEG" and "Resp"), three records.
TTestRecording TwoSignalsOfFourAndThreeSamples() {
  // Signal 1 keeps the TTestSignal defaults, which the comment above gives as "EEG" at 4 samples
  // per 1 s record; only signal 2 is changed here.
  TTestRecording rec;
  rec.Signals = {TTestSignal{}, TTestSignal{}};
  rec.Signals[1].Label = "Resp";
  // With 3 samples against 4, the two signals differ in rate. Any case that turns on Stereo
  // without pointing both channels at one signal therefore gets StereoRatesDiffer.
  rec.Signals[1].SamplesPerRecord = 3;
  return rec;
}

// A request that converts that recording: signal 1, 44100 Hz, k = 1, no filter.
TConversionRequest Converting(const std::filesystem::path& wav) {
  TConversionRequest request;
  request.WavFileName = wav.string();
  request.ReplayRate = 44100;
  // Channel 2 is set although the request is mono. A case that only turns on Stereo then names a
  // channel inside 1..2, so the rate difference is its only problem.
  request.Channel2 = 2;
  request.FilterOn = false;
  return request;
}

// A request and the problems its plan finds, with their words; the run raises the first as
// `raised` says (its words unless given).
struct ProblemCase {
  const char* name;
  // Edits the request made by Converting so that it raises exactly the case's problems.
  std::function<void(TConversionRequest&)> change;
  // The kinds in the order the plan must list them. An empty text skips the check of that
  // problem's words, so only its kind is compared.
  std::vector<std::pair<K, std::string>> problems;
  // When set, this is the message the run must throw instead of the first problem's words. nullptr
  // means those words.
  const char* raised = nullptr;
};

// Takes the recording's path so the WavIsRecording case can point the WAV file at it and build the
// expected words from it.
std::vector<ProblemCase> ProblemTable(const std::filesystem::path& edf) {
  // Signal 1 runs at 4 Hz, so the cutoff bound is half of that, 2 Hz. Every cutoff case on signal
  // 1 shares this tail.
  const std::string fs2 =
      "signal 1 \"EEG\" (4 Hz): it must be from 0 to half the sampling "
      "frequency (2 Hz)";
  return {
      {"nothing wrong", [](TConversionRequest&) {}, {}},
      {"cutoff above fs / 2",
       [](TConversionRequest& r) {
         r.FilterOn = true;
         // Just above fs / 2 = 2 Hz. The plan words it as a problem, but the run raises the
         // filter's own message, given as `raised`.
         r.Cutoff = 2.01;
       },
       {{K::CutoffOutOfRange, "The high-pass cutoff 2.01 Hz does not fit the " + fs2}},
       "THPFilter: Filter setting 3 out of range"},
      {"negative cutoff",
       [](TConversionRequest& r) {
         r.FilterOn = true;
         r.Cutoff = -1;
       },
       {{K::CutoffOutOfRange, "The high-pass cutoff -1 Hz does not fit the " + fs2}},
       "THPFilter: Filter setting 3 out of range"},
      {"cutoff of fs / 2 and 0 pass",
       [](TConversionRequest& r) {
         r.FilterOn = true;
         // Exactly fs / 2 passes, so the upper bound is inclusive.
         r.Cutoff = 2;
         r.Stereo = true;
         // Both channels name signal 1, so the stereo pair has one rate and gives no
         // StereoRatesDiffer.
         r.Channel2 = 1;
       },
       {}},
      {"replay below 1 Hz",
       [](TConversionRequest& r) { r.ReplayRate = 0.5; },
       {{K::ReplayRateOutOfRange,
         "The signal 1 \"EEG\" (4 Hz) replays at 0.5 Hz; a WAV file needs at least 1 Hz"}}},
      {"replay beyond the WAV header",
       [](TConversionRequest& r) { r.ReplayRate = 3e9; },
       {{K::ReplayRateOutOfRange,
         "The signal 1 \"EEG\" (4 Hz) replays at 3000000000 Hz; a WAV "
         "file holds at most 2147483647 Hz"}}},
      {"subsample 0",
       [](TConversionRequest& r) { r.SubSample = 0; },
       {{K::SubSampleOutOfRange, "The subsample factor 0 is not a whole number of at least 1"}}},
      {"channel 3 of 2",
       [](TConversionRequest& r) { r.Channel1 = 3; },
       {{K::ChannelOutOfRange, "Channel 3 is outside the signals 1..2"}}},
      {"stereo channel 0 (mono does not look at it)",
       [](TConversionRequest& r) {
         r.Stereo = true;
         // In mono, Converting's Channel2 is never looked at. Once Stereo is on, 0 falls outside
         // 1..2.
         r.Channel2 = 0;
       },
       {{K::ChannelOutOfRange, "Channel 0 is outside the signals 1..2"}}},
      {"stereo of 4 and 3 samples",
       [](TConversionRequest& r) { r.Stereo = true; },
       {{K::StereoRatesDiffer,
         "The signal 1 \"EEG\" (4 Hz) and signal 2 \"Resp\" (3 Hz) differ in sampling "
         "frequency; a stereo file needs two signals of the same rate"}}},
      {"every problem at once, in order",
       [](TConversionRequest& r) {
         // Stereo of 4 Hz and 3 Hz, replay 0 Hz, subsample -2 and cutoff 9 Hz (above 2 Hz)
         // together. The kinds must come out in this order, and the run raises the stereo problem
         // first.
         r.Stereo = true;
         r.ReplayRate = 0;
         r.SubSample = -2;
         r.FilterOn = true;
         r.Cutoff = 9;
       },
       {{K::StereoRatesDiffer, ""},
        {K::ReplayRateOutOfRange, ""},
        {K::SubSampleOutOfRange, ""},
        {K::CutoffOutOfRange, ""}},
       "The signal 1 \"EEG\" (4 Hz) and signal 2 \"Resp\" (3 Hz) differ in sampling "
       "frequency; a stereo file needs two signals of the same rate"},
      {"window starts at the end",
       [](TConversionRequest& r) { r.Window.Start = 3; },
       {{K::WindowStartsAfterEnd,
         "The time window starts at 3 s, not before the end of the recording (3 s)"}}},
      {"window before the start",
       [](TConversionRequest& r) { r.Window.Start = -0.5; },
       {{K::WindowStartsBefore,
         "The time window cannot start before the recording (start -0.5 s)"}}},
      {"window of no sample",
       [](TConversionRequest& r) { r.Window.Length = 0.1; },
       {{K::WindowHoldsNoSample, "The time window's length (0.1 s) holds no sample"}}},
      {"window ends after the recording",
       [](TConversionRequest& r) {
         // Start 1.5 s plus length 2 s ends at 3.5 s, past the 3 s that three 1 s records make.
         r.Window = {1.5, 2};
       },
       {{K::WindowEndsAfterEnd,
         "The time window from 1.5 s for 2 s ends after the recording (3 s)"}}},
      {"window of too few samples for k",
       [](TConversionRequest& r) {
         // 0.5 s at 4 Hz holds 2 samples. At subsample factor 3 those 2 samples fill no whole
         // frame of 3.
         r.Window = {2, 0.5};
         r.SubSample = 3;
       },
       {{K::WindowMakesNoFrame,
         "The time window's 2 samples make no output frame at subsample factor 3"}}},
      {"the WAV file is the recording",
       [edf](TConversionRequest& r) {
         r.WavFileName = edf.string();
         // The name is marked as given and points at the recording itself, which the plan reports
         // as WavIsRecording.
         r.WavFileNameAsGiven = true;
       },
       {{K::WavIsRecording,
         "The WAV file \"" + edf.string() + "\" would replace the recording being converted"}}},
  };
}

class ConversionRequestTest : public ::testing::Test {
protected:
  // Invariant settings make every number print with a dot, as in "2.01" and "0.5" in the table's
  // words.
  ConversionRequestTest() : m_Settings(FormatSettings::Invariant()) {}

  std::filesystem::path Edf() const { return m_Dir.Path() / "rec.edf"; }
  std::filesystem::path Wav() const { return m_Dir.Path() / "rec.wav"; }

  // Constructed before m_Dir from the invariant settings given in the constructor.
  ScopedFormatSettings m_Settings;
  TTempDir m_Dir;
};

// The plan finds every problem as a value, words each once, and changes nothing.
TEST_F(ConversionRequestTest, PlanFindsEveryProblemOfARequest) {
  WriteTestRecording(Edf(), TwoSignalsOfFourAndThreeSamples());
  const std::unique_ptr<TEDFFile> file = OpenRecording(Edf().string(), false);
  file->Signals(1).SetSelected(false);
  for (const ProblemCase& c : ProblemTable(Edf())) {
    SCOPED_TRACE(c.name);
    TConversionRequest request = Converting(Wav());
    c.change(request);
    const TConversionPlan plan = PlanConversion(*file, request);
    // ASSERT rather than EXPECT: the loop below indexes both lists by the same i, so the counts
    // must agree first.
    ASSERT_EQ(plan.Problems.size(), c.problems.size());
    for (size_t i = 0; i < c.problems.size(); ++i) {
      EXPECT_EQ(plan.Problems[i].Kind, c.problems[i].first) << i;
      if (!c.problems[i].second.empty()) {
        EXPECT_EQ(ConversionProblemText(plan.Problems[i]), c.problems[i].second);
      }
    }
    EXPECT_TRUE(file->Signals(0).Selected());
    EXPECT_FALSE(file->Signals(1).Selected());
  }
  // Planning alone creates no WAV file, across every case.
  EXPECT_FALSE(std::filesystem::exists(Wav()));
}

// The run refuses what the plan finds, before it tells the observer or makes the file.
TEST_F(ConversionRequestTest, RunRaisesTheFirstProblemAndLeavesNoFile) {
  WriteTestRecording(Edf(), TwoSignalsOfFourAndThreeSamples());
  for (const ProblemCase& c : ProblemTable(Edf())) {
    // A request with no problem would run to the end and make the file, which this test must not
    // do.
    if (c.problems.empty()) continue;
    SCOPED_TRACE(c.name);
    // Reopened for each case, so nothing a failed run leaves in the file object reaches the next
    // case.
    const std::unique_ptr<TEDFFile> file = OpenRecording(Edf().string(), false);
    TConversionRequest request = Converting(Wav());
    c.change(request);
    bool told = false;
    // Started sets the flag. It must stay false, which shows the refusal comes before the observer
    // hears of any plan.
    struct : IConversionObserver {
      bool* Told = nullptr;
      void Started(const TConversionPlan&) override { *Told = true; }
    } observer;
    observer.Told = &told;
    // The cases with empty words ("every problem at once") rely on `raised` to give the message.
    const std::string expected = c.raised ? c.raised : c.problems.front().second;
    EXPECT_EQ(testing::ErrorMessageOf<Exception>([&] { RunConversion(*file, request, observer); }),
              expected);
    EXPECT_FALSE(told);
    EXPECT_FALSE(std::filesystem::exists(Wav()));
  }
  // A recording that is not open: the engine's own error.
  TEDFFile closed;
  TConversionRequest request = Converting(Wav());
  const TConversionPlan plan = PlanConversion(closed, request);
  ASSERT_EQ(plan.Problems.size(), 1u);
  EXPECT_EQ(plan.Problems[0].Kind, K::NoRecording);
  IConversionObserver quiet;
  EXPECT_EQ(testing::ErrorMessageOf<Exception>([&] { RunConversion(closed, request, quiet); }),
            "Invalid or incomplete file header");
}

// Typed times: each failure one problem.
TEST_F(ConversionRequestTest, TimeTextsAreReadIntoAWindowOrProblems) {
  const struct {
    const char* name;
    bool comma;
    const char* start;
    const char* length;
    TTimeWindow window;
    // The words of the one expected NotATime problem, or nullptr for no problem.
    const char* words;  // of the one problem, or none
  } cases[] = {
      {"both empty: all of it", false, "", " ", {}, nullptr},
      {"seconds and h:mm:ss", false, "90.5", "0:01:30", {90.5, 90}, nullptr},
      {"a comma in a comma locale", true, "2,5", "", {2.5, std::nullopt}, nullptr},
      {"start not a time",
       false,
       "1:75",
       "",
       {},
       "The time window's start \"1:75\" is not a time: seconds (90 or 90.5) or h:mm:ss "
       "(0:01:30)"},
      {"length not a time, comma locale",
       true,
       "1",
       "1e3",
       {1, std::nullopt},
       "The time window's length \"1e3\" is not a time: seconds (90 or 90,5) or h:mm:ss "
       "(0:01:30)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FormatSettings settings =
        c.comma ? testing::CommaSettings() : FormatSettings::Invariant();
    TConversionProblems problems;
    // A text that fails leaves its part of the window empty. The "1e3" case keeps start 1 and a
    // nullopt length, while the readable parts still come through.
    EXPECT_EQ(ReadTimeWindowTexts(c.start, c.length, problems, settings), c.window);
    // Each unreadable text yields at most one problem; the both-empty case, with a length of only
    // a space, yields none.
    ASSERT_EQ(problems.size(), c.words ? 1u : 0u);
    if (c.words) {
      EXPECT_EQ(problems[0].Kind, K::NotATime);
      // The words follow the settings passed in: the comma cases show "90,5" as the example
      // seconds.
      EXPECT_EQ(ConversionProblemText(problems[0], settings), c.words);
    }
  }

  // The default cutoff text uses the settings' decimal sign: "0,01" under a comma locale, "0.01"
  // with no settings given.
  EXPECT_EQ(DefaultCutoffText(testing::CommaSettings()), "0,01");
  EXPECT_EQ(DefaultCutoffText(), "0.01");
  EXPECT_EQ(ConversionProblemText(TConversionProblem::CutoffNotANumber("x")),
            "The high-pass cutoff \"x\" is not a number");
}

// Each kind's maker keeps its facts where its words look for them (numbers in a comma
// locale); every kind has a maker, and a problem of its kind alone still has words.
TEST(ConversionProblem, EachKindWordedFromItsFacts) {
  using P = TConversionProblem;
  // The unnamed signal has an empty label, so its words drop the quoted name. Its rate of 2.5
  // shows the comma as "2,5".
  const TSignalFacts eeg{.Number = 1, .Label = "EEG", .Rate = 4};
  const TSignalFacts unnamed{.Number = 2, .Label = "", .Rate = 2.5};
  const struct {
    TConversionProblem problem;
    K kind;
    std::string words;
  } cases[] = {
      {P::NoRecording(), K::NoRecording, "No valid EDF or BDF recording is open"},
      {P::ChannelNotANumber(2, "b"), K::ChannelNotANumber,
       "The channel \"b\" is not a whole number"},
      {P::ChannelOutOfRange(3, 2), K::ChannelOutOfRange, "Channel 3 is outside the signals 1..2"},
      {P::StereoRatesDiffer(eeg, unnamed), K::StereoRatesDiffer,
       "The signal 1 \"EEG\" (4 Hz) and signal 2 (2,5 Hz) differ in sampling frequency; a stereo "
       "file needs two signals of the same rate"},
      {P::ReferenceNotASignal(2, "T5"), K::ReferenceNotASignal,
       "The reference \"T5\" of channel 2 is neither a signal number nor \"average\""},
      {P::ReferenceOutOfRange(0, 2), K::ReferenceOutOfRange,
       "The reference 0 is outside the signals 1..2"},
      {P::ReferenceRateDiffers({eeg, unnamed, "uV", "uV"}), K::ReferenceRateDiffers,
       "The signal 1 \"EEG\" (4 Hz) and its reference, signal 2 (2,5 Hz), differ in sampling "
       "frequency; a derived channel needs a reference of the same rate"},
      {P::ReferenceUnitDiffers({eeg, unnamed, "uV", "mV"}), K::ReferenceUnitDiffers,
       "The signal 1 \"EEG\" (4 Hz) is in \"uV\" and its reference, signal 2 (2,5 Hz), in "
       "\"mV\"; a derived channel needs a reference of the same physical dimension"},
      {P::ReferenceUncalibrated(unnamed), K::ReferenceUncalibrated,
       "The signal 2 (2,5 Hz) has no calibration (its physical and digital limits); a derived "
       "channel takes physical values"},
      {P::NoReplayRate("0,5x", "1,5"), K::NoReplayRate,
       "The acceleration \"0,5x\" and the subsample factor \"1,5\" give no replay frequency: both "
       "must be positive numbers, the subsample factor a whole one"},
      {P::ReplayRateOutOfRange(unnamed, 0.5, 9), K::ReplayRateOutOfRange,
       "The signal 2 (2,5 Hz) replays at 0,5 Hz; a WAV file needs at least 1 Hz"},
      {P::ReplayRateOutOfRange(eeg, 10.5, 9), K::ReplayRateOutOfRange,
       "The signal 1 \"EEG\" (4 Hz) replays at 10,5 Hz; a WAV file holds at most 9 Hz"},
      {P::SubSampleOutOfRange(-2), K::SubSampleOutOfRange,
       "The subsample factor -2 is not a whole number of at least 1"},
      {P::CutoffNotANumber("a"), K::CutoffNotANumber, "The high-pass cutoff \"a\" is not a number"},
      {P::CutoffUnreadable("1e5"), K::CutoffUnreadable,
       "The high-pass cutoff \"1e5\" cannot be read (Invalid Float Format)"},
      {P::CutoffOutOfRange(unnamed, 1.5, 1.25), K::CutoffOutOfRange,
       "The high-pass cutoff 1,5 Hz does not fit the signal 2 (2,5 Hz): it must be from 0 to half "
       "the sampling frequency (1,25 Hz)"},
      {P::NotATime(TWindowEnd::Start, "1:75"), K::NotATime,
       "The time window's start \"1:75\" is not a time: seconds (90 or 90,5) or h:mm:ss "
       "(0:01:30)"},
      {P::NotATime(TWindowEnd::Length, "x"), K::NotATime,
       "The time window's length \"x\" is not a time: seconds (90 or 90,5) or h:mm:ss (0:01:30)"},
      {P::WindowStartsBefore({.Start = -0.5, .Length = std::nullopt, .RecordingEnd = 3}),
       K::WindowStartsBefore, "The time window cannot start before the recording (start -0,5 s)"},
      {P::WindowStartsAfterEnd({.Start = 3.5, .Length = 1, .RecordingEnd = 3.25}),
       K::WindowStartsAfterEnd,
       "The time window starts at 3,5 s, not before the end of the recording (3,25 s)"},
      {P::WindowHoldsNoSample({.Start = 1, .Length = 0.1, .RecordingEnd = 3}),
       K::WindowHoldsNoSample, "The time window's length (0,1 s) holds no sample"},
      {P::WindowEndsAfterEnd({.Start = 1.5, .Length = 2.25, .RecordingEnd = 3}),
       K::WindowEndsAfterEnd,
       "The time window from 1,5 s for 2,25 s ends after the recording (3 s)"},
      {P::WindowMakesNoFrame(2, 3), K::WindowMakesNoFrame,
       "The time window's 2 samples make no output frame at subsample factor 3"},
      {P::TooLongForWav(70000, 40000), K::TooLongForWav,
       "Recording too long for a WAV file: 70000 data records of 40000 samples"},
      {P::TooLongForWav(12, 256, 3000000000), K::TooLongForWav,
       "Recording too long for a WAV file: 12 data records of 256 samples and 3000000000 samples "
       "of silence in its gaps"},
      {P::SilenceWithResample(), K::SilenceWithResample,
       "The gaps cannot be written as silence when subsampling without aliasing"},
      {P::BandNotANumber("30Hz"), K::BandNotANumber,
       "The band's frequency \"30Hz\" is not a number"},
      {P::OrderOutOfRange(9), K::OrderOutOfRange,
       "The filter order 9 is not a whole number from 1 to 8"},
      {P::OrderOutOfRange("2,5"), K::OrderOutOfRange,
       "The filter order \"2,5\" is not a whole number from 1 to 8"},
      {P::BandOutOfRange(eeg, 2.5, 2), K::BandOutOfRange,
       "The band's frequency 2,5 Hz does not fit the signal 1 \"EEG\" (4 Hz): it must lie above 0 "
       "and below half the sampling frequency (2 Hz)"},
      {P::BandEdgesReversed(12.5, 8), K::BandEdgesReversed,
       "The band's low edge 12,5 Hz must lie below its high edge 8 Hz"},
      {P::LevelNotANumber("-x"), K::LevelNotANumber, "The level \"-x\" is not a number"},
      {P::GainOutOfRange(40.5, -40, 40), K::GainOutOfRange,
       "The gain 40,5 dB is outside -40 to +40 dB"},
      {P::PeakOutOfRange(0.5, -60, 0), K::PeakOutOfRange,
       "The peak 0,5 dBFS to normalise to is outside -60 to 0 dBFS"},
      {P::PadNotSeconds("-1"), K::PadNotSeconds,
       "The pad \"-1\" must be a number of seconds, 0 or more"},
      {P::ClipLengthNotSeconds("y"), K::ClipLengthNotSeconds,
       "The clip length \"y\" must be a number of seconds, 0 or more"},
      {P::NoWavFileName(), K::NoWavFileName, "The WAV file has no name"},
      {P::WavIsRecording("/r/a.edf"), K::WavIsRecording,
       "The WAV file \"/r/a.edf\" would replace the recording being converted"},
      {P::LabelTrackIsRecording("/r/a.edf"), K::LabelTrackIsRecording,
       "The label track \"/r/a.edf\" would replace the recording being converted"},
  };
  // All expected words below use a comma as the decimal sign, so each number's text goes through
  // the settings.
  const FormatSettings comma = testing::CommaSettings();
  std::vector<bool> made(static_cast<size_t>(K::LabelTrackIsRecording) + 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    EXPECT_EQ(c.problem.Kind, c.kind);
    EXPECT_EQ(ConversionProblemText(c.problem, comma), c.words);
    // A problem holding only its kind, with no facts, must still produce some words.
    EXPECT_FALSE(ConversionProblemText({.Kind = c.kind}).empty());
    made[static_cast<size_t>(c.kind)] = true;
  }
  EXPECT_EQ(std::count(made.begin(), made.end(), false), 0);

  // A text the run cannot read is refused as one, before anything else is looked at; a
  // cutoff that passed the box's number test with the number reader's own words.
  for (const TConversionProblem& problem :
       {P::CutoffUnreadable("1e5"), P::CutoffNotANumber("a"), P::LevelNotANumber("-x")}) {
    TConversionPlan plan;
    // A text problem comes first and a cutoff out of range (3 Hz against a 2 Hz bound) second.
    // RaiseFirstProblem must raise the first one only.
    plan.Problems = {problem, P::CutoffOutOfRange(eeg, 3, 2)};
    // CutoffUnreadable raises the number reader's bare "Invalid Float Format". The other two raise
    // their full worded text.
    EXPECT_EQ(testing::ConvertErrorOf([&] { RaiseFirstProblem(plan); }),
              problem.Kind == K::CutoffUnreadable ? "Invalid Float Format"
                                                  : ConversionProblemText(problem));
  }
}

TEST_F(ConversionRequestTest, AnnotationSignalsChosenAreNamedOnce) {
  TTestRecording rec = TwoSignalsOfFourAndThreeSamples();
  // Signal 2 is labelled as an annotation signal, so choosing it as a channel makes it one of the
  // chosen annotation signals.
  rec.Signals[1].Label = "EDF Annotations";
  WriteTestRecording(Edf(), rec);
  const std::unique_ptr<TEDFFile> file = OpenRecording(Edf().string(), false);
  TConversionRequest request = Converting(Wav());
  // Mono uses only Channel1 = 1, an ordinary signal, so the list is empty.
  EXPECT_TRUE(ChosenAnnotationSignals(*file, request).empty());  // mono: signal 1 only
  request.Stereo = true;
  EXPECT_EQ(ChosenAnnotationSignals(*file, request), std::vector<int32_t>{2});
  request.Channel1 = 2;
  // Both channels now name signal 2, yet it appears once in the list.
  EXPECT_EQ(ChosenAnnotationSignals(*file, request), std::vector<int32_t>{2});
  request.Channel2 = 7;  // outside the signals: left out
  // The out-of-range channel 7 is skipped instead of raising anything, and signal 2 still appears
  // once.
  EXPECT_EQ(ChosenAnnotationSignals(*file, request), std::vector<int32_t>{2});
  EXPECT_EQ(AnnotationSignalText(2),
            "Signal 2 is an \"EDF Annotations\" signal: it holds text and the times of the "
            "records, not samples, and sounds like noise");
  // A path running through "." names the same file as the plain path, while the WAV path does not.
  EXPECT_TRUE(SameFile(Edf().string(), (m_Dir.Path() / "." / "rec.edf").string()));
  EXPECT_FALSE(SameFile(Edf().string(), Wav().string()));
}

}  // namespace
}  // namespace korvane
