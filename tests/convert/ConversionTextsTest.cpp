// Tests of the one reading of what a person typed: numbers, the texts of a run against a
// recording (request, clips and problems, under a full-stop and a comma locale), what waits for
// the settings, and the files a run writes.
#include "ConversionTexts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Exceptions.h"
#include "FormatSettings.h"
#include "NumberText.h"
#include "Recording.h"
#include "RunFiles.h"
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

// Keeps only each problem's kind, in the order given, so tests compare which problems arise and in
// what order without their words.
std::vector<K> Kinds(const TConversionProblems& problems) {
  std::vector<K> kinds;
  for (const TConversionProblem& problem : problems) kinds.push_back(problem.Kind);
  return kinds;
}

TEST(ReadNumberText, TheLocalesSeparatorOrAFullStop) {
  const struct {
    const char* text;
    std::optional<double> dot;    // under a full-stop locale
    std::optional<double> comma;  // under a comma locale
  } cases[] = {
      {"0.5", 0.5, 0.5},
      {"0,5", std::nullopt, 0.5},
      {" -3.25 ", -3.25, -3.25},
      {"12", 12, 12},
      {"1e3", 1000, std::nullopt},  // an exponent needs the locale's own notation
      {"1.000,5", std::nullopt, std::nullopt},
      {"1..2", std::nullopt, std::nullopt},
      {".", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"x", std::nullopt, std::nullopt},
      {"1.8e308", std::nullopt, std::nullopt},
  };
  // Every case is read under both locales. A full stop is always taken as the decimal separator,
  // the comma only under comma settings, and surrounding spaces are ignored.
  for (const bool comma : {false, true}) {
    const FormatSettings settings = comma ? testing::CommaSettings() : testing::DotSettings();
    // The settings are installed for the scope and also passed to the reader directly.
    const ScopedFormatSettings scoped(settings);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.text) + (comma ? " (comma)" : " (dot)"));
      // "1e3" reads only under the full-stop locale. "1.8e308" exceeds the largest double and is
      // refused in both.
      EXPECT_EQ(ReadNumberText(c.text, settings), comma ? c.comma : c.dot);
    }
  }
  // The whole-number reader trims spaces, refuses a fraction and refuses 3000000000 as too large.
  EXPECT_EQ(ReadWholeNumberText(" 12 "), 12);
  EXPECT_EQ(ReadWholeNumberText("1.5"), std::nullopt);
  EXPECT_EQ(ReadWholeNumberText("3000000000"), std::nullopt);
}

// Signal 1 "EEG" and 3 "EEG2" of 256 Hz, signal 2 "Resp" of 32 Hz, one minute of 1 s records.
TTestRecording ThreeSignals() {
  TTestRecording rec;
  rec.Signals = {TTestSignal{}, TTestSignal{}, TTestSignal{}};
  rec.Signals[0].SamplesPerRecord = 256;
  rec.Signals[1].Label = "Resp";
  rec.Signals[1].SamplesPerRecord = 32;
  rec.Signals[2].Label = "EEG2";
  rec.Signals[2].SamplesPerRecord = 256;
  rec.Records = 60;
  return rec;
}

class ConversionTextsTest : public ::testing::Test {
protected:
  // Each test writes the three-signal recording and opens it once; every case then reads against
  // that same open file.
  ConversionTextsTest() {
    testing::WriteTestRecording(Edf(), ThreeSignals());
    m_File = testing::OpenEdf(Edf());
  }

  std::filesystem::path Edf() const { return m_Dir / "rec.edf"; }

  // What the window's controls hold for a new file: EEG default, the default cutoff.
  TConversionTexts Texts(const FormatSettings& settings) const {
    TConversionTexts texts;
    texts.Acceleration = "200";
    texts.SubSample = "1";
    // The default cutoff text follows the locale: "0,01" under comma settings, as a later test
    // checks.
    texts.Cutoff = DefaultCutoffText(settings);
    texts.WavFileName = (m_Dir / "rec.wav").string();
    return texts;
  }

  // The request those texts give: signal 1 at 25600 Hz (200 x 256 Hz, halved to stay at or
  // below 50000 Hz), filter on at 0.01 Hz, all of the recording.
  TConversionRequest Request() const {
    TConversionRequest request;
    request.WavFileName = (m_Dir / "rec.wav").string();
    request.ReplayRate = 25600;
    request.SubSample = 2;
    return request;
  }

