// Subsampling without aliasing: the resampled run keeps the level of the pass band, leaves out
// what the sum of k samples folds back, and writes as many frames as the sum, where the sum
// would write them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "Conversion.h"
#include "Resampler.h"
#include "TestConvert.h"
#include "TestEdf.h"
#include "TestSpectra.h"
#include "TestSupport.h"
#include "TestWav.h"

namespace korvane {
namespace {

using testing::TTempDir;
using testing::TWavContents;

// The amplitude of the tone of `frequency` Hz in channel `channel` of `wav` (of `channels`
// channels at `rate` Hz), from a Blackman-Harris windowed DFT at that frequency (side lobes
// below -92 dB) over all frames but the first and last `edge`.
double ToneAmplitude(const TWavContents& wav, int channels, int channel, double rate,
                     double frequency, int edge) {
  const int frames = static_cast<int>(wav.Samples.size()) / channels;
  const int n = frames - 2 * edge;
  std::complex<double> sum = 0;
  double weights = 0;
  for (int i = 0; i < n; ++i) {
    const double x = 2 * std::numbers::pi * i / (n - 1);
    const double w =
        0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
    const double value = wav.Samples[static_cast<size_t>((edge + i) * channels + channel)];
    sum += w * value * std::polar(1.0, -2 * std::numbers::pi * frequency * i / rate);
    weights += w;
  }
  return 2 * std::abs(sum) / weights;
}

double Db(double ratio) { return 20 * std::log10(ratio); }

TConversionRequest Request(const std::filesystem::path& wav, int32_t k, bool resample) {
  TConversionRequest request;
  request.WavFileName = wav.string();
  request.WavFileNameAsGiven = true;
  request.ReplayRate = 44100;
  request.SubSample = k;
  request.Resample = resample;
  return request;
}

// A slow tone, one at 0.8 of the new half-rate and one at 1.25 of it, at the same amplitude:
// the resampled run gives the first two the level the sum gives the slow one (0.5 dB), and
// the third at least 80 dB below it where the sum folds it back. EDF and BDF, with the
// high-pass filter and without.
TEST(Resample, KeepsThePassBandsLevelAndLeavesOutWhatTheSumFoldsBack) {
  const struct {
    const char* name;
    bool bdf;
    bool filterOn;
    int fs;
    int k;
  } cases[] = {
      {"EDF, 256 Hz, k = 2, no filter", false, false, 256, 2},
      {"BDF, 256 Hz, k = 2, high-pass", true, true, 256, 2},
      {"EDF, 500 Hz, k = 5, high-pass", false, true, 500, 5},
      {"BDF, 512 Hz, k = 4, no filter", true, false, 512, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TTempDir dir;
    const double halfRate = c.fs / (2.0 * c.k);
    const double rate = static_cast<double>(c.fs) / c.k;  // the frames' rate
    const double slow = c.fs / 64.0, pass = 0.8 * halfRate, stop = 1.25 * halfRate;
    const double folded = rate - stop;  // where the sum puts the stop tone
    // The three tones summed by k (and the filter's gain of 2 at this calibration) stay
    // within 16 bits.
    const double gain = c.filterOn ? 2 : 1;
    const double amplitude = 300 / (c.k * gain);
    const auto edf = dir / "tones.edf";
    testing::ToneRecordingFile({{.Frequency = slow, .Amplitude = amplitude},
                                {.Frequency = pass, .Amplitude = amplitude},
                                {.Frequency = stop, .Amplitude = amplitude}},
                               c.fs, 40, c.bdf)
        .Write(edf);
    TConversionRequest request = Request(dir / "sum.wav", c.k, false);
    request.FilterOn = c.filterOn;
    const TWavContents summed = testing::Convert(edf, request);
    request.WavFileName = (dir / "resampled.wav").string();
    request.Resample = true;
    const TWavContents resampled = testing::Convert(edf, request);
    ASSERT_EQ(resampled.Samples.size(), summed.Samples.size());

    const int edge = static_cast<int>(rate);  // a second at either end
    // The sum's level for a slow signal: the slow tone's, less the sum's own small droop at
    // its frequency (the sum of k samples of a sine of x radians a sample is
    // sin(k x / 2) / sin(x / 2) times it).
    const double x = 2 * std::numbers::pi * slow / c.fs;
    const double droop = std::sin(c.k * x / 2) / (c.k * std::sin(x / 2));
    const double level = ToneAmplitude(summed, 1, 0, rate, slow, edge) / droop;
    EXPECT_NEAR(level, amplitude * 32.767 * c.k * gain, 0.01 * level);
    EXPECT_NEAR(Db(ToneAmplitude(resampled, 1, 0, rate, slow, edge) / level), 0, 0.05);
    EXPECT_NEAR(Db(ToneAmplitude(resampled, 1, 0, rate, pass, edge) / level), 0, 0.5);
    EXPECT_LT(Db(ToneAmplitude(resampled, 1, 0, rate, folded, edge) / level), -80);
    // The measure sees what the sum folds back.
    EXPECT_GT(Db(ToneAmplitude(summed, 1, 0, rate, folded, edge) / level), -20);
  }
}

// The resampled run writes the sum's frame count (a time window's too, stereo alike), the
// same bytes read ahead and on the calling thread, frame m at the moment of the window's
// sample m x k; a k of 1 leaves the bytes as they are.
TEST(Resample, WritesTheSumsFramesWhereTheSumWritesThem) {
  const struct {
    const char* name;
    int32_t r;
    int32_t records;
    int32_t k;
    bool stereo;
    std::optional<double> start, length;
  } cases[] = {
      {"k = 2, whole", 256, 7, 2, false, {}, {}},
      {"k = 3, records not multiples of k", 100, 11, 3, false, {}, {}},
      {"k = 7, stereo", 50, 9, 7, true, {}, {}},
      {"k = 4, a time window", 128, 12, 4, false, 2.3, 5.1},
      {"k = 5, stereo, a window to the end", 64, 10, 5, true, 3.7, {}},
      {"k = 32, one record of 33 samples", 33, 1, 32, false, {}, {}},
      {"k = 1: no change", 100, 5, 1, true, 1.5, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TTempDir dir;
    const auto edf = dir / "ramp.edf";
    testing::TTestRecording recording;
    testing::TTestSignal signal;
    signal.SamplesPerRecord = c.r;
    // A slow ramp up and down (period 8 s): where each frame lies shows in its value.
    signal.Sample = [r = c.r](int32_t q, int32_t j) {
      const double t = q + static_cast<double>(j) / r;
      return static_cast<int16_t>(std::lround(1000 * std::sin(2 * std::numbers::pi * t / 8)));
    };
    recording.Signals = {signal, signal};
    recording.Records = c.records;
    testing::WriteTestRecording(edf, recording);
    TConversionRequest request = Request(dir / "sum.wav", c.k, false);
    request.FilterOn = false;
    request.Stereo = c.stereo;
    request.Channel2 = 2;
    request.Window = {c.start, c.length};
    const TWavContents summed = testing::Convert(edf, request);
    request.Resample = true;
    request.WavFileName = (dir / "resampled.wav").string();
    const TWavContents resampled = testing::Convert(edf, request);
    request.WavFileName = (dir / "ahead.wav").string();
    const TWavContents ahead = testing::Convert(edf, request, TConversionThreads::ReadAhead);
    EXPECT_TRUE(testing::WavConsistent(resampled));
    EXPECT_GT(summed.DataSize, 0u);
    EXPECT_EQ(resampled.DataSize, summed.DataSize);
    EXPECT_EQ(ahead.Bytes, resampled.Bytes);
    if (c.k == 1) {
      EXPECT_EQ(resampled.Bytes, summed.Bytes);
      continue;
    }
    // Away from the ends, frame m is k times the ramp at the window's sample m x k.
    const int channels = c.stereo ? 2 : 1;
    const int64_t first = std::lround(c.start.value_or(0) * c.r);
    const size_t frames = resampled.Samples.size() / static_cast<size_t>(channels);
    if (frames < 8) continue;  // all of it lies at the ends
    for (size_t m = frames / 4; m < frames - frames / 4; ++m) {
      const double t = static_cast<double>(first + static_cast<int64_t>(m) * c.k) / c.r;
      const double expected = c.k * 1000 * std::sin(2 * std::numbers::pi * t / 8);
      for (int channel = 0; channel < channels; ++channel)
        ASSERT_NEAR(resampled.Samples[m * static_cast<size_t>(channels) + channel], expected,
                    2.0 + 0.01 * c.k * 1000)
            << "frame " << m;
    }
  }
}

// Normalising finds the resampled peak; a cancelled run keeps a WAV file that says what it
// holds, no more frames than the sum's.
TEST(Resample, NormalisesToTheResampledPeakAndCancelsAtARecordsEnd) {
  TTempDir dir;
  const auto edf = dir / "tone.edf";
  testing::ToneRecordingFile({{.Frequency = 3, .Amplitude = 400}}, 256, 20, true).Write(edf);
  TConversionRequest request = Request(dir / "loud.wav", 2, true);
  request.Level = {.Mode = TLevelMode::Normalise, .PeakDbfs = -1};
  const TWavContents loud = testing::Convert(edf, request);
  int peak = 0;
  for (const int16_t sample : loud.Samples) peak = std::max(peak, std::abs(int{sample}));
  EXPECT_EQ(peak, std::lround(32767 * std::pow(10.0, -1.0 / 20)));

  class TCancelAfterThree : public IConversionObserver {
  public:
    bool Cancelled() override { return ++m_Polls == 3; }

  private:
    int m_Polls = 0;
  };
  request.Level = {};
  for (const TConversionThreads threads :
       {TConversionThreads::Sequential, TConversionThreads::ReadAhead}) {
    request.WavFileName = (dir / "cancelled.wav").string();
    TCancelAfterThree observer;
    const TWavContents cancelled =
        testing::Convert(edf, request, observer, threads, TConversionResult::Cancelled);
    EXPECT_TRUE(testing::WavConsistent(cancelled));
    EXPECT_LE(cancelled.Samples.size(), 3u * 128);
  }
}

// The resampler alone: exactly W div k values whatever the pieces, the same values whatever
// the pieces, and a factor below 2 refused.
TEST(Resample, ResamplerGivesWDivKValuesWhateverThePieces) {
  const struct {
    int64_t values;
    int32_t factor;
  } cases[] = {{1, 2}, {2, 2}, {999, 2}, {10000, 3}, {4097, 16}, {50, 64}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.values) + " values, factor " + std::to_string(c.factor));
    std::vector<double> in(static_cast<size_t>(c.values) + 5);
    for (size_t i = 0; i < in.size(); ++i) in[i] = std::sin(0.01 * static_cast<double>(i)) * 100;
    std::vector<std::vector<double>> outs;
    for (const int64_t piece : {int64_t{1}, int64_t{37}, c.values + 5}) {
      TResampler resampler(c.factor, c.values);
      std::vector<double> out;
      for (int64_t i = 0; i < static_cast<int64_t>(in.size()); i += piece)
        resampler.Add(in.data() + i, std::min<int64_t>(piece, static_cast<int64_t>(in.size()) - i),
                      out);
      EXPECT_EQ(static_cast<int64_t>(out.size()), c.values / c.factor);
      EXPECT_EQ(resampler.OutputGiven(), c.values / c.factor);
      outs.push_back(out);
    }
    EXPECT_EQ(outs[0], outs[1]);
    EXPECT_EQ(outs[0], outs[2]);
  }
  EXPECT_THROW(TResampler(1, 100), std::invalid_argument);
}

}  // namespace
}  // namespace korvane
