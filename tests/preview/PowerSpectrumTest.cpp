// Tests of the power spectrum: the FFT's powers at every kind of length, the Welch estimate
// against a plain DFT, physical values, and the spectrum of a stretch of a recording with its
// peak in the recording's Hz and in the sound's.
#include "PowerSpectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <numeric>
#include <vector>

#include "PowerFft.h"
#include "ReplayFrequency.h"
#include "SpectralLoading.h"
#include "TestSettings.h"
#include "TestSpectra.h"
#include "TestSupport.h"
#include "uEDF.h"

namespace korvane {
namespace {

using testing::ReferenceWelch;
using testing::TTempDir;
using testing::TTestTone;

// A signal with a few tones, a slow drift and some noise (so that no frequency lies much
// further below the loudest than a recording's would).
std::vector<int32_t> Wiggle(std::size_t count, int32_t offset = 0) {
  std::vector<int32_t> samples(count);
  uint32_t noise = 12345;
  for (std::size_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(i);
    noise = noise * 1664525u + 1013904223u;
    samples[i] =
        offset +
        static_cast<int32_t>(std::lround(3000 * std::sin(0.31 * t) + 900 * std::sin(1.7 * t + 0.4) +
                                         40 * std::sin(2.9 * t) + 0.02 * t * t / (1 + 1e-4 * t) +
                                         static_cast<double>(noise >> 24) - 128));
  }
  return samples;
}

TEST(TPowerFft, PowersOfEveryKindOfLengthMatchAPlainDftInBothPrecisions) {
  // Powers of two and small factors go straight through the library (real or complex), a
  // length with a large prime factor through the chirp transform.
  for (const int32_t n : {2, 7, 10, 256, 134, 1000, 4096, 10007}) {
    SCOPED_TRACE(n);
    const std::vector<int32_t> wiggle = Wiggle(static_cast<std::size_t>(n));
    std::vector<double> in(wiggle.size());
    for (std::size_t j = 0; j < in.size(); ++j) in[j] = wiggle[j] % 5000;
    double total = 0;
    std::vector<double> expected(static_cast<std::size_t>(n / 2 + 1)), cosines(in.size()),
        sines(in.size());
    for (std::size_t j = 0; j < in.size(); ++j) {
      cosines[j] = std::cos(2 * std::numbers::pi * static_cast<double>(j) / n);
      sines[j] = std::sin(2 * std::numbers::pi * static_cast<double>(j) / n);
    }
    for (std::size_t k = 0; k < expected.size(); ++k) {
      double re = 0, im = 0;
      for (std::size_t j = 0; j < in.size(); ++j) {
        const std::size_t at = (k * j) % in.size();
        re += in[j] * cosines[at];
        im -= in[j] * sines[at];
      }
      expected[k] = re * re + im * im;
      total += expected[k];
    }

    TPowerFft single(n, TFftPrecision::Single);
    ASSERT_EQ(single.Bins(), n / 2 + 1);
    const std::vector<float> in32(in.begin(), in.end());
    std::vector<float> power32(expected.size());
    single.Power(in32.data(), power32.data());
    TPowerFft precise(n, TFftPrecision::Double);
    std::vector<double> power64(expected.size());
    precise.Power(in.data(), power64.data());
    for (std::size_t k = 0; k < expected.size(); ++k) {
      ASSERT_NEAR(power32[k], expected[k], 2e-6 * total) << "bin " << k;
      ASSERT_NEAR(power64[k], expected[k], 1e-12 * total) << "bin " << k;
    }
    EXPECT_THROW(single.Power(in.data(), power64.data()), std::logic_error);

    // Four windows at once, each in a lane of its own: the values, the values times -0.5 and
    // times 2 (powers times 0.25 and 4), and the values in circular reverse (the same powers).
    const float factors[4] = {1, -0.5f, 2, 1};
    std::vector<float> windows[4], powers[4];
    for (std::size_t w = 0; w < 4; ++w) {
      for (std::size_t j = 0; j < in32.size(); ++j)
        windows[w].push_back(w == 3 ? in32[(in32.size() - j) % in32.size()] : factors[w] * in32[j]);
      powers[w].resize(expected.size());
    }
    const float* four[4] = {windows[0].data(), windows[1].data(), windows[2].data(),
                            windows[3].data()};
    float* fourPowers[4] = {powers[0].data(), powers[1].data(), powers[2].data(), powers[3].data()};
    single.PowerOfFour(four, fourPowers);
    for (std::size_t w = 0; w < 4; ++w)
      for (std::size_t k = 0; k < expected.size(); ++k) {
        const double square = static_cast<double>(factors[w]) * factors[w];
        ASSERT_NEAR(powers[w][k], square * expected[k], 2e-6 * square * total)
            << "window " << w << ", bin " << k;
      }
  }
}

TEST(TWelchEstimator, MatchesAPlainWelchWhateverTheBatchesAndSegment) {
  struct TCase {
    int32_t N;
    std::size_t Samples;
    std::size_t Batch;  // samples handed over at a time
    int32_t Offset;     // a 24-bit signal's offset, removed with each window's mean
  };
  const TPhysicalScale scale = PhysicalScale(-1000, 1000, -8388608, 8388607);
  for (const TCase& c : std::vector<TCase>{
           {512, 5000, 5000, 0},         // even N, hop N/2, a partial window left out
           {13, 400, 7, 0},              // odd N: hop (N+1)/2, the last bin doubled too
           {200, 1999, 1, 7000000},      // one sample at a time, a large offset
           {1000, 1000, 333, -3000000},  // a single window
       }) {
    SCOPED_TRACE(c.N);
    const std::vector<int32_t> digital = Wiggle(c.Samples, c.Offset);
    TWelchEstimator estimator(c.N, 256, scale);
    for (std::size_t i = 0; i < digital.size(); i += c.Batch)
      estimator.Add(
          std::span<const int32_t>(digital).subspan(i, std::min(c.Batch, digital.size() - i)));
    const TWelchSpectrum ours = estimator.Result();

    std::vector<double> physical(digital.size());
    for (std::size_t i = 0; i < digital.size(); ++i) physical[i] = scale(digital[i]);
    const std::vector<double> reference = ReferenceWelch(physical, 256, c.N);
    ASSERT_EQ(ours.Power.size(), reference.size());
    EXPECT_EQ(ours.Windows, (static_cast<int64_t>(c.Samples) - c.N) / (c.N - c.N / 2) + 1);
    for (std::size_t k = 0; k < reference.size(); ++k)
      ASSERT_NEAR(PowerDb(ours.Power[k]), PowerDb(reference[k]), 0.01) << "bin " << k;
    EXPECT_DOUBLE_EQ(ours.Frequency(ours.Power.size() - 1), (c.N / 2) * 256.0 / c.N);
  }
}

TEST(PhysicalScale, FollowsTheHeaderFormula) {
  struct TCase {
    double Physimin, Physimax, Digimin, Digimax, Digital, Physical;
  };
  for (const TCase& c : std::vector<TCase>{
           {-3276.8, 3276.7, -32768, 32767, 1, 0.1},
           {-100, 100, -2048, 2047, -2048, -100},
           {-100, 100, -2048, 2047, 2047, 100},
           {8711, -8711, -32768, 32767, 32767, -8711},  // a negative gain
           {0, 1, 5, 5, 7, 7},                          // no digital range: left as it is
       }) {
    const TPhysicalScale scale = PhysicalScale(c.Physimin, c.Physimax, c.Digimin, c.Digimax);
    EXPECT_NEAR(scale(c.Digital), c.Physical, 1e-9) << c.Physimin << ".." << c.Physimax;
  }
}

TEST(SpectrumSegmentSamples, SecondsTimesTheRateRounded) {
  EXPECT_EQ(SpectrumSegmentSamples(2, 256), 512);
  EXPECT_EQ(SpectrumSegmentSamples(1.5, 12.8), 19);  // 19.2
  EXPECT_EQ(SpectrumSegmentSamples(0.05, 250), 13);  // 12.5: half away from zero
  EXPECT_EQ(SpectrumSegmentSamples(0.001, 256), 0);  // not even one sample
  EXPECT_EQ(SpectrumSegmentSamples(-1, 256), 0);
  EXPECT_EQ(SpectrumSegmentSamples(NAN, 256), 0);
  EXPECT_EQ(SpectrumSegmentSamples(1e30, 256), INT32_MAX);
  EXPECT_EQ(StretchSegmentSamples(256, 5000), 512);  // the default 2 s
  EXPECT_EQ(StretchSegmentSamples(256, 300), 300);   // a shorter selection: one window of it
  EXPECT_EQ(StretchSegmentSamples(256, 1), 0);
}

class StretchSpectrumTest : public ::testing::Test {
protected:
  // 10 Hz (100 uV) for the first 10 s, 40 Hz (25 uV) for the next 10 s, at 256 Hz.
  void SetUp() override {
    testing::ToneRecordingFile({TTestTone{10, 100, 0, 10}, TTestTone{40, 25, 10, 20}}, 256, 20)
        .Write(m_Path);
  }
  TTempDir m_Dir;
  std::filesystem::path m_Path = m_Dir / "tones.edf";
};

TEST_F(StretchSpectrumTest, ASelectionOverOneTonePeaksAtItAndItsSoundFollowsTheReplay) {
  const auto file = testing::OpenEdf(m_Path);
  struct TCase {
    TSampleSpan Stretch;
    double Tone;
    double Amplitude;
  };
  for (const TCase& c :
       std::vector<TCase>{{{0, 2560}, 10, 100}, {{2560, 2560}, 40, 25}, {{3000, 1000}, 40, 25}}) {
    SCOPED_TRACE(c.Tone);
    const int32_t n = StretchSegmentSamples(256, c.Stretch.Count);
    const TWelchSpectrum spectrum = StretchSpectrum(*file, 0, c.Stretch, n);
    const std::size_t peak = spectrum.PeakBin();
    EXPECT_EQ(spectrum.Frequency(peak), c.Tone);
    // A sine of amplitude A at a bin's frequency: density A^2 / 2 over the Hann window's
    // noise bandwidth, 1.5 bins.
    EXPECT_NEAR(PowerDb(spectrum.Power[peak]),
                PowerDb(c.Amplitude * c.Amplitude / 2 / (1.5 * 256.0 / n)), 0.1);

    // Where the peak sounds: the frequency times the acceleration, whatever the preset's rate
    // and subsample factor, in any regional settings.
    const FormatSettings comma = testing::CommaSettings();
    for (const TReplayPreset preset :
         {TReplayPreset::EEGDefault, TReplayPreset::EMGDefault, TReplayPreset::To44100}) {
      const TPresetTexts texts = ApplyReplayPreset(preset, "256", "", "1", comma);
      const double replay = *ParseFrequencyText(texts.ReplayText, comma);
      const int32_t k = std::stoi(texts.SubSampleText);
      const double acceleration = replay * k / 256;
      EXPECT_NEAR(SoundFrequency(spectrum.Frequency(peak), replay, k, 256), c.Tone * acceleration,
                  1e-9)
          << texts.ReplayText << " Hz, k = " << k;
    }
  }
  // The EEG preset at 256 Hz: 51200 Hz is too high, so k = 2 at 25600 Hz: 10 Hz sounds at 2 kHz.
  EXPECT_EQ(SoundFrequency(10, 25600, 2, 256), 2000);
}

TEST_F(StretchSpectrumTest, ReadsOnlyTheStretchAndStopsWhenCancelled) {
  const auto file = testing::OpenEdf(m_Path);
  std::vector<int32_t> read;
  ASSERT_TRUE(ReadSignalStretch(*file, 0, {300, 700}, nullptr, [&](std::span<const int32_t> s) {
    read.insert(read.end(), s.begin(), s.end());
  }));
  ASSERT_EQ(read.size(), 700u);
  const testing::TTestEdfFile written =
      testing::ToneRecordingFile({TTestTone{10, 100, 0, 10}, TTestTone{40, 25, 10, 20}}, 256, 20);
  for (std::size_t i = 0; i < read.size(); ++i) {
    const auto at = static_cast<int>(300 + i);
    ASSERT_EQ(read[i], written.StoredSample(at / 256, 0, at % 256)) << i;
  }
  const std::atomic<bool> cancel{true};
  EXPECT_TRUE(StretchSpectrum(*file, 0, {0, 5120}, 512, &cancel).Power.empty());
  EXPECT_THROW(StretchSpectrum(*file, 0, {0, 100}, 512), std::invalid_argument);
}

TEST_F(StretchSpectrumTest, TheWindowsLoadOpensTheRecordingAnewAndNeverRaises) {
  const std::atomic<bool> go{false};
  const TStretchSpectrumLoad load = LoadStretchSpectrum({m_Path.string(), 0, {2560, 2560}}, go);
  EXPECT_EQ(load.Error, "");
  EXPECT_FALSE(load.Cancelled);
  const auto file = testing::OpenEdf(m_Path);
  EXPECT_EQ(load.Spectrum.Power, StretchSpectrum(*file, 0, {2560, 2560}, 512).Power);

  const std::atomic<bool> stop{true};
  EXPECT_TRUE(LoadStretchSpectrum({m_Path.string(), 0, {0, 5120}}, stop).Cancelled);
  EXPECT_TRUE(LoadStretchSpectrum({m_Path.string(), 0, {0, 1}}, go).Spectrum.Power.empty());
  EXPECT_NE(LoadStretchSpectrum({(m_Dir / "none.edf").string(), 0, {0, 512}}, go).Error, "");
  EXPECT_NE(LoadStretchSpectrum({m_Path.string(), 5, {0, 512}}, go).Error, "");  // no signal 6
}

}  // namespace
}  // namespace korvane
