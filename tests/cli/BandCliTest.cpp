// edf2wav's filters for listening: the same bytes as the window's texts for the same band, its
// words in the summary, and the band's usage errors.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "Conversion.h"
#include "ConversionTexts.h"
#include "FormatSettings.h"
#include "TestConvert.h"
#include "TestEdf.h"
#include "TestSettings.h"
#include "TestSupport.h"
#include "TestWav.h"
#include "uEDFFile.h"

namespace korvane {
namespace {

using testing::ChildOutcome;
using testing::RunEdf2Wav;

// Two signals of 256 Hz, 30 s, tones and noise-like steps.
testing::TTestRecording Recording() {
  // Thirty records of 256 samples per signal.
  testing::TTestRecording rec;
  rec.Records = 30;
  rec.Signals = {testing::TTestSignal{}, testing::TTestSignal{}};
  for (int s = 0; s < 2; ++s) {
    rec.Signals[static_cast<size_t>(s)].SamplesPerRecord = 256;
    rec.Signals[static_cast<size_t>(s)].Sample = [s](int32_t q, int32_t j) {
      // Time in seconds, counting samples across records at 256 per second.
      const double t = (q * 256 + j) / 256.0;
      // Signal 1 has a 10 Hz tone, signal 2 a 7 Hz tone, both with a 50 Hz tone added. The last
      // term, taken from a non-negative index, lies between -1000 and 1000, so the total stays
      // within ±6000 and fits in int16.
      const double v = 3000 * std::sin(2 * 3.141592653589793 * (s == 0 ? 10 : 7) * t) +
                       2000 * std::sin(2 * 3.141592653589793 * 50 * t) +
                       static_cast<double>(((q * 256 + j) * 7919) % 2001 - 1000);
      return static_cast<int16_t>(std::lround(v));
    };
  }
  return rec;
}

TEST(BandCli, TheSameBytesAsTheWindowsTextsAndTheBandInTheSummary) {
  // Formats numbers with a dot as the decimal separator while this test runs.
  const ScopedFormatSettings scoped(testing::DotSettings());
  testing::TTempDir dir;
  const std::string input = (dir / "rec.edf").string();
  testing::WriteTestRecording(input, Recording());
  struct TCase {
    std::vector<std::string> Arguments;
    TConversionTexts Window;
    std::string Summary;
  };
  // Each case gives the command-line arguments, the window texts meant to request the same
  // conversion, and a fragment the summary on standard output must contain.
  const TCase cases[] = {
      {{"--lowpass", "30", "--order", "6"},
       {.BandPass = TBandPass::LowPass, .BandHigh = "30", .BandOrder = "6"},
       "high-pass 0.01 Hz, low-pass 30 Hz (order 6))"},
      {{"--bandpass", "1", "40", "--notch", "50", "--zero-phase", "-s", "2"},
       {.Channel2 = "2",
        .Stereo = true,
        .BandPass = TBandPass::BandPass,
        .BandLow = "1",
        .BandHigh = "40",
        .Notches = {"50"},
        .ZeroPhase = true},
       "band-pass 1 to 40 Hz (order 4), notch 50 Hz, zero-phase)"},
      {{"--notch", "50", "--notch", "100", "--no-highpass", "--start", "3", "--length", "20",
        "--gain", "-6"},
       {.FilterOn = false,
        .LevelMode = TLevelMode::Gain,
        .LevelNumber = "-6",
        .Start = "3",
        .Length = "20",
        .Notches = {"50", "100"}},
       "no filter, notch 50 Hz, notch 100 Hz, gain -6 dB)"},
      {{"--lowpass", "12", "--order", "3", "--zero-phase", "--normalize", "-a", "2", "-k", "2"},
       {.Preset = TReplayPreset::UserDefined,
        .Acceleration = "2",
        .SubSample = "2",
        .LevelMode = TLevelMode::Normalise,
        .BandPass = TBandPass::LowPass,
        .BandHigh = "12",
        .BandOrder = "3",
        .ZeroPhase = true},
       "low-pass 12 Hz (order 3), zero-phase, normalised to -1 dBFS)"},
  };
  // The recording is opened once and reused to read every case's window texts.
  const auto file = testing::OpenEdf(input);
  for (const TCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.Arguments));
    std::vector<std::string> arguments = c.Arguments;
    // -f and -o plus the output path are appended to every case, so each run writes command.wav
    // again.
    for (const char* a : {"-f", "-o"}) arguments.push_back(a);
    arguments.push_back((dir / "command.wav").string());
    arguments.push_back(input);
    const ChildOutcome run = RunEdf2Wav(arguments);
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_NE(run.Out.find(c.Summary), std::string::npos) << run.Out;

    TConversionTexts texts = c.Window;
    texts.WavFileName = (dir / "window.wav").string();
    // The window's texts must read without problems before their request is converted in-process.
    const TConversionReading reading = ReadConversionTexts(file.get(), texts);
    ASSERT_TRUE(reading.Plan.Problems.empty());
    const testing::TWavContents window = testing::Convert(input, reading.Request);
    // The command's output must match the window's conversion byte for byte.
    EXPECT_EQ(testing::ReadFileBytes(dir / "command.wav"), window.Bytes);
    // The band did something.
    texts.BandPass = TBandPass::None;
    texts.Notches.clear();
    EXPECT_NE(testing::Convert(input, ReadConversionTexts(file.get(), texts).Request).Bytes,
              window.Bytes);
  }
}

TEST(BandCli, BandUsageErrorsExitWithTwoAndWriteNothing) {
  testing::TTempDir dir;
  const std::string input = (dir / "rec.edf").string();
  testing::WriteTestRecording(input, Recording());
  const std::string wav = (dir / "out.wav").string();
  struct TCase {
    const char* Name;
    std::vector<std::string> Arguments;
    std::vector<std::string> Said;
  };
  // Each case gives a name, its arguments, and fragments that must all appear on standard error.
  const TCase cases[] = {
      {"a cutoff that is no number", {"--lowpass", "low"}, {"\"low\" is not a number"}},
      {"a cutoff at half the sampling frequency",
       {"--lowpass", "128"},
       {"128 Hz does not fit the signal 1 \"EEG\" (256 Hz)", "(128 Hz)", "--lowpass"}},
      {"a notch above it", {"--notch", "50", "--notch", "300"}, {"300 Hz", "(256 Hz)"}},
      {"edges reversed", {"--bandpass", "12", "8"}, {"low edge 12 Hz", "high edge 8 Hz"}},
      {"one edge", {"--bandpass", "12"}, {"--bandpass"}},
      {"an order of 9", {"--lowpass", "30", "--order", "9"}, {"order 9", "1 to 8"}},
      {"an order without a band", {"--order", "2"}, {"--order needs"}},
      {"zero-phase without a band", {"--zero-phase"}, {"--zero-phase needs"}},
      {"a low-pass and a band-pass", {"--lowpass", "30", "--bandpass", "1", "2"}, {"exclude"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::string> arguments = c.Arguments;
    // The output path and the recording come after the case's arguments.
    for (const std::string& a : {std::string("-o"), wav, input}) arguments.push_back(a);
    const ChildOutcome run = RunEdf2Wav(arguments);
    // Each of these errors must end the program with status 2.
    EXPECT_EQ(run.Status, 2) << run.Err;
    for (const std::string& words : c.Said)
      EXPECT_NE(run.Err.find(words), std::string::npos) << words << " in " << run.Err;
    // No WAV file may be left behind, and since none is ever written, every case checks the same
    // path.
    EXPECT_FALSE(std::filesystem::exists(wav));
  }
}

}  // namespace
}  // namespace korvane