  // m_Dir is declared before m_File, so on destruction the recording is closed before the
  // directory holding it goes.
  TTempDir m_Dir;
  std::unique_ptr<TEDFFile> m_File;
};

// The ordinary reading, under a full-stop and a comma locale alike: numbers are written with a
// full stop here, which both take.
TEST_F(ConversionTextsTest, TextsGiveTheRequestAndEveryProblem) {
  // typed changes the window texts, request turns Request() into what those texts must give, and
  // problems lists the kinds expected, in order.
  struct Case {
    const char* name;
    std::function<void(TConversionTexts&)> typed;
    std::function<void(TConversionRequest&)> request;  // from Request()
    std::vector<K> problems;
  };
  // Used by cases whose texts leave the request as Request() gives it.
  const auto none = [](TConversionRequest&) {};
  const Case cases[] = {
      {"the window's texts for a new file", [](TConversionTexts&) {}, none, {}},
      {"EMG default",
       [](TConversionTexts& t) {
         // EMG default at acceleration 1 plays signal 1 at its own 256 Hz with no summing.
         t.Preset = TReplayPreset::EMGDefault;
         t.Acceleration = "1";
       },
       [](TConversionRequest& r) {
         r.ReplayRate = 256;
         r.SubSample = 1;
       },
       {}},
      {"EEG default from the factor shown (a channel chosen after another)",
       [](TConversionTexts& t) { t.SubSample = "4"; },
       [](TConversionRequest& r) {
         // The factor typed is used as it stands: 51200 / 4 = 12800 Hz.
         r.ReplayRate = 12800;
         r.SubSample = 4;
       },
       {}},
      {"to 44100 Hz: the acceleration shown plays no part",
       [](TConversionTexts& t) {
         // The preset fixes 44100 Hz; the acceleration text is not read.
         t.Preset = TReplayPreset::To44100;
         t.Acceleration = "172.266";
       },
       [](TConversionRequest& r) {
         r.ReplayRate = 44100;
         r.SubSample = 1;
       },
       {}},
      {"user defined, the factor raised",
       [](TConversionTexts& t) {
         t.Preset = TReplayPreset::UserDefined;
         t.Acceleration = "400";
       },
       [](TConversionRequest& r) {
         // 400 x 256 = 102400 Hz. Factor 2 gives 51200, still above 50000, so the factor becomes 3
         // and the rate 102400 / 3.
         r.ReplayRate = 34133.3333333333;  // as the window shows it
         r.SubSample = 3;
       },
       {}},
      {"user defined, acceleration 0: no replay rate said once",
       [](TConversionTexts& t) {
         t.Preset = TReplayPreset::UserDefined;
         t.Acceleration = "0";
       },
       [](TConversionRequest& r) {
         // Acceleration 0 gives rate 0 and a single NoReplayRate, with no second problem for the
         // range.
         r.ReplayRate = 0;
         r.SubSample = 1;
       },
       {K::NoReplayRate}},
      {"user defined, subsample factor 0: no replay rate, no factor out of range",
       [](TConversionTexts& t) {
         t.Preset = TReplayPreset::UserDefined;
         t.Acceleration = "1";
         t.SubSample = "0";
       },
       [](TConversionRequest& r) {
         // A factor of 0 is kept in the request and reported only as NoReplayRate, not as
         // SubSampleOutOfRange.
         r.ReplayRate = 0;
         r.SubSample = 0;
       },
       {K::NoReplayRate}},
      {"user defined below 1 Hz: a rate out of range",
       [](TConversionTexts& t) {
         t.Preset = TReplayPreset::UserDefined;
         t.Acceleration = "0.001";
       },
       [](TConversionRequest& r) {
         // 0.001 x 256 = 0.256 Hz is below 1 Hz, so the rate is kept but flagged out of range.
         r.ReplayRate = 0.256;
         r.SubSample = 1;
       },
       {K::ReplayRateOutOfRange}},
      {"stereo of 256 Hz and 32 Hz",
       [](TConversionTexts& t) {
         // The second channel text is read with its spaces trimmed. Signals 1 and 2 run at 256 and
         // 32 Hz, which a stereo run cannot pair.
         t.Stereo = true;
         t.Channel2 = " 2 ";
       },
       [](TConversionRequest& r) {
         r.Stereo = true;
         r.Channel2 = 2;
       },
       {K::StereoRatesDiffer}},
      {"mono: the second channel is the first",
       [](TConversionTexts& t) { t.Channel2 = "x"; },
       none,
       {}},
      {"channel 3, the second text unread in mono",
       [](TConversionTexts& t) {
         t.Channel1 = "3";
         t.Channel2 = "1";
       },
       [](TConversionRequest& r) {
         r.Channel1 = 3;
         r.Channel2 = 3;
       },
       {}},
      {"channel outside the signals: no replay rate is asked of it",
       [](TConversionTexts& t) { t.Channel1 = "4"; },
       [](TConversionRequest& r) {
         // Channel 4 of three signals: the channel is kept, no rate is computed from it, and only
         // ChannelOutOfRange is raised.
         r.Channel1 = 4;
         r.Channel2 = 4;
         r.ReplayRate = 0;
         r.SubSample = 1;
       },
       {K::ChannelOutOfRange}},
      {"a channel that is no number: nothing to plan",
       [](TConversionTexts& t) {
         // Without a channel number nothing is planned, so the rate stays 0; the start text "1:75"
         // is reported in the same reading.
         t.Channel1 = "one";
         t.Start = "1:75";
       },
       [](TConversionRequest& r) {
         r.ReplayRate = 0;
         r.SubSample = 1;
       },
       {K::ChannelNotANumber, K::NotATime}},
      {"cutoff and level",
       [](TConversionTexts& t) {
         t.Cutoff = " 0.5 ";
         t.LevelMode = TLevelMode::Gain;
         t.LevelNumber = "-6.5";
       },
       [](TConversionRequest& r) {
         // Spaces around the cutoff are trimmed, and the gain in dB goes into the level together
         // with its mode.
         r.Cutoff = 0.5;
         r.Level = {.Mode = TLevelMode::Gain, .GainDb = -6.5};
       },
       {}},
      {"a cutoff that is no number is not read with the filter off",
       [](TConversionTexts& t) {
         // With the filter off the cutoff text is skipped, so "abc" raises nothing and Cutoff
         // keeps its default.
         t.FilterOn = false;
         t.Cutoff = "abc";
       },
       [](TConversionRequest& r) { r.FilterOn = false; },
       {}},
      {"normalised to the default peak",
       [](TConversionTexts& t) { t.LevelMode = TLevelMode::Normalise; },
       [](TConversionRequest& r) { r.Level = {.Mode = TLevelMode::Normalise}; },
       {}},
      {"a peak above 0 dBFS",
       [](TConversionTexts& t) {
         // A peak of 0.5 dBFS lies above 0 dBFS. It still goes into the request, and is flagged.
         t.LevelMode = TLevelMode::Normalise;
         t.LevelNumber = "0.5";
       },
       [](TConversionRequest& r) { r.Level = {.Mode = TLevelMode::Normalise, .PeakDbfs = 0.5}; },
       {K::PeakOutOfRange}},
      {"a time window",
       [](TConversionTexts& t) {
         t.Start = "0:30";
         t.Length = " 2.5";
       },
       [](TConversionRequest& r) {
         // "0:30" reads as 30 seconds, and " 2.5" as 2.5 seconds after trimming.
         r.Window = {30, 2.5};
       },
       {}},
      {"a stretch chosen elsewhere in place of the time window's texts",
       [](TConversionTexts& t) {
         t.Start = "soon";
         // A window given directly is used as it stands, so the start text "soon" is never read.
         t.Window = TTimeWindow{1.5, 2};
       },
       [](TConversionRequest& r) {
         r.Window = {1.5, 2};
       },
       {}},
      {"markers, label track and the WAV name as given",
       [](TConversionTexts& t) {
         t.Markers = true;
         t.LabelTrack = true;
         t.WavFileNameAsGiven = true;
       },
       [](TConversionRequest& r) {
         r.Markers = true;
         r.LabelTrack = true;
         r.WavFileNameAsGiven = true;
       },
       {}},
      {"every text wrong at once, in the order they are mended",
       [](TConversionTexts& t) {
         // Problems come in the order listed: file name, start, length, cutoff, level, pad, clip
         // length, then the stereo rates and the replay rate. The request still keeps what could
         // be read: Stereo, channel 2 and the Gain mode.
         t.WavFileName = "";
         t.Stereo = true;
         t.Channel2 = "2";
         t.Preset = TReplayPreset::UserDefined;
         t.Acceleration = "fast";
         t.Cutoff = "low";
         t.LevelMode = TLevelMode::Gain;
         t.LevelNumber = "loud";
         t.Start = "soon";
         t.Length = "1:75";
         t.Pad = "-1";
         t.ClipLength = "long";
       },
       [](TConversionRequest& r) {
         r.WavFileName = "";
         r.Stereo = true;
         r.Channel2 = 2;
         r.ReplayRate = 0;
         r.SubSample = 1;
         r.Level.Mode = TLevelMode::Gain;
       },
       {K::NoWavFileName, K::NotATime, K::NotATime, K::CutoffNotANumber, K::LevelNotANumber,
        K::PadNotSeconds, K::ClipLengthNotSeconds, K::StereoRatesDiffer, K::NoReplayRate}},
  };
  // The same cases run under both locales, since every number typed in them uses a full stop.
  for (const bool comma : {false, true}) {
    const FormatSettings settings = comma ? testing::CommaSettings() : testing::DotSettings();
    const ScopedFormatSettings scoped(settings);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (comma ? " (comma)" : " (dot)"));
      TConversionTexts texts = Texts(settings);
      c.typed(texts);
      TConversionRequest expected = Request();
      c.request(expected);
      const TConversionReading reading = ReadConversionTexts(m_File.get(), texts, settings);
      // The request and the problems are both compared, so a case passes only if every value read
      // and every kind raised match.
      EXPECT_EQ(reading.Request, expected);
      EXPECT_EQ(Kinds(reading.Plan.Problems), c.problems);
    }
  }
}

