// Tests of the band marked in the preview: the filter's magnitude against values worked by hand
// (edges chosen where the tangents are 1, sqrt 3 and 1/sqrt 3), the band a drag marks on an
// array or a spectrum, the rows it shades, its words, and the band the preview's state holds.
#include "ListeningBand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "PreviewState.h"
#include "TestSettings.h"

namespace korvane {
namespace {

constexpr double kPi = std::numbers::pi;

TListeningBand LowPass(double cutoff, int32_t order, bool zeroPhase = false) {
  return {TListeningBandKind::LowPass, 0, cutoff, {}, order, zeroPhase};
}
TListeningBand BandPass(double low, double high, int32_t order = kPreviewBandOrder) {
  return {TListeningBandKind::BandPass, low, high, {}, order};
}
TListeningBand Notches(std::vector<double> frequencies) {
  return {TListeningBandKind::Notch, 0, 0, std::move(frequencies)};
}

// The frequency at 200 Hz whose tan(pi f / fs) is `t`.
double At(double t) { return 200 / kPi * std::atan(t); }

TEST(ListeningBand, MagnitudeOfTheDigitalFilters) {
  const double r3 = std::sqrt(3.0);
  // fs 200 Hz. Low-pass at 50 Hz: tan(pi fc / fs) = 1, so L = tan(pi f / fs). Band-pass from
  // 33.3 to 66.7 Hz: W1 = 1/sqrt 3, W2 = sqrt 3, W1 W2 = 1, W2 - W1 = 2/sqrt 3, so at W = 2 (and
  // at W = 1/2) L = 3 sqrt 3 / 4, L^2 = 27/16. Notch at 50 Hz: w0 = pi/2, beta = tan(pi/120),
  // |H|^2 = cos^2 w / (cos^2 w + beta^2 sin^2 w): 0 at 50 Hz, 1/2 at 50 -+ 50/30/2 Hz,
  // cos^2(pi/120) at 25 and 75 Hz.
  const double beta25 = std::tan(kPi / 240);  // the notch at 25 Hz: w0 = pi/4
  struct Case {
    const char* name;
    TListeningBand band;
    double frequency;
    double magnitude;
  } cases[] = {
      {"low-pass at 0 Hz", LowPass(50, 4), 0, 1},
      {"low-pass at its cutoff", LowPass(50, 4), 50, 1 / std::sqrt(2.0)},
      {"low-pass of order 7 at its cutoff", LowPass(50, 7), 50, 1 / std::sqrt(2.0)},
      {"low-pass order 2, L = 1/sqrt 3", LowPass(50, 2), 200.0 / 6, std::sqrt(0.9)},
      {"low-pass order 1, L = sqrt 3", LowPass(50, 1), 200.0 / 3, 0.5},
      {"low-pass order 4, L = sqrt 3", LowPass(50, 4), 200.0 / 3, 1 / std::sqrt(82.0)},
      {"low-pass at half the sampling frequency", LowPass(50, 1), 100, 0},
      {"zero-phase low-pass: squared", LowPass(50, 1, true), 200.0 / 3, 0.25},
      {"band-pass at its centre", BandPass(At(1 / r3), At(r3)), 50, 1},
      {"band-pass at its low edge", BandPass(At(1 / r3), At(r3)), 200.0 / 6, 1 / std::sqrt(2.0)},
      {"band-pass at its high edge", BandPass(At(1 / r3), At(r3), 3), 200.0 / 3,
       1 / std::sqrt(2.0)},
      {"band-pass order 1 at W = 2", BandPass(At(1 / r3), At(r3), 1), At(2), 4 / std::sqrt(43.0)},
      {"band-pass order 1 at W = 1/2", BandPass(At(1 / r3), At(r3), 1), At(0.5),
       4 / std::sqrt(43.0)},
      {"band-pass order 2 at W = 2", BandPass(At(1 / r3), At(r3), 2), At(2), 16 / std::sqrt(985.0)},
      {"band-pass at 0 Hz", BandPass(At(1 / r3), At(r3)), 0, 0},
      {"notch at its frequency", Notches({50}), 50, 0},
      {"notch at 0 Hz", Notches({50}), 0, 1},
      {"notch at half the sampling frequency", Notches({50}), 100, 1},
      {"notch at its low -3 dB point", Notches({50}), 50 - 50.0 / 60, 1 / std::sqrt(2.0)},
      {"notch at its high -3 dB point", Notches({50}), 50 + 50.0 / 60, 1 / std::sqrt(2.0)},
      {"notch an octave below", Notches({50}), 25, std::cos(kPi / 120)},
      {"two notches multiply", Notches({25, 50}), 75,
       std::cos(kPi / 120) / std::sqrt(1 + beta25 * beta25 / 4)},
      {"a notch at the other's frequency", Notches({25, 50}), 25, 0},
      {"a low-pass at half the sampling frequency is none", LowPass(100, 4), 99, 1},
      {"a band-pass upside down is none", BandPass(60, 40), 10, 1},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(BandMagnitude(c.band, c.frequency, 200), c.magnitude, 1e-9) << c.name;
  EXPECT_EQ(BandMagnitude(LowPass(50, 4), 10, 0), 1) << "no sampling frequency";
}

TEST(ListeningBand, StepFollowsTheResolution) {
  const std::pair<double, double> cases[] = {{0, 0.1},   {0.05, 0.1}, {0.15, 0.1}, {0.2, 0.2},
                                             {0.3, 0.2}, {0.64, 0.5}, {1, 1},      {3, 2},
                                             {7.5, 5},   {12, 10},    {NAN, 0.1}};
  for (const auto& [resolution, step] : cases)
    EXPECT_DOUBLE_EQ(BandStep(resolution), step) << resolution;
}

TEST(ListeningBand, DragBetweenTwoFrequencies) {
  struct Case {
    const char* name;
    double a, b, resolution, fs;
    std::optional<TListeningBand> band;
  } cases[] = {
      {"band-pass to 0.1 Hz", 8.04, 11.96, 0.15, 256, BandPass(8, 12)},
      {"either order", 11.96, 8.04, 0.15, 256, BandPass(8, 12)},
      {"from the bottom pixel: low-pass", 0.1, 12.03, 0.15, 256, LowPass(12, 4)},
      {"within a pixel and a half of 0 Hz", 0.22, 12.03, 0.15, 256, LowPass(12, 4)},
      {"further up: band-pass", 0.3, 12.03, 0.15, 256, BandPass(0.3, 12)},
      {"to 0.5 Hz on a coarse scale", 20.3, 41.3, 0.64, 256, BandPass(20.5, 41.5)},
      {"to 2 Hz on a coarser one", 9.2, 20.7, 3, 256, BandPass(10, 20)},
      {"held below half the sampling frequency", 10, 130, 1, 256, BandPass(10, 127)},
      {"no width", 5.1, 5.12, 0.15, 256, std::nullopt},
      {"no sampling frequency", 5, 10, 0.15, 0, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BandBetween(c.a, c.b, c.resolution, c.fs), c.band) << c.name;
  EXPECT_EQ(BandBetween(8.04, 11.96, 0.15, 256, 7), BandPass(8, 12, 7));
}

TEST(ListeningBand, DragAcrossTheRowsOfAnArray) {
  // 100 rows from 0 to 30 Hz: 0.3 Hz a row (edges to 0.2 Hz), row y in the middle of
  // 0.3 x (99.5 - y) Hz.
  struct Case {
    const char* name;
    int fromY, toY;
    std::optional<TListeningBand> band;
  } cases[] = {
      {"down the array", 60, 70, BandPass(8.8, 11.8)},
      {"up the array", 70, 60, BandPass(8.8, 11.8)},
      {"from the bottom row", 99, 60, LowPass(11.8, 4)},
      {"from the row above it", 98, 60, LowPass(11.8, 4)},
      {"ending on the bottom row", 60, 99, LowPass(11.8, 4)},
      {"from two rows above it", 97, 60, BandPass(0.8, 11.8)},
      {"beyond the top", 70, -5, BandPass(8.8, 29.8)},
      {"one row", 70, 70, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(BandOfRows(c.fromY, c.toY, 100, 30, 256), c.band) << c.name;
  // The whole range: the top row's edge is held below half the sampling frequency.
  EXPECT_EQ(BandOfRows(120, 0, 128, 128, 256), BandPass(8, 127));
  EXPECT_EQ(BandOfRows(10, 20, 0, 30, 256), std::nullopt);
}

TEST(ListeningBand, RowsShaded) {
  struct Case {
    const char* name;
    TListeningBand band;
    std::vector<TRowRange> rows;
  } cases[] = {
      {"band-pass", BandPass(8.8, 11.8), {{61, 70}}},
      {"low-pass", LowPass(11.8, 4), {{61, 99}}},
      {"over the top", BandPass(20, 45), {{0, 32}}},
      {"above the picture", BandPass(40, 50), {}},
      {"narrower than a row", BandPass(9.0, 9.1), {}},
      {"notches, one above the picture", Notches({15, 30, 50}), {{49, 49}, {0, 0}}},
  };
  for (const Case& c : cases) EXPECT_EQ(BandRows(c.band, 100, 30), c.rows) << c.name;
  EXPECT_TRUE(BandRows(BandPass(8, 12), 0, 30).empty());
}

TEST(ListeningBand, Words) {
  const FormatSettings comma = korvane::testing::CommaSettings();
  const FormatSettings point = FormatSettings::Invariant();
  struct Case {
    const char* name;
    TListeningBand band;
    double replayRate;
    int32_t subSample;
    const FormatSettings& settings;
    std::string text;
  } cases[] = {
      {"band, no replay settings", BandPass(8, 12), 0, 0, point, "band 8\u201312 Hz"},
      {"band heard", BandPass(8, 12), 25600, 2, point,
       "band 8\u201312 Hz, heard at 1600\u20132400 Hz"},
      {"comma decimals", BandPass(8.5, 12), 25600, 2, comma,
       "band 8,5\u201312 Hz, heard at 1700\u20132400 Hz"},
      {"low-pass heard", LowPass(12.5, 4), 25600, 2, point, "low-pass 12.5 Hz, heard at 2500 Hz"},
      {"heard to the hertz", BandPass(8.3, 12.01), 25600, 2, point,
       "band 8.3\u201312 Hz, heard at 1660\u20132402 Hz"},
      {"heard below 10 Hz", BandPass(2.5, 4), 256, 1, point,
       "band 2.5\u20134 Hz, heard at 2.5\u20134 Hz"},
      {"one notch", Notches({50}), 0, 0, point, "notch 50 Hz"},
      {"notches heard", Notches({50, 100}), 512, 1, point,
       "notches 50 Hz, 100 Hz, heard at 100 Hz, 200 Hz"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ListeningBandText(c.band, 256, c.replayRate, c.subSample, c.settings), c.text)
        << c.name;
}

// The state keeps the band for every recording, and a band marked takes the order and
// zero-phase of the band before it; its rows and words are those of the trace's signal.
TEST(ListeningBand, HeldByThePreviewState) {
  TPreviewRecording recording;
  recording.FileName = "two.edf";
  recording.RecordDuration = 1;
  recording.NrDataRecords = 10;
  recording.Signals = {{"EEG", 256, 256.0}, {"Resp", 8, 8.0}};
  TPreviewState state;
  state.SetRecording(recording, {0, 1});
  state.SetUpperFrequency(30);
  EXPECT_FALSE(state.Band());
  EXPECT_TRUE(state.BandRows(0, 100).empty());
  EXPECT_EQ(state.BandTip(0, {}), "");

  EXPECT_EQ(state.ArrayBand(0, 60, 70, 100), BandPass(8.8, 11.8));
  // Signal 2's array shows 0..4 Hz: 0.04 Hz a row, edges to 0.1 Hz.
  EXPECT_EQ(state.ArrayBand(1, 60, 70, 100), BandPass(1.2, 1.6));
  EXPECT_EQ(state.ArrayBand(2, 60, 70, 100), std::nullopt);
  EXPECT_EQ(state.SpectrumBand(8.04, 11.96, 0.15), BandPass(8, 12));

  TListeningBand chosen = BandPass(8, 12, 6);
  chosen.ZeroPhase = true;
  state.SetBand(chosen);
  TListeningBand marked = LowPass(11.8, 6, true);
  EXPECT_EQ(state.ArrayBand(0, 99, 60, 100), marked);
  state.SetBand(std::nullopt);
  EXPECT_EQ(state.SpectrumBand(0, 11.8, 0.3), marked);

  state.SetBand(BandPass(8, 12));
  state.SetRecording(recording, {1, 0});
  ASSERT_TRUE(state.Band());
  EXPECT_EQ(state.BandRows(1, 300), (std::vector<TRowRange>{{180, 219}}));
  EXPECT_TRUE(state.BandRows(0, 300).empty());  // above the 4 Hz the signal shows
  EXPECT_EQ(state.BandTip(1, {25600, 2}), "band 8\u201312 Hz, heard at 1600\u20132400 Hz");
  EXPECT_EQ(state.BandTip(0, {25600, 2}), "band 8\u201312 Hz, heard at 51200\u201376800 Hz");
}

}  // namespace
}  // namespace korvane
