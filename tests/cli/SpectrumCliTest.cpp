// edf2wav --spectrum: the Welch power spectrum of real recordings against a plain DFT written
// here, the stereo and JSON layouts, and the options it refuses (no WAV file is ever written).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "BandReference.h"
#include "ChildProcess.h"
#include "TestEdf.h"
#include "TestSpectra.h"
#include "TestSupport.h"
#include "uEDF.h"

namespace korvane {
namespace {

using testing::ChildOutcome;
using testing::FixturePath;
using testing::RunEdf2Wav;
using testing::TTempDir;

// A block of the text output: its heading (when there is one), Hz and dB per line, the peak.
struct TPrinted {
  std::string Heading;
  std::string Unit;  // "digital" when the signal has no calibration, else none
  std::vector<double> Hz;
  std::vector<std::string> Db;  // as printed ("-inf" stays a word)
  double PeakHz = -1;
  std::string PeakDb;
};

std::vector<TPrinted> ParseSpectra(const std::string& text) {
  std::vector<TPrinted> blocks(1);
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> fields;
    std::istringstream parts(line);
    for (std::string field; std::getline(parts, field, '\t');) fields.push_back(field);
    if (fields.at(0) == "signal") {
      if (!blocks.back().Hz.empty()) blocks.emplace_back();
      blocks.back().Heading = line;
    } else if (fields.at(0) == "unit") {
      blocks.back().Unit = fields.at(1);
    } else if (fields.at(0) == "peak") {
      blocks.back().PeakHz = std::stod(fields.at(1));
      blocks.back().PeakDb = fields.at(2);
    } else {
      blocks.back().Hz.push_back(std::stod(fields.at(0)));
      blocks.back().Db.push_back(fields.at(1));
    }
  }
  return blocks;
}

// The physical values of samples first.. (count of them) of signal `signal`, the records one
// after the other, read through the engine's whole-record reading and scaled by the header's
// formula.
std::vector<double> PhysicalValues(const std::filesystem::path& path, int signal, int64_t first,
                                   int64_t count) {
  const auto file = testing::OpenEdf(path);
  const int32_t records = file->FileInfo()->NrDataRecords();
  int64_t recordSamples = 0, offset = 0;
  for (int s = 0; s < file->SignalCount(); ++s) {
    if (s == signal) offset = recordSamples;
    recordSamples += file->Signals(s).NrSamples();
  }
  std::vector<int32_t> whole(static_cast<std::size_t>(records * recordSamples));
  file->ReadWholeRecords(0, records, std::span<int32_t>(whole));
  const TEDFSignalInfo& info = file->Signals(signal);
  const double gain = (info.Physimax() - info.Physimin()) / (info.Digimax() - info.Digimin());
  const int64_t n = info.NrSamples();
  std::vector<double> values;
  for (int64_t i = first; i < first + count; ++i) {
    const int32_t digital =
        whole[static_cast<std::size_t>((i / n) * recordSamples + offset + i % n)];
    values.push_back((digital - info.Digimin()) * gain + info.Physimin());
  }
  return values;
}

TEST(SpectrumCli, AgreesWithAPlainWelchOnRealRecordings) {
  struct TCase {
    const char* Fixture;
    int Signal;            // 1-based
    double Start, Length;  // seconds; Length 0: the whole recording
    double SegmentSeconds;
  };
  for (const TCase& c : std::vector<TCase>{
           {"edfio_short_psg.edf", 1, 0, 0, 2},             // EEG at 100 Hz, 30 s records
           {"eeglab_test.edf", 2, 0, 0, 0.75},              // N = 192
           {"bdfjl_Newtest17-256.bdf", 3, 10, 30, 1.5},     // 24 bits with a large offset
           {"edfjl_test_merged_edfplusD.edf", 1, 0, 0, 2},  // EDF+D: records one after the other
       }) {
    SCOPED_TRACE(c.Fixture);
    const std::filesystem::path path = FixturePath(c.Fixture);
    std::vector<std::string> arguments{"--spectrum", "-c", std::to_string(c.Signal), "--window",
                                       std::to_string(c.SegmentSeconds)};
    if (c.Length > 0)
      for (const std::string& a : {std::string("--start"), std::to_string(c.Start),
                                   std::string("--length"), std::to_string(c.Length)})
        arguments.push_back(a);
    arguments.push_back(path.string());
    const ChildOutcome run = RunEdf2Wav(arguments);
    ASSERT_EQ(run.Status, 0) << run.Err;

    const auto file = testing::OpenEdf(path);
    const double fs = file->Signals(c.Signal - 1).NrSamples() /
                      static_cast<double>(file->FileInfo()->SampleRecDuration());
    const int64_t all =
        int64_t{file->Signals(c.Signal - 1).NrSamples()} * file->FileInfo()->NrDataRecords();
    const auto first = static_cast<int64_t>(std::round(c.Start * fs));
    const int64_t count = c.Length > 0 ? static_cast<int64_t>(std::round(c.Length * fs)) : all;
    const int n = static_cast<int>(std::round(c.SegmentSeconds * fs));
    const std::vector<double> reference =
        testing::ReferenceWelch(PhysicalValues(path, c.Signal - 1, first, count), fs, n);

    const std::vector<TPrinted> blocks = ParseSpectra(run.Out);
    ASSERT_EQ(blocks.size(), 1u);
    const TPrinted& printed = blocks.front();
    EXPECT_EQ(printed.Heading, "");
    ASSERT_EQ(printed.Hz.size(), reference.size());
    for (std::size_t k = 0; k < reference.size(); ++k) {
      ASSERT_NEAR(printed.Hz[k], static_cast<double>(k) * fs / n, 1e-6) << k;
      ASSERT_NEAR(std::stod(printed.Db[k]), 10 * std::log10(reference[k]), 0.1) << k;
    }
    const auto peak = static_cast<std::size_t>(
        std::max_element(reference.begin(), reference.end()) - reference.begin());
    EXPECT_NEAR(printed.PeakHz, static_cast<double>(peak) * fs / n, 1e-6);
    EXPECT_EQ(printed.PeakDb, printed.Db[peak]);
  }
}

TEST(SpectrumCli, StereoPrintsEachSignalUnderItsHeadingAndJsonHoldsTheSame) {
  const std::string path = FixturePath("eeglab_test.edf").string();
  const ChildOutcome text = RunEdf2Wav({"--spectrum", "-c", "2", "-s", "3", path});
  ASSERT_EQ(text.Status, 0) << text.Err;
  const std::vector<TPrinted> blocks = ParseSpectra(text.Out);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].Heading, "signal\t2\tEEG Fp2\t" + path);
  EXPECT_EQ(blocks[1].Heading, "signal\t3\tEEG T3\t" + path);
  ASSERT_EQ(blocks[0].Hz.size(), 257u);  // 2 s at 256 Hz

  const ChildOutcome json = RunEdf2Wav({"--spectrum", "--json", "-c", "2", "-s", "3", path});
  ASSERT_EQ(json.Status, 0) << json.Err;
  const nlohmann::json parsed = nlohmann::json::parse(json.Out);
  EXPECT_EQ(parsed["file"], path);
  ASSERT_EQ(parsed["spectra"].size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const nlohmann::json& spectrum = parsed["spectra"][i];
    EXPECT_EQ(spectrum["signal"], i + 2);
    EXPECT_EQ(spectrum["unit"], "uV");
    EXPECT_EQ(blocks[i].Unit, "");
    EXPECT_EQ(spectrum["windowsamples"], 512);
    EXPECT_EQ(spectrum["windows"], 59);  // 60 s in segments of 2 s, 1 s apart
    ASSERT_EQ(spectrum["db"].size(), blocks[i].Db.size());
    for (std::size_t k = 0; k < blocks[i].Db.size(); ++k) {
      EXPECT_DOUBLE_EQ(spectrum["hz"][k].get<double>(), blocks[i].Hz[k]);
      EXPECT_NEAR(spectrum["db"][k].get<double>(), std::stod(blocks[i].Db[k]), 0.0005);
    }
    EXPECT_DOUBLE_EQ(spectrum["peak"]["hz"].get<double>(), blocks[i].PeakHz);
  }
}

