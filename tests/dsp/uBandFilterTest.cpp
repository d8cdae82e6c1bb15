// Tests of the filters for listening: the designs' responses, and the values against direct-form
// biquads whose coefficients are derived here by hand, causal and forward-backward.
#include "uBandFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "BandReference.h"
#include "Exceptions.h"

namespace korvane {
namespace {

using testing::BandPassBiquad;
using testing::LowPassBiquad;
using testing::NotchBiquad;
using testing::ReferenceFiltFilt;
using testing::RunReference;
using testing::TBiquad;

constexpr double kPi = std::numbers::pi;
constexpr double kFs = 256;

// A test signal: tones, a step and a ramp, so that the ends are not at rest.
std::vector<double> TestSignal(size_t n) {
  std::vector<double> x(n);
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kFs;
    x[i] = 3000 * std::sin(2 * kPi * 3 * t) + 2000 * std::sin(2 * kPi * 47 * t + 1) +
           1500 * std::sin(2 * kPi * 100 * t) + (i > n / 3 ? 4000 : -1000) +
           0.5 * static_cast<double>(i);
  }
  return x;
}

struct TReferenceCase {
  const char* Name;
  TSos Sos;
  std::vector<TBiquad> Reference;
  size_t Pad;  // 3 x (2 x sections + 1)
};

std::vector<TReferenceCase> ReferenceCases() {
  const double q4a = 1 / (2 * std::cos(kPi / 8)), q4b = 1 / (2 * std::cos(3 * kPi / 8));
  TSos lowWithNotch = ButterworthLowPass(2, 40, kFs);
  lowWithNotch.push_back(NotchSection(50, kNotchQuality, kFs));
  return {
      {"low-pass order 2",
       ButterworthLowPass(2, 30, kFs),
       {LowPassBiquad(30, std::sqrt(0.5), kFs)},
       9},
      {"low-pass order 4",
       ButterworthLowPass(4, 12.5, kFs),
       {LowPassBiquad(12.5, q4a, kFs), LowPassBiquad(12.5, q4b, kFs)},
       15},
      {"band-pass order 1", ButterworthBandPass(1, 8, 13, kFs), {BandPassBiquad(8, 13, kFs)}, 9},
      // Poles so near the unit circle that a state takes longer than the whole signal to fade.
      {"band-pass order 1, 0.05 to 2 Hz",
       ButterworthBandPass(1, 0.05, 2, kFs),
       {BandPassBiquad(0.05, 2, kFs)},
       9},
      {"notch 50 Hz", {NotchSection(50, kNotchQuality, kFs)}, {NotchBiquad(50, 30, kFs)}, 9},
      {"low-pass order 2 and a notch",
       lowWithNotch,
       {LowPassBiquad(40, std::sqrt(0.5), kFs), NotchBiquad(50, 30, kFs)},
       15},
  };
}

TEST(BandFilter, CausalAndZeroPhaseMatchHandDerivedBiquads) {
  const std::vector<double> x = TestSignal(3000);
  const std::vector<long double> xl(x.begin(), x.end());
  for (const TReferenceCase& c : ReferenceCases()) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(SosPadLength(c.Sos), static_cast<int32_t>(c.Pad));

    // Causal, from rest, in blocks of uneven sizes.
    const std::vector<long double> want = RunReference(c.Reference, xl, false);
    std::vector<double> got = x;
    TSosFilter filter(c.Sos);
    for (size_t first = 0, block = 1; first < got.size(); first += block, block = block * 3 + 1)
      filter.Filter(got.data() + first, static_cast<int64_t>(std::min(block, got.size() - first)));
    for (size_t i = 0; i < x.size(); ++i)
      ASSERT_NEAR(got[i], static_cast<double>(want[i]), 1e-6) << "sample " << i;

    // Forward and backward, the edges included; the store holds floats. In one chunk, and in
    // chunks run backward at rest and mended afterwards: shorter and longer than a state takes
    // to fade.
    const std::vector<long double> both = ReferenceFiltFilt(c.Reference, xl, c.Pad);
    using TChunks = TZeroPhaseFilter::TChunks;
    for (const auto& [chunk, chunks] :
         {std::pair{TZeroPhaseFilter::kDefaultChunk, TChunks::OnTheCaller},
          std::pair{int64_t{1000}, TChunks::OnTheCaller}, std::pair{int64_t{64}, TChunks::OnAThread},
          std::pair{int64_t{64}, TChunks::OnTheCaller}}) {
      SCOPED_TRACE(chunk);
      TZeroPhaseFilter zero(c.Sos, static_cast<int64_t>(x.size()), chunk, chunks);
      for (size_t first = 0, block = 5; first < x.size(); first += block, block *= 2)
        zero.Add(x.data() + first, static_cast<int64_t>(std::min(block, x.size() - first)));
      zero.Finish();
      for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR(zero.Values()[i], static_cast<double>(both[i]), 0.02) << "sample " << i;
    }
  }
}