// Numbers in the locale's notation, the words of the new problems, and what the clips take.
TEST_F(ConversionTextsTest, LocaleNotationAndTheClipsTexts) {
  const FormatSettings comma = testing::CommaSettings();
  const ScopedFormatSettings scoped(comma);
  TConversionTexts texts = Texts(comma);
  EXPECT_EQ(*texts.Cutoff, "0,01");
  texts.Preset = TReplayPreset::UserDefined;
  // User defined at "1,5" gives 1.5 x 256 = 384 Hz.
  texts.Acceleration = "1,5";
  texts.Cutoff = "0,5";
  texts.Start = "2,5";
  texts.Pad = "0,25";
  texts.ClipLength = " 4 ";
  // The clip texts go to a separate TClipRequest: the match, a 0.25 s pad and a 4 s length after
  // trimming.
  texts.Match = "Spindle";
  TConversionReading reading = ReadConversionTexts(m_File.get(), texts, comma);
  EXPECT_TRUE(reading.Plan.Problems.empty());
  EXPECT_EQ(reading.Request.ReplayRate, 384);
  EXPECT_EQ(reading.Request.Cutoff, 0.5);
  EXPECT_EQ(reading.Request.Window.Start, 2.5);
  EXPECT_EQ(reading.Clips, (TClipRequest{.Match = "Spindle", .Pad = 0.25, .Length = 4}));
  // Empty texts give the default clip request.
  EXPECT_EQ(ReadConversionTexts(m_File.get(), TConversionTexts{}, comma).Clips, TClipRequest{});

  // "1,5" is a number but not a whole one, so the channel is refused. A negative pad and "x" are
  // refused as seconds.
  texts.Channel1 = "1,5";
  texts.Pad = "-0,5";
  texts.ClipLength = "x";
  reading = ReadConversionTexts(m_File.get(), texts, comma);
  ASSERT_EQ(Kinds(reading.Plan.Problems),
            (std::vector<K>{K::ChannelNotANumber, K::PadNotSeconds, K::ClipLengthNotSeconds}));
  // Each problem's words quote the text as typed, comma included.
  EXPECT_EQ(ConversionProblemText(reading.Plan.Problems[0]),
            "The channel \"1,5\" is not a whole number");
  EXPECT_EQ(ConversionProblemText(reading.Plan.Problems[1]),
            "The pad \"-0,5\" must be a number of seconds, 0 or more");
  EXPECT_EQ(ConversionProblemText(reading.Plan.Problems[2]),
            "The clip length \"x\" must be a number of seconds, 0 or more");

  // No replay rate: its words name the texts as typed (the preset's acceleration for the
  // computed presets).
  texts = Texts(comma);
  // Factor 0 under the EEG default: the words name the preset's acceleration "200" along with the
  // factor.
  texts.SubSample = "0";
  reading = ReadConversionTexts(m_File.get(), texts, comma);
  ASSERT_EQ(Kinds(reading.Plan.Problems), std::vector<K>{K::NoReplayRate});
  EXPECT_EQ(ConversionProblemText(reading.Plan.Problems[0]),
            "The acceleration \"200\" and the subsample factor \"0\" give no replay frequency: "
            "both must be positive numbers, the subsample factor a whole one");
}