TEST(SpectrumCli, WithoutACalibrationTheDigitalValuesPeakAtTheToneInDigitalUnits) {
  // A 10 Hz sine of 3000 digital steps at 256 Hz whose physical range is 0..0: it converts as
  // its digital values, and its spectrum is theirs.
  TTempDir dir;
  const std::string edf =
      testing::UncalibratedSineFile(10, 3000, 256, 10).Write(dir / "uncalibrated.edf");
  // A sine of amplitude A at a bin's frequency: density A^2 / 2 over the Hann window's noise
  // bandwidth, 1.5 bins of 0.5 Hz.
  const double expectedDb = 10 * std::log10(3000.0 * 3000.0 / 2 / 0.75);

  const ChildOutcome text = RunEdf2Wav({"--spectrum", edf});
  ASSERT_EQ(text.Status, 0) << text.Err;
  const std::vector<TPrinted> blocks = ParseSpectra(text.Out);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].Unit, "digital");
  EXPECT_EQ(text.Out.substr(0, 13), "unit\tdigital\n");
  EXPECT_EQ(blocks[0].PeakHz, 10);
  EXPECT_NEAR(std::stod(blocks[0].PeakDb), expectedDb, 0.1);
  EXPECT_EQ(std::count(blocks[0].Db.begin(), blocks[0].Db.end(), "-inf"), 0);

  const ChildOutcome json = RunEdf2Wav({"--spectrum", "--json", edf});
  ASSERT_EQ(json.Status, 0) << json.Err;
  const nlohmann::json spectrum = nlohmann::json::parse(json.Out)["spectra"][0];
  EXPECT_EQ(spectrum["unit"], "digital");
  EXPECT_EQ(spectrum["peak"]["hz"], 10);
  EXPECT_NEAR(spectrum["peak"]["db"].get<double>(), expectedDb, 0.1);
}

