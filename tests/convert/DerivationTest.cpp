// Tests of derived channels through the conversion run: a channel less another signal or the
// average, in physical values whatever each signal's calibration, against a reading of the
// samples made here; the plain channel beside a derived one keeps its bytes; the problems a
// reference can have, under a full-stop and a comma locale.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "Conversion.h"
#include "ConversionTexts.h"
#include "FormatSettings.h"
#include "TestConvert.h"
#include "TestEdf.h"
#include "TestSettings.h"
#include "TestSupport.h"
#include "TestWav.h"
#include "uEDFFile.h"
#include "uFilter.h"

namespace korvane {
namespace {

using K = TConversionProblemKind;
using testing::TTempDir;
using testing::TTestEdfFile;
using testing::TWavContents;

constexpr int kRate = 256;
constexpr int kRecords = 40;  // more than a batch of records read ahead

// A signal's calibration as its header gives it.
struct TCalibration {
  double PhysMin;
  double PhysMax;
  int32_t DigMin;
  int32_t DigMax;
  std::string Unit = "uV";
};

// The digital sample of physical value `p` under `c`, rounded and held to the digital limits.
int32_t Digital(double p, const TCalibration& c) {
  if (c.PhysMax == c.PhysMin) return static_cast<int32_t>(std::clamp(p, -32768.0, 32767.0));
  const double d =
      (p - c.PhysMin) * (double(c.DigMax) - c.DigMin) / (c.PhysMax - c.PhysMin) + c.DigMin;
  return static_cast<int32_t>(std::clamp(std::nearbyint(d), double(c.DigMin), double(c.DigMax)));
}

// A physical value read from a digital sample, as the header defines it.
long double Physical(int32_t d, const TCalibration& c) {
  return static_cast<long double>(c.PhysMin) +
         (static_cast<long double>(d) - c.DigMin) *
             (static_cast<long double>(c.PhysMax) - c.PhysMin) /
             (static_cast<long double>(c.DigMax) - c.DigMin);
}

// A recording of signals at the given calibrations and samples per record, each signal's
// physical value at sample i given by `value(s, i)`.
TTestEdfFile Recording(const std::vector<TCalibration>& calibrations, std::vector<int> layout,
                       std::function<double(int s, int i)> value, bool bdf = false) {
  TTestEdfFile file = bdf ? TTestEdfFile::Bdf(layout, kRecords) : TTestEdfFile(layout, kRecords);
  for (size_t s = 0; s < calibrations.size(); ++s) {
    const TCalibration& c = calibrations[s];
    const int si = static_cast<int>(s);
    file.SetSignal(si, esfPhysimin, std::to_string(c.PhysMin).substr(0, 8))
        .SetSignal(si, esfPhysimax, std::to_string(c.PhysMax).substr(0, 8))
        .SetSignal(si, esfDigimin, std::to_string(c.DigMin))
        .SetSignal(si, esfDigimax, std::to_string(c.DigMax))
        .SetSignal(si, esfPhysidim, c.Unit)
        .SetSignal(si, esfSignalLabel, "EEG " + std::to_string(s + 1));
  }
  auto digital = [calibrations, layout, value](int r, int s, int j) {
    const TCalibration& c = calibrations[static_cast<size_t>(s)];
    return Digital(value(s, r * layout[static_cast<size_t>(s)] + j), c);
  };
  if (bdf)
    file.Samples24 = digital;
  else
    file.Samples = [digital](int r, int s, int j) {
      return static_cast<int16_t>(digital(r, s, j));
    };
  return file;
}

double Sine(double amplitude, double frequency, int i) {
  return amplitude * std::sin(2 * std::numbers::pi * frequency * i / kRate);
}

// The values a derived channel takes, read here: (physical of `signal` - mean physical of
// `reference`) x 65534 / 1000, from the samples the file holds.
std::vector<double> DerivedValues(const TTestEdfFile& file,
                                  const std::vector<TCalibration>& calibrations, int signal,
                                  const std::vector<int>& reference) {
  std::vector<double> values;
  for (int i = 0; i < kRecords * kRate; ++i) {
    const auto physical = [&](int s) {
      return Physical(file.StoredSample(i / kRate, s, i % kRate),
                      calibrations[static_cast<size_t>(s)]);
    };
    long double mean = 0;
    for (const int s : reference) mean += physical(s);
    mean /= static_cast<long double>(reference.size());
    values.push_back(static_cast<double>((physical(signal) - mean) * 65534.0L / 1000.0L));
  }
  return values;
}

// The samples the run writes of such values: as they are, rounded and held, or through a
// high-pass filter of its own at `cutoff` Hz.
std::vector<int16_t> Written(const std::vector<double>& values, std::optional<double> cutoff) {
  std::vector<int16_t> out(values.size());
  if (!cutoff) {
    for (size_t i = 0; i < values.size(); ++i)
      out[i] = static_cast<int16_t>(std::clamp(std::nearbyint(values[i]), -32768.0, 32767.0));
    return out;
  }
  THPFilter hp;
  hp.SetInputKind(TSampleKind::skFloat64);
  hp.SetSetting(kSampleFrequencySetting, kRate);
  hp.SetSetting(kFilterGainSetting, 1.0);
  hp.SetSetting(kCutoffSetting, *cutoff);
  hp.Reset();
  hp.Filter(values.data(), out.data(), 0, static_cast<int32_t>(values.size()) - 1, 0);
  return out;
}

// Every sample within 1 of the one expected.
::testing::AssertionResult WithinOne(const std::vector<int16_t>& got,
                                     const std::vector<int16_t>& expected) {
  if (got.size() != expected.size())
    return ::testing::AssertionFailure() << got.size() << " samples, not " << expected.size();
  for (size_t i = 0; i < got.size(); ++i)
    if (std::abs(int32_t{got[i]} - expected[i]) > 1)
      return ::testing::AssertionFailure()
             << "sample " << i << ": " << got[i] << ", expected " << expected[i];
  return ::testing::AssertionSuccess();
}

// One channel of stereo samples.
std::vector<int16_t> ChannelOf(const std::vector<int16_t>& samples, int channel) {
  std::vector<int16_t> out;
  for (size_t i = static_cast<size_t>(channel); i < samples.size(); i += 2)
    out.push_back(samples[i]);
  return out;
}

class DerivationTest : public ::testing::Test {
protected:
  ScopedFormatSettings m_Settings{testing::DotSettings()};
  TTempDir m_Dir;