// The cutoff box lets a run be asked for with any number its test passes, an exponent
// included; the run reads it in the locale's notation or with a full stop, and what it
// cannot read it refuses with the number reader's own error when asked.
TEST_F(ConversionTextsTest, CutoffInExponentForm) {
  const struct {
    const char* typed;
    bool comma;
    std::optional<K> problem;  // none: read
    double cutoff;
  } cases[] = {
      {"1e5", false, std::nullopt, 1e5},     {"1E-5", false, std::nullopt, 1e-5},
      {"1e5", true, K::CutoffUnreadable, 0}, {"1E-5", true, K::CutoffUnreadable, 0},
      {"1,5e1", true, std::nullopt, 15},     {"0.5", true, std::nullopt, 0.5},
      {"1e", true, K::CutoffNotANumber, 0},  {"1e5,", true, K::CutoffNotANumber, 0},
  };
  // Each case runs under its own locale. Under the comma locale "1e5" passes the box but the run's
  // reader cannot read it, while "1,5e1" gives 15 and "0.5" is taken with a full stop.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + (c.comma ? " (comma)" : " (dot)"));
    const FormatSettings settings = c.comma ? testing::CommaSettings() : testing::DotSettings();
    const ScopedFormatSettings scoped(settings);
    TConversionTexts texts = Texts(settings);
    texts.Cutoff = c.typed;
    const TConversionReading reading = ReadConversionTexts(m_File.get(), texts, settings);
    // A text read without a problem must give exactly the cutoff listed.
    if (!c.problem) {
      EXPECT_EQ(reading.Request.Cutoff, c.cutoff);
      continue;
    }
    ASSERT_EQ(reading.Plan.Problems.size(), 1u);
    EXPECT_EQ(reading.Plan.Problems[0].Kind, *c.problem);
    // CutoffUnreadable does not keep a run from being started, while CutoffNotANumber for "1e" or
    // "1e5," does.
    EXPECT_EQ(ReadyToConvert(reading.Plan.Problems), c.problem == K::CutoffUnreadable);
    if (c.problem == K::CutoffUnreadable) {
      EXPECT_EQ(ConversionProblemText(reading.Plan.Problems[0]),
                "The high-pass cutoff \"" + std::string(c.typed) +
                    "\" cannot be read (Invalid Float Format)");
      // RaiseFirstProblem throws the reader's own EConvertError, whose text the problem's words
      // also quote.
      try {
        RaiseFirstProblem(reading.Plan);
        ADD_FAILURE() << "nothing raised";
      } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "Invalid Float Format");
      }
    }
  }
}