TEST(BandFilter, ZeroPhaseOnStretchesShorterThanThePad) {
  // The extension is at most the stretch less one sample.
  const TReferenceCase c = ReferenceCases()[1];
  for (size_t n : {1, 2, 5, 15, 16}) {
    SCOPED_TRACE(n);
    const std::vector<double> x = TestSignal(n);
    const std::vector<long double> want =
        ReferenceFiltFilt(c.Reference, {x.begin(), x.end()}, std::min(c.Pad, n - 1));
    TZeroPhaseFilter zero(c.Sos, static_cast<int64_t>(n));
    zero.Add(x.data(), static_cast<int64_t>(n));
    zero.Finish();
    for (size_t i = 0; i < n; ++i)
      EXPECT_NEAR(zero.Values()[i], static_cast<double>(want[i]), 0.02);
  }
}

// ---- Responses: a sum of tones --------------------------------------------------------------

// The amplitude of the tone at `f` Hz in x[from..to), over a whole number of its periods and
// of every other tone's (integer frequencies over whole seconds).
double ToneAmplitude(const std::vector<double>& x, size_t from, size_t to, double f) {
  long double c = 0, s = 0;
  for (size_t i = from; i < to; ++i) {
    const double t = static_cast<double>(i) / kFs;
    c += x[i] * std::cos(2 * kPi * f * t);
    s += x[i] * std::sin(2 * kPi * f * t);
  }
  const double n = static_cast<double>(to - from);
  return 2 * std::sqrt(static_cast<double>(c * c + s * s)) / n;
}

double Db(double ratio) { return 20 * std::log10(ratio); }

// The Butterworth response in dB at f: -10 log10(1 + r^(2N)), r from the prewarped frequencies.
double LowPassDb(int order, double cutoff, double f) {
  const double r = std::tan(kPi * f / kFs) / std::tan(kPi * cutoff / kFs);
  return -10 * std::log10(1 + std::pow(r, 2 * order));
}
double BandPassDb(int order, double low, double high, double f) {
  const double w = std::tan(kPi * f / kFs), w1 = std::tan(kPi * low / kFs),
               w2 = std::tan(kPi * high / kFs);
  const double r = (w * w - w1 * w2) / (w * (w2 - w1));
  return -10 * std::log10(1 + std::pow(r, 2 * order));
}