  std::filesystem::path Edf() const { return m_Dir / "rec.edf"; }

  TConversionRequest Request(int channel, TReference reference,
                             std::optional<double> cutoff) const {
    TConversionRequest request;
    request.WavFileName = (m_Dir / "rec.wav").string();
    request.ReplayRate = 44100;
    request.Channel1 = channel;
    request.Reference1 = reference;
    request.FilterOn = cutoff.has_value();
    request.Cutoff = cutoff.value_or(0);
    return request;
  }

  TWavContents Convert(const TTestEdfFile& file, const TConversionRequest& request,
                       TConversionThreads threads = TConversionThreads::Sequential) {
    file.Write(Edf());
    return testing::Convert(Edf(), request, threads);
  }
};

constexpr TReference kSignal2{.Kind = TReferenceKind::Signal, .Signal = 2};
constexpr TReference kAverage{.Kind = TReferenceKind::Average};

// A and B share a large common signal and an offset; A also holds a 10 Hz tone of 60 uV. The
// bipolar channel holds the tone alone, whatever the two calibrations, and every sample lies
// within 1 of the reading made here, with the filter and without, read ahead or not.
TEST_F(DerivationTest, ABipolarChannelHoldsOnlyWhatDiffers) {
  const TCalibration a{-1000, 1000, -32768, 32767};
  const struct {
    const char* Name;
    TCalibration B;
    bool Bdf;
  } cases[] = {
      {"same calibration", a, false},
      {"another digital range and an offset", {-800, 1200, -2048, 2047}, false},
      {"another physical range", {-900, 900, -32768, 32767}, false},
      {"reversed physical limits", {1000, -1000, -32768, 32767}, false},
      {"24-bit, another range and an offset", {-700, 1300, -8388608, 8388607}, true},
  };
  const auto value = [](int s, int i) {
    const double common = 150 + Sine(400, 3, i) + Sine(200, 47, i);
    return s == 0 ? common + Sine(60, 10, i) : common;
  };
  for (const auto& c : cases) {
    TCalibration first = a;
    if (c.Bdf) first.DigMin = -8388608, first.DigMax = 8388607;
    const std::vector<TCalibration> calibrations{first, c.B};
    const TTestEdfFile file = Recording(calibrations, {kRate, kRate}, value, c.Bdf);
    const std::vector<double> values = DerivedValues(file, calibrations, 0, {1});
    for (const std::optional<double> cutoff : {std::optional<double>{}, std::optional<double>{0.5}})
      for (const TConversionThreads threads :
           {TConversionThreads::Sequential, TConversionThreads::ReadAhead}) {
        SCOPED_TRACE(std::string(c.Name) + (cutoff ? ", filter" : ", no filter") +
                     (threads == TConversionThreads::ReadAhead ? ", read ahead" : ""));
        const TWavContents wav = Convert(file, Request(1, kSignal2, cutoff), threads);
        EXPECT_TRUE(testing::WavConsistent(wav));
        EXPECT_TRUE(WithinOne(wav.Samples, Written(values, cutoff)));
        if (cutoff) continue;
        // Only the tone: what is left lies within the two signals' digital steps.
        const double step =
            std::abs((a.PhysMax - a.PhysMin) / (double(first.DigMax) - first.DigMin)) / 2 +
            std::abs((c.B.PhysMax - c.B.PhysMin) / (double(c.B.DigMax) - c.B.DigMin)) / 2;
        double worst = 0;
        for (size_t i = 0; i < wav.Samples.size(); ++i)
          worst = std::max(worst,
                           std::abs(wav.Samples[i] / 65.534 - Sine(60, 10, static_cast<int>(i))));
        EXPECT_LE(worst, step + 0.02);
      }
  }
}

// The average of the signals of the channel's rate and unit with a calibration, the channel's
// own among them: signals of another rate, another unit or none leave it as it is.
TEST_F(DerivationTest, TheAverageTakesTheSignalsOfTheChannelsKind) {
  const std::vector<TCalibration> calibrations{
      {-1000, 1000, -32768, 32767},         {-500, 1500, -2048, 2047},
      {-900, 900, -32768, 32767},           {-1000, 1000, -32768, 32767},
      {-10, 10, -32768, 32767, "mV"},       {0, 0, -32768, 32767},
      {-1000, 1000, -32768, 32767, "\xB5V"}};
  // Signal 4 at half the rate, 5 in mV, 6 without a calibration; 7 in uV written with the
  // micro sign, so one of the average.
  const std::vector<int> layout{kRate, kRate, kRate, kRate / 2, kRate, kRate, kRate};
  const auto value = [](int s, int i) {
    switch (s) {
      case 0: return 100 + Sine(300, 5, i);
      case 1: return -200 + Sine(250, 7, i);
      case 2: return Sine(400, 11, i);
      case 6: return 50 + Sine(100, 2, i);
      default: return 700 + Sine(200, 13, i);
    }
  };
  const TTestEdfFile file = Recording(calibrations, layout, value);
  for (const int channel : {1, 2, 7}) {
    SCOPED_TRACE("channel " + std::to_string(channel));
    const std::vector<double> values = DerivedValues(file, calibrations, channel - 1, {0, 1, 2, 6});
    const TWavContents wav = Convert(file, Request(channel, kAverage, std::nullopt));
    EXPECT_TRUE(WithinOne(wav.Samples, Written(values, std::nullopt)));
  }
}

// In stereo the plain channel beside a derived one is written as in a run of its own, for
// both widths of sample, filtered, scaled or as recorded.
TEST_F(DerivationTest, APlainChannelBesideADerivedOneKeepsItsBytes) {
  const auto value = [](int s, int i) { return Sine(300 + 100 * s, 3 + s, i) + 20 * s; };
  for (const bool bdf : {false, true}) {
    const TCalibration c{-1000, 1000, bdf ? -8388608 : -32768, bdf ? 8388607 : 32767};
    const TTestEdfFile file = Recording({c, c, c}, {kRate, kRate, kRate}, value, bdf);
    for (const std::optional<double> cutoff : {std::optional<double>{}, std::optional<double>{1}})
      for (const TLevelMode level : {TLevelMode::AsRecorded, TLevelMode::Gain}) {
        SCOPED_TRACE(std::string(bdf ? "BDF" : "EDF") + (cutoff ? ", filter" : ", no filter") +
                     (level == TLevelMode::Gain ? ", gain" : ""));
        TConversionRequest plain = Request(1, {}, cutoff);
        plain.Level = {.Mode = level, .GainDb = 6};
        const std::vector<int16_t> alone = Convert(file, plain).Samples;
        TConversionRequest stereo = plain;
        stereo.Stereo = true;
        stereo.Channel2 = 2;
        stereo.Reference2 = {.Kind = TReferenceKind::Signal, .Signal = 3};
        const std::vector<int16_t> both =
            Convert(file, stereo, TConversionThreads::ReadAhead).Samples;
        EXPECT_EQ(ChannelOf(both, 0), alone);
      }
  }
}

// Every way a run goes (a level, subsampling without aliasing, a causal or zero-phase band)
// takes the derived values, and writes the same bytes reading ahead as reading record by
// record. Normalised, the loudest written sample sits at the peak asked for.
TEST_F(DerivationTest, EveryPathTakesTheDerivedValuesAheadOrNot) {
  const TCalibration a{-1000, 1000, -32768, 32767};
  const TCalibration b{-800, 1200, -2048, 2047};
  const auto value = [](int s, int i) {
    return 150 + Sine(400, 3, i) + (s == 0 ? Sine(60, 10, i) : 0);
  };
  const TTestEdfFile file = Recording({a, b}, {kRate, kRate}, value);
  const struct {
    const char* Name;
    std::function<void(TConversionRequest&)> Set;
  } cases[] = {
      {"normalised",
       [](TConversionRequest& r) { r.Level = {.Mode = TLevelMode::Normalise, .PeakDbfs = -1}; }},
      {"a gain, k = 2",
       [](TConversionRequest& r) {
         r.Level = {.Mode = TLevelMode::Gain, .GainDb = 12};
         r.SubSample = 2;
       }},
      {"resampled, k = 4",
       [](TConversionRequest& r) {
         r.SubSample = 4;
         r.Resample = true;
       }},
      {"a causal band",
       [](TConversionRequest& r) { r.Band = {.Pass = TBandPass::BandPass, .Low = 5, .High = 20}; }},
      {"a zero-phase band, normalised",
       [](TConversionRequest& r) {
         r.Band = {.Pass = TBandPass::LowPass, .High = 30, .ZeroPhase = true};
         r.Level = {.Mode = TLevelMode::Normalise, .PeakDbfs = -1};
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TConversionRequest derived = Request(1, kSignal2, 0.5);
    c.Set(derived);
    TConversionRequest plain = derived;
    plain.Reference1 = {};
    const std::vector<int16_t> sequential = Convert(file, derived).Samples;
    EXPECT_EQ(Convert(file, derived, TConversionThreads::ReadAhead).Samples, sequential);
    EXPECT_NE(Convert(file, plain).Samples, sequential);
    if (derived.Level.Mode == TLevelMode::Normalise) {
      int32_t loudest = 0;
      for (const int16_t sample : sequential)
        loudest = std::max(loudest, std::abs(int32_t{sample}));
      EXPECT_NEAR(loudest, 32767 * std::pow(10, -1.0 / 20), 1);
    }
  }
}

// What a reference can have wrong, as both doors read the texts, in a full-stop and a comma
// locale.
TEST_F(DerivationTest, TheProblemsOfAReference) {
  const std::vector<TCalibration> calibrations{{-1000, 1000, -32768, 32767},
                                               {-1000, 1000, -32768, 32767},
                                               {-1000, 1000, -32768, 32767},
                                               {-10, 10, -32768, 32767, "mV"},
                                               {0, 0, -32768, 32767}};
  const TTestEdfFile file = Recording(calibrations, {kRate, kRate / 2, kRate, kRate, kRate},
                                      [](int, int i) { return Sine(100, 3, i); });
  file.Write(Edf());
  const auto recording = testing::OpenEdf(Edf());
  const struct {
    std::string Channel;
    std::string Reference;
    std::vector<K> Kinds;
    std::string Text;  // of the first problem, when given
  } cases[] = {
      {"1", "", {}, ""},
      {"1", " 3 ", {}, ""},
      {"1", "AVERAGE", {}, ""},
      {"1",
       "T5",
       {K::ReferenceNotASignal},
       "The reference \"T5\" of channel 1 is neither a signal number nor \"average\""},
      {"1", "1,5", {K::ReferenceNotASignal}, ""},
      {"1", "6", {K::ReferenceOutOfRange}, "The reference 6 is outside the signals 1..5"},
      {"1", "0", {K::ReferenceOutOfRange}, ""},
      {"1",
       "2",
       {K::ReferenceRateDiffers},
       "The signal 1 \"EEG 1\" (256 Hz) and its reference, signal 2 \"EEG 2\" (128 Hz), differ "
       "in sampling frequency; a derived channel needs a reference of the same rate"},
      {"1",
       "4",
       {K::ReferenceUnitDiffers},
       "The signal 1 \"EEG 1\" (256 Hz) is in \"uV\" and its reference, signal 4 \"EEG 4\" "
       "(256 Hz), in \"mV\"; a derived channel needs a reference of the same physical "
       "dimension"},
      {"1",
       "5",
       {K::ReferenceUncalibrated},
       "The signal 5 \"EEG 5\" (256 Hz) has no calibration (its physical and digital limits); a "
       "derived channel takes physical values"},
      {"5", "average", {K::ReferenceUncalibrated}, ""},
      {"5", "", {}, ""},
  };
  for (const FormatSettings& settings : {testing::DotSettings(), testing::CommaSettings()})
    for (const auto& c : cases) {
      SCOPED_TRACE(c.Channel + " against \"" + c.Reference + "\", decimal " +
                   settings.DecimalSeparator);
      TConversionTexts texts;
      texts.WavFileName = (m_Dir / "out.wav").string();
      texts.Channel1 = c.Channel;
      texts.Reference1 = c.Reference;
      texts.Reference2 = "nonsense";  // read in stereo only
      const TConversionReading reading = ReadConversionTexts(recording.get(), texts, settings);
      std::vector<K> kinds;
      for (const TConversionProblem& problem : reading.Plan.Problems) kinds.push_back(problem.Kind);
      EXPECT_EQ(kinds, c.Kinds);
      if (!c.Text.empty() && !reading.Plan.Problems.empty()) {
        EXPECT_EQ(ConversionProblemText(reading.Plan.Problems.front(), settings), c.Text);
      }
      EXPECT_EQ(ReadyToConvert(reading.Plan.Problems), c.Kinds.empty());
    }
  // The second channel's reference in stereo.
  TConversionTexts texts;
  texts.WavFileName = (m_Dir / "out.wav").string();
  texts.Stereo = true;
  texts.Channel2 = "3";
  texts.Reference2 = "4";
  const TConversionReading reading = ReadConversionTexts(recording.get(), texts);
  ASSERT_EQ(reading.Plan.Problems.size(), 1u);
  EXPECT_EQ(reading.Plan.Problems[0].Kind, K::ReferenceUnitDiffers);
}

}  // namespace
}  // namespace korvane