TEST(SpectrumCli, WithABandItIsTheSpectrumOfWhatTheBandLetsThrough) {
  // 10 Hz and 40 Hz of 100 uV each over 20 s at 256 Hz; a second-order low-pass at 20 Hz, run
  // causally from rest and forward and backward, and a notch at 40 Hz, against the reference
  // filters run over the samples times their gain.
  TTempDir dir;
  const std::string edf =
      testing::ToneRecordingFile({testing::TTestTone{10, 100}, testing::TTestTone{40, 100}}, 256,
                                 20)
          .Write(dir / "tones.edf");
  const double fs = 256;
  std::vector<long double> scaled;
  {
    const auto file = testing::OpenEdf(edf);
    const TEDFSignalInfo& info = file->Signals(0);
    const double offset = info.Physimin() - info.Digimin() * (info.Physimax() - info.Physimin()) /
                                                (info.Digimax() - info.Digimin());
    for (const double v : PhysicalValues(edf, 0, 0, 20 * 256)) scaled.push_back(v - offset);
  }
  const std::vector<testing::TBiquad> lowPass{testing::LowPassBiquad(20, std::sqrt(0.5), fs)};
  // The second-order Butterworth's power at 40 Hz, bilinear: 1 / (1 + r^4), r the ratio of the
  // prewarped frequencies.
  const auto lowPassDown = [fs](double f) {
    const double r = std::tan(std::numbers::pi * f / fs) / std::tan(std::numbers::pi * 20 / fs);
    return 10 * std::log10(1 + std::pow(r, 4));
  };
  struct TCase {
    const char* Name;
    std::vector<std::string> Band;
    std::vector<long double> Filtered;
    double TenDown;    // dB the 10 Hz bin falls by
    double FortyDown;  // and the 40 Hz one (at least, for the notch)
  };
  const TCase cases[] = {
      {"low-pass", {"--lowpass", "20", "--order", "2"}, testing::RunReference(lowPass, scaled, false),
       lowPassDown(10), lowPassDown(40)},
      {"zero-phase low-pass",
       {"--lowpass", "20", "--order", "2", "--zero-phase"},
       testing::ReferenceFiltFilt(lowPass, scaled, 9),
       2 * lowPassDown(10), 2 * lowPassDown(40)},
      {"notch",
       {"--notch", "40"},
       testing::RunReference({testing::NotchBiquad(40, 30, fs)}, scaled, false), 0, 30},
  };
  const ChildOutcome plain = RunEdf2Wav({"--spectrum", edf});
  ASSERT_EQ(plain.Status, 0) << plain.Err;
  const TPrinted unfiltered = ParseSpectra(plain.Out).front();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::string> arguments{"--spectrum"};
    arguments.insert(arguments.end(), c.Band.begin(), c.Band.end());
    arguments.push_back(edf);
    const ChildOutcome run = RunEdf2Wav(arguments);
    ASSERT_EQ(run.Status, 0) << run.Err;
    const TPrinted printed = ParseSpectra(run.Out).front();
    const std::vector<double> filtered(c.Filtered.begin(), c.Filtered.end());
    const std::vector<double> reference = testing::ReferenceWelch(filtered, fs, 512);
    ASSERT_EQ(printed.Hz.size(), reference.size());
    // Every bin within 80 dB of the peak as the reference has it.
    const double peakDb = 10 * std::log10(*std::max_element(reference.begin(), reference.end()));
    for (std::size_t k = 0; k < reference.size(); ++k)
      if (10 * std::log10(reference[k]) > peakDb - 80) {
        ASSERT_NEAR(std::stod(printed.Db[k]), 10 * std::log10(reference[k]), 0.1) << k;
      }
    // 10 Hz passes; 40 Hz falls by the filter's response.
    EXPECT_EQ(printed.PeakHz, 10);
    EXPECT_NEAR(std::stod(unfiltered.Db[20]) - std::stod(printed.Db[20]), c.TenDown, 0.05);
    if (c.FortyDown < 30)
      EXPECT_NEAR(std::stod(unfiltered.Db[80]) - std::stod(printed.Db[80]), c.FortyDown, 0.5);
    else
      EXPECT_GT(std::stod(unfiltered.Db[80]) - std::stod(printed.Db[80]), c.FortyDown);
  }
}