TEST_F(ConversionTextsTest, WithoutARecordingOnlyThatIsSaid) {
  TConversionTexts texts = Texts(testing::DotSettings());
  texts.Cutoff = "abc";
  texts.WavFileName = "";
  // With no recording at all, the bad cutoff and the empty WAV name are not reported; only
  // NoRecording is.
  const TConversionReading none = ReadConversionTexts(nullptr, texts);
  EXPECT_EQ(Kinds(none.Plan.Problems), std::vector<K>{K::NoRecording});
  // A TEDFFile constructed without opening anything also counts as no recording.
  const TEDFFile closed;
  EXPECT_EQ(Kinds(ReadConversionTexts(&closed, texts).Plan.Problems),
            std::vector<K>{K::NoRecording});
}

// What a door checks once before it opens any recording: the texts' problems, then a level
// outside its range.
TEST(TextProblems, TheTextsAloneThenTheLevelsRange) {
  // TextProblems checks the texts with no recording; a WAV name alone gives no problem.
  const ScopedFormatSettings scoped(testing::DotSettings());
  TConversionTexts texts;
  texts.WavFileName = "out.wav";
  EXPECT_TRUE(TextProblems(texts).empty());
  texts.LevelMode = TLevelMode::Gain;
  // A gain of 61 dB is read but lies outside the range allowed.
  texts.LevelNumber = "61";
  EXPECT_EQ(Kinds(TextProblems(texts)), std::vector<K>{K::GainOutOfRange});
  // An exponent length is not a time, and an empty channel is no number. The problems come in the
  // order channel, time, level.
  texts.Length = "1e3";
  texts.Channel1 = "";
  EXPECT_EQ(Kinds(TextProblems(texts)),
            (std::vector<K>{K::ChannelNotANumber, K::NotATime, K::GainOutOfRange}));
  // When the level text is no number, LevelNotANumber takes the place of the range problem.
  texts.LevelNumber = "loud";
  EXPECT_EQ(Kinds(TextProblems(texts)),
            (std::vector<K>{K::ChannelNotANumber, K::NotATime, K::LevelNotANumber}));
}

