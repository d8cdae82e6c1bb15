// edf2wav's derived channels: --ref and --ref2 make the bytes the window's texts make, a
// reference that does not fit is a usage error that writes nothing, and --spectrum of a
// derived channel is that of the difference, named for both signals.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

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

constexpr int kRate = 256;

// "EEG T3" and "EEG T5" share a 7 Hz swing of 300 uV; T3 also holds a 10 Hz tone of 50 uV;
// "EEG C3" holds a 3 Hz one. "ECG" is in mV, "Resp" at half the rate. 30 s.
testing::TTestEdfFile Recording() {
  testing::TTestEdfFile file({kRate, kRate, kRate, kRate, kRate / 2}, 30);
  const char* labels[] = {"EEG T3", "EEG T5", "EEG C3", "ECG", "Resp"};
  for (int s = 0; s < 5; ++s)
    file.SetSignal(s, esfSignalLabel, labels[s])
        .SetSignal(s, esfPhysimin, s == 1 ? "-800" : "-1000")
        .SetSignal(s, esfPhysimax, s == 1 ? "1200" : "1000")
        .SetSignal(s, esfDigimin, "-32768")
        .SetSignal(s, esfDigimax, "32767")
        .SetSignal(s, esfPhysidim, s == 3 ? "mV" : "uV");
  file.Samples = [](int r, int s, int j) {
    const int per = s == 4 ? kRate / 2 : kRate;
    const double t = (r * per + j) / static_cast<double>(per);
    const auto sine = [t](double a, double f) {
      return a * std::sin(2 * std::numbers::pi * f * t);
    };
    double physical = 0;
    if (s <= 1) physical = 100 + sine(300, 7) + (s == 0 ? sine(50, 10) : 0);
    if (s == 2) physical = sine(200, 3);
    if (s >= 3) physical = sine(0.5, 1);
    const double low = s == 1 ? -800 : -1000;
    return static_cast<int16_t>(std::lround((physical - low) * 65535 / 2000 - 32768));
  };
  return file;
}

TEST(DerivationCli, TheSameBytesAsTheWindowsTexts) {
  const ScopedFormatSettings scoped(testing::DotSettings());
  testing::TTempDir dir;
  const std::string input = Recording().Write(dir / "rec.edf");
  struct TCase {
    std::vector<std::string> Arguments;
    TConversionTexts Window;
    std::string Summary;
  };
  const TCase cases[] = {
      {{"--ref", "2"}, {.Reference1 = "2"}, "frames, channel 1 less signal 2 (subsample"},
      {{"-c", "2", "--ref", "average", "--no-highpass"},
       {.Channel1 = "2", .Reference1 = "average", .FilterOn = false},
       "frames, channel 1 less the average of 3 signals (subsample"},
      {{"-s", "3", "--ref2", "average", "--lowpass", "20", "--gain", "6"},
       {.Channel2 = "3",
        .Reference2 = "average",
        .Stereo = true,
        .LevelMode = TLevelMode::Gain,
        .LevelNumber = "6",
        .BandPass = TBandPass::LowPass,
        .BandHigh = "20"},
       "frames, channel 2 less the average of 3 signals (subsample"},
  };
  const auto file = testing::OpenEdf(input);
  for (const TCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.Arguments));
    std::vector<std::string> arguments = c.Arguments;
    for (const std::string& a :
         {std::string("-f"), std::string("-o"), (dir / "command.wav").string(), input})
      arguments.push_back(a);
    const ChildOutcome run = RunEdf2Wav(arguments);
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_NE(run.Out.find(c.Summary), std::string::npos) << run.Out;

    TConversionTexts texts = c.Window;
    texts.WavFileName = (dir / "window.wav").string();
    const TConversionReading reading = ReadConversionTexts(file.get(), texts);
    ASSERT_TRUE(reading.Plan.Problems.empty());
    const testing::TWavContents window = testing::Convert(input, reading.Request);
    EXPECT_EQ(testing::ReadFileBytes(dir / "command.wav"), window.Bytes);
    // The reference did something.
    texts.Reference1 = texts.Reference2 = "";
    EXPECT_NE(testing::Convert(input, ReadConversionTexts(file.get(), texts).Request).Bytes,
              window.Bytes);
  }
}