TEST(SpectrumCli, RefusesWhatMakesNoSenseAndNeverWritesAWavFile) {
  TTempDir dir;
  // Ten seconds of 10 Hz at 256 Hz.
  const std::string edf =
      testing::ToneRecordingFile({testing::TTestTone{10, 100}}, 256, 10).Write(dir / "tone.edf");
  const ChildOutcome ok = RunEdf2Wav({"--spectrum", edf});
  ASSERT_EQ(ok.Status, 0) << ok.Err;
  EXPECT_EQ(ParseSpectra(ok.Out).front().PeakHz, 10);

  struct TCase {
    std::vector<std::string> Arguments;
    std::string Error;
  };
  for (const TCase& c : std::vector<TCase>{
           {{"--spectrum", "--window", "0"}, "--window must be a positive number of seconds"},
           {{"--spectrum", "--window", "-2"}, "--window must be a positive number of seconds"},
           {{"--spectrum", "--window", "0.001"}, "holds fewer than 2 samples at 256 Hz"},
           {{"--spectrum", "--window", "20"},
            "the window of 20 s (5120 samples) is longer than the stretch (2560 samples)"},
           {{"--spectrum", "--start", "9"}, "longer than the stretch (256 samples)"},
           {{"--spectrum", "--window", "1e6"}, "16777216 samples a window may hold"},
           {{"--spectrum", "--start", "20"}, "The time window starts at 20 s, not before the end"},
           {{"--spectrum", "-c", "2"}, "Channel 2"},
           {{"--spectrum", "-o", "x.wav"}, "--spectrum and --output exclude each other"},
           {{"--spectrum", "--markers"}, "--spectrum and --markers exclude each other"},
           {{"--spectrum", "--clips"}, "--spectrum and --clips exclude each other"},
           {{"--spectrum", "--list"}, "--spectrum and --list exclude each other"},
           {{"--spectrum", "--no-highpass"}, "--spectrum and --no-highpass exclude each other"},
           {{"--spectrum", "-p", "emg"}, "--spectrum and --preset exclude each other"},
           {{"--spectrum", "--lowpass", "128"}, "128 Hz does not fit the signal 1"},
           {{"--spectrum", "--bandpass", "12", "8"}, "low edge 12 Hz"},
           {{"--window", "2"}, "--window needs --spectrum"},
           {{"--json"}, "--json needs --list or --spectrum"},
       }) {
    std::vector<std::string> arguments = c.Arguments;
    arguments.push_back(edf);
    const ChildOutcome run = RunEdf2Wav(arguments);
    EXPECT_EQ(run.Status, 2) << c.Error;
    EXPECT_NE(run.Err.find(c.Error), std::string::npos) << run.Err;
    EXPECT_EQ(run.Out, "") << c.Error;
  }
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
    EXPECT_NE(entry.path().extension(), ".wav") << entry.path();
}

}  // namespace
}  // namespace korvane