TEST(BandFilter, TonesPassAndStopAsTheButterworthResponseSays) {
  struct TCase {
    const char* Name;
    TSos Sos;
    std::vector<double> Tones;
    std::vector<double> WantDb;
  };
  const std::vector<TCase> cases = {
      {"low-pass order 4 at 30 Hz",
       ButterworthLowPass(4, 30, kFs),
       {5, 20, 45, 60},
       {LowPassDb(4, 30, 5), LowPassDb(4, 30, 20), LowPassDb(4, 30, 45), LowPassDb(4, 30, 60)}},
      {"low-pass order 1 at 10 Hz",
       ButterworthLowPass(1, 10, kFs),
       {2, 40},
       {LowPassDb(1, 10, 2), LowPassDb(1, 10, 40)}},
      {"low-pass order 7 at 40 Hz",
       ButterworthLowPass(7, 40, kFs),
       {10, 55},
       {LowPassDb(7, 40, 10), LowPassDb(7, 40, 55)}},
      {"band-pass order 4, 8 to 12 Hz",
       ButterworthBandPass(4, 8, 12, kFs),
       {3, 10, 20, 30},
       {BandPassDb(4, 8, 12, 3), BandPassDb(4, 8, 12, 10), BandPassDb(4, 8, 12, 20),
        BandPassDb(4, 8, 12, 30)}},
      {"band-pass order 8, 1 to 40 Hz",
       ButterworthBandPass(8, 1, 40, kFs),
       {10, 60},
       {BandPassDb(8, 1, 40, 10), BandPassDb(8, 1, 40, 60)}},
  };
  const size_t n = 16 * static_cast<size_t>(kFs);
  for (const TCase& c : cases) {
    for (const bool zeroPhase : {false, true}) {
      SCOPED_TRACE(std::string(c.Name) + (zeroPhase ? ", zero-phase" : ", causal"));
      std::vector<double> x(n, 0.0);
      for (const double f : c.Tones)
        for (size_t i = 0; i < n; ++i)
          x[i] += 1000 * std::sin(2 * kPi * f * static_cast<double>(i) / kFs);
      std::vector<double> y = x;
      if (zeroPhase) {
        TZeroPhaseFilter zero(c.Sos, static_cast<int64_t>(n));
        zero.Add(x.data(), static_cast<int64_t>(n));
        zero.Finish();
        y.assign(zero.Values(), zero.Values() + n);
      } else {
        TSosFilter(c.Sos).Filter(y.data(), static_cast<int64_t>(n));
      }
      for (size_t t = 0; t < c.Tones.size(); ++t) {
        // Forward and backward the response counts twice.
        const double want = (zeroPhase ? 2 : 1) * c.WantDb[t];
        // Causal: after the start's transient; zero-phase: away from both ends.
        const size_t from = zeroPhase ? n / 4 : n / 2;
        const double got = Db(ToneAmplitude(y, from, from + n / 2, c.Tones[t]) / 1000);
        EXPECT_NEAR(got, want, want > -3 ? 0.1 : 0.5) << c.Tones[t] << " Hz";
      }
    }
  }
}

TEST(BandFilter, NotchTakesFiftyHertzDownAndLeavesFortyHertz) {
  const size_t n = 16 * static_cast<size_t>(kFs);
  std::vector<double> x(n);
  for (size_t i = 0; i < n; ++i)
    x[i] = 1000 * std::sin(2 * kPi * 50 * static_cast<double>(i) / kFs) +
           1000 * std::sin(2 * kPi * 40 * static_cast<double>(i) / kFs);
  for (const bool zeroPhase : {false, true}) {
    SCOPED_TRACE(zeroPhase ? "zero-phase" : "causal");
    const TSos sos = {NotchSection(50, kNotchQuality, kFs)};
    std::vector<double> y = x;
    if (zeroPhase) {
      TZeroPhaseFilter zero(sos, static_cast<int64_t>(n));
      zero.Add(x.data(), static_cast<int64_t>(n));
      zero.Finish();
      y.assign(zero.Values(), zero.Values() + n);
    } else {
      TSosFilter(sos).Filter(y.data(), static_cast<int64_t>(n));
    }
    const size_t from = zeroPhase ? n / 4 : n / 2;
    EXPECT_LT(Db(ToneAmplitude(y, from, from + n / 2, 50) / 1000), -30);
    EXPECT_NEAR(Db(ToneAmplitude(y, from, from + n / 2, 40) / 1000), 0, 0.5);
  }
}

TEST(BandFilter, DesignsRefuseWhatTheyCannotMake) {
  EXPECT_THROW(ButterworthLowPass(0, 30, kFs), ERangeError);
  EXPECT_THROW(ButterworthLowPass(9, 30, kFs), ERangeError);
  EXPECT_THROW(ButterworthLowPass(4, 128, kFs), ERangeError);
  EXPECT_THROW(ButterworthLowPass(4, 0, kFs), ERangeError);
  EXPECT_THROW(ButterworthBandPass(4, 12, 8, kFs), ERangeError);
  EXPECT_THROW(NotchSection(200, kNotchQuality, kFs), ERangeError);
  EXPECT_THROW(NotchSection(std::nan(""), kNotchQuality, kFs), ERangeError);
  // Sections: the order's poles in pairs, a band-pass twice as many poles.
  EXPECT_EQ(ButterworthLowPass(5, 30, kFs).size(), 3u);
  EXPECT_EQ(ButterworthBandPass(5, 8, 12, kFs).size(), 5u);
  // An odd low-pass pairs its real pole with one at the origin: b2 = a2 = 0 in one section.
  EXPECT_EQ(SosPadLength(ButterworthLowPass(5, 30, kFs)), 3 * (2 * 3 + 1 - 1));
}

}  // namespace
}  // namespace korvane