TEST(DerivationCli, AReferenceThatDoesNotFitIsAUsageErrorThatWritesNothing) {
  testing::TTempDir dir;
  const std::string input = Recording().Write(dir / "rec.edf");
  const std::string wav = (dir / "out.wav").string();
  struct TCase {
    const char* Name;
    std::vector<std::string> Arguments;
    std::vector<std::string> Said;
  };
  const TCase cases[] = {
      {"no signal", {"--ref", "T5"}, {"\"T5\"", "\"average\""}},
      {"outside the signals", {"--ref", "6"}, {"reference 6", "1..5"}},
      {"another rate", {"--ref", "5"}, {"\"Resp\" (128 Hz)", "--ref"}},
      {"another unit", {"--ref", "4"}, {"\"uV\"", "\"mV\""}},
      {"the second's", {"-s", "2", "--ref2", "5"}, {"signal 2 \"EEG T5\"", "\"Resp\""}},
      {"a second reference in mono", {"--ref2", "2"}, {"--ref2 needs --stereo"}},
      {"in a spectrum too", {"--spectrum", "--ref", "5"}, {"\"Resp\" (128 Hz)"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::string> arguments = c.Arguments;
    if (c.Arguments.front() != "--spectrum")
      for (const std::string& a : {std::string("-o"), wav}) arguments.push_back(a);
    arguments.push_back(input);
    const ChildOutcome run = RunEdf2Wav(arguments);
    EXPECT_EQ(run.Status, 2) << run.Err;
    for (const std::string& words : c.Said)
      EXPECT_NE(run.Err.find(words), std::string::npos) << words << " in " << run.Err;
    EXPECT_FALSE(std::filesystem::exists(wav));
  }
}

// T3 less T5 leaves the 10 Hz tone alone: the spectrum peaks there at the tone's power, where
// T3's own peaks at the shared 7 Hz swing.
TEST(DerivationCli, TheSpectrumOfADerivedChannelIsThatOfTheDifference) {
  testing::TTempDir dir;
  const std::string input = Recording().Write(dir / "rec.edf");
  // A sine of amplitude A at a bin's frequency: density A^2 / 2 over the Hann window's noise
  // bandwidth, 1.5 bins of 0.5 Hz.
  const double toneDb = 10 * std::log10(50.0 * 50.0 / 2 / 0.75);
  const ChildOutcome plain = RunEdf2Wav({"--spectrum", "--json", input});
  ASSERT_EQ(plain.Status, 0) << plain.Err;
  EXPECT_EQ(nlohmann::json::parse(plain.Out)["spectra"][0]["peak"]["hz"], 7);

  const ChildOutcome derived =
      RunEdf2Wav({"--spectrum", "--json", "--ref", "2", "-s", "1", "--ref2", "average", input});
  ASSERT_EQ(derived.Status, 0) << derived.Err;
  const nlohmann::json spectra = nlohmann::json::parse(derived.Out)["spectra"];
  ASSERT_EQ(spectra.size(), 2u);
  EXPECT_EQ(spectra[0]["label"], "EEG T3 \u2212 EEG T5");
  EXPECT_EQ(spectra[0]["unit"], "uV");
  EXPECT_EQ(spectra[0]["peak"]["hz"], 10);
  EXPECT_NEAR(spectra[0]["peak"]["db"].get<double>(), toneDb, 0.2);
  // Against the average of T3, T5 and C3 (not ECG in mV, not Resp at 128 Hz) a third of the
  // 7 Hz swing is left, 100 uV, above the 3 Hz one (67 uV) and the tone (33 uV).
  EXPECT_EQ(spectra[1]["label"], "EEG T3 \u2212 average");
  EXPECT_EQ(spectra[1]["peak"]["hz"], 7);
  EXPECT_NEAR(spectra[1]["peak"]["db"].get<double>(), 10 * std::log10(100.0 * 100.0 / 2 / 0.75),
              0.3);

  const ChildOutcome text = RunEdf2Wav({"--spectrum", "--ref", "2", "-s", "2", input});
  ASSERT_EQ(text.Status, 0) << text.Err;
  EXPECT_EQ(text.Out.substr(0, text.Out.find('\n')), "signal\t1\tEEG T3 \u2212 EEG T5\t" + input);
}

}  // namespace
}  // namespace korvane