// What waits for the settings keeps a door from starting a run; what the run's parts refuse
// is said when a run is asked for.
TEST(WaitsForSettings, SettingsToMendAgainstRefusals) {
  const struct {
    K kind;
    bool waits;
    bool level;
  } cases[] = {
      {K::NoRecording, true, false},          {K::ChannelNotANumber, true, false},
      {K::StereoRatesDiffer, true, false},    {K::NoReplayRate, true, false},
      {K::CutoffNotANumber, true, false},     {K::NotATime, true, false},
      {K::WindowEndsAfterEnd, true, false},   {K::LevelNotANumber, true, true},
      {K::GainOutOfRange, true, true},        {K::PeakOutOfRange, true, true},
      {K::NoWavFileName, true, false},        {K::PadNotSeconds, true, false},
      {K::CutoffOutOfRange, false, false},    {K::ReplayRateOutOfRange, false, false},
      {K::SubSampleOutOfRange, false, false}, {K::TooLongForWav, false, false},
      {K::WavIsRecording, false, false},      {K::LabelTrackIsRecording, false, false},
      {K::CutoffUnreadable, false, false},    {K::ClipLengthNotSeconds, true, false},
      {K::SilenceWithResample, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    EXPECT_EQ(WaitsForSettings(c.kind), c.waits);
    EXPECT_EQ(IsLevelProblem(c.kind), c.level);
    // CutoffOutOfRange alone does not wait, so readiness rests on the added kind: ready exactly
    // when that kind does not wait either.
    EXPECT_EQ(ReadyToConvert({{.Kind = K::CutoffOutOfRange}, {.Kind = c.kind}}), !c.waits);
  }
  // No problems at all means ready.
  EXPECT_TRUE(ReadyToConvert({}));
}

TEST(NearestSignal, AChannelBoxShowsASignalOfTheRecording) {
  const struct {
    const char* text;
    int32_t count;
    int32_t signal;
  } cases[] = {{"2", 3, 2},  {" 3 ", 3, 3}, {"7", 3, 3}, {"0", 3, 1},
               {"-2", 3, 1}, {"x", 3, 1},   {"", 3, 1},  {"2", 0, 1}};
  // The text is read as a whole number and held to 1..count: "7" of 3 gives 3, while "0" and "-2"
  // give 1. A text that is no number, and a recording with no signals, also give 1.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(NearestSignal(c.text, c.count), c.signal);
  }
}

// Which files a run writes, which are there, and which would replace the recording.
TEST(RunFiles, TheWavFileItsLabelTrackAndEveryClip) {
  TTempDir dir;
  const std::string edf = (dir / "night.edf").string();
  testing::WriteTestRecording(edf, TTestRecording{});
  // A label track from an earlier run already lies beside the recording.
  testing::WriteFileBytes(dir / "night.labels.txt", "old labels");

  TConversionRequest request;
  request.WavFileName = (dir / "night.edf").string();  // the window's box: ".wav" replaces it
  // Only the WAV file is listed; it does not exist yet, and nothing is wrong with it.
  TRunFiles files = RunFiles(edf, request);
  EXPECT_EQ(files.Files, (std::vector<TRunFile>{{(dir / "night.wav").string(), false, false}}));
  EXPECT_EQ(files.FirstExisting(), nullptr);
  EXPECT_TRUE(files.Problems.empty());

  request.LabelTrack = true;
  // With a label track the list grows to two. night.labels.txt comes after the WAV file and
  // already exists, so FirstExisting points at it.
  files = RunFiles(edf, request);
  ASSERT_EQ(files.Files.size(), 2u);
  EXPECT_EQ(files.Files[1], (TRunFile{(dir / "night.labels.txt").string(), true, true}));
  ASSERT_NE(files.FirstExisting(), nullptr);
  EXPECT_EQ(files.FirstExisting()->FileName, (dir / "night.labels.txt").string());

  // Written exactly as named: the recording itself, and the label track of "night.labels"
  // beside a recording that is called so.
  request.WavFileNameAsGiven = true;
  // Taken as given, the WAV name is night.edf itself, which exists and is reported as
  // WavIsRecording.
  files = RunFiles(edf, request);
  EXPECT_EQ(Kinds(files.Problems), std::vector<K>{K::WavIsRecording});
  EXPECT_TRUE(files.Files[0].Exists);
  // A recording named odd.labels.txt with WAV name odd.WAV: the stem odd gives the label track
  // odd.labels.txt, the recording's own name.
  const std::string labelsNamed = (dir / "odd.labels.txt").string();
  testing::WriteTestRecording(labelsNamed, TTestRecording{});
  request.WavFileName = (dir / "odd.WAV").string();
  files = RunFiles(labelsNamed, request);
  ASSERT_EQ(Kinds(files.Problems), std::vector<K>{K::LabelTrackIsRecording});
  EXPECT_EQ(ConversionProblemText(files.Problems[0]),
            "The label track \"" + labelsNamed + "\" would replace the recording being converted");
  // The plan says so too, and the run refuses before it writes anything.
  const std::unique_ptr<TEDFFile> file = testing::OpenEdf(labelsNamed);
  // A replay rate is set so that the plan's only problem is the label track.
  request.ReplayRate = 44100;
  EXPECT_EQ(Kinds(PlanConversion(*file, request).Problems),
            std::vector<K>{K::LabelTrackIsRecording});

  // Clips: each clip's WAV file and label track in turn.
  std::vector<TEventClip> clips(2);
  // Clip 0 writes a new file. Clip 1 is named as the recording, so it exists and raises
  // WavIsRecording with that name.
  clips[0].WavFileName = (dir / "n_001_a.wav").string();
  clips[1].WavFileName = edf;
  // Without a label track each clip gives one file.
  request.LabelTrack = false;
  files = RunFiles(edf, request, clips);
  ASSERT_EQ(files.Files.size(), 2u);
  EXPECT_EQ(files.Files[0].FileName, (dir / "n_001_a.wav").string());
  EXPECT_EQ(files.FirstExisting(), &files.Files[1]);
  ASSERT_EQ(files.Problems.size(), 1u);
  EXPECT_EQ(files.Problems[0], TConversionProblem::WavIsRecording(edf));
  request.LabelTrack = true;
  // With a label track each of the two clips adds its own, making four files.
  EXPECT_EQ(RunFiles(edf, request, clips).Files.size(), 4u);

  // WavFileStem drops .WAV whatever its case, but leaves any other extension in place.
  EXPECT_EQ(WavFileStem("/x/night.WAV"), "/x/night");
  EXPECT_EQ(WavFileStem("/x/night.edf"), "/x/night.edf");
}

TEST(RecordingFileExists, OnlyAPlainFileOpens) {
  TTempDir dir;
  testing::WriteFileBytes(dir / "rec.edf", "x");
  // Only an existing regular file counts: a missing name, a directory, the /dev/null device and an
  // empty name all give false.
  EXPECT_TRUE(RecordingFileExists((dir / "rec.edf").string()));
  EXPECT_FALSE(RecordingFileExists((dir / "missing.edf").string()));
  EXPECT_FALSE(RecordingFileExists(dir.Path().string()));
  EXPECT_FALSE(RecordingFileExists("/dev/null"));
  EXPECT_FALSE(RecordingFileExists(""));
}

}  // namespace
}  // namespace korvane
