// Tests of the filters for listening in a run: every written sample within 1 of a reference
// made here (the high-pass filter's values, then direct-form biquads derived by hand, causal or
// forward and backward over the stretch), the level after them, a time window starting them at
// rest, both channels alike; a cancel in the forward pass; the problems of a band.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "BandReference.h"
#include "Conversion.h"
#include "ConversionTexts.h"
#include "FormatSettings.h"
#include "Resampler.h"
#include "TestConvert.h"
#include "TestEdf.h"
#include "TestSettings.h"
#include "TestSupport.h"
#include "TestWav.h"
#include "uEDFFile.h"
#include "uFilter.h"

namespace korvane {
namespace {

using testing::TBiquad;

// Serves both as the samples per record and as the sampling frequency the reference biquads are
// designed for, so sample i sits in record i / kRate at index i % kRate, and the whole stretch is
// kRate x kRecords = 5120 samples.
constexpr int32_t kRate = 256;
// Also fixes the progress count in the cancel test: a zero-phase run reports once per record in
// each of its two passes, 2 x 20 = 40 positions.
constexpr int32_t kRecords = 20;

// A tone-rich signal with an offset, of 256 Hz, 1000 mV over the digital range (a gain of
// nearly 1); the second signal other tones.
testing::TTestRecording TwoSignals() {
  // Both signals share one layout and calibration, so Gain() holds for either channel and a stereo
  // case can compare both channels against one reference path.
  testing::TTestRecording rec;
  rec.Records = kRecords;
  rec.Signals = {testing::TTestSignal{}, testing::TTestSignal{}};
  for (int s = 0; s < 2; ++s) {
    testing::TTestSignal& signal = rec.Signals[static_cast<size_t>(s)];
    signal.SamplesPerRecord = kRate;
    signal.PhysMin = "-500";
    signal.PhysMax = "500";
    // t is the time in seconds of sample j of record q; the tones are chosen so the 30 Hz
    // low-pass, the 8 to 13 Hz band-pass and the 50 Hz notch each remove something measurable.
    signal.Sample = [s](int32_t q, int32_t j) {
      const double t = (q * kRate + j) / static_cast<double>(kRate);
      const double pi = std::numbers::pi;
      const double v =
          s == 0 ? 1500 + 6000 * std::sin(2 * pi * 3 * t) + 5000 * std::sin(2 * pi * 10 * t + 0.3) +
                       5000 * std::sin(2 * pi * 50 * t) + 3000 * std::sin(2 * pi * 90 * t)
                 : -800 + 7000 * std::sin(2 * pi * 11 * t) + 6000 * std::sin(2 * pi * 50 * t + 1) +
                       4000 * std::sin(2 * pi * 70 * t);
      // The largest sums stay inside int16: signal 0 peaks at most 1500 + 6000 + 5000 + 5000 +
      // 3000 = 20500, signal 1 at 800 + 7000 + 6000 + 4000 = 17800, so the cast never wraps.
      return static_cast<int16_t>(std::lround(v));
    };
  }
  return rec;
}

// The channel's gain as the run computes it for this calibration.
long double Gain() { return (65534.0L / 65535.0L) * (1000.0L / 1000.0L); }

// One row of a table test: which band to ask the run for, the hand-derived sections it must match,
// and the request options around it; fields left at their defaults give a mono, unlevelled,
// sequential run at the full rate.
struct TBandCase {
  const char* Name = "";
  TBand Band;
  std::vector<TBiquad> Reference = {};
  size_t Pad = 0;  // the zero-phase extension: 3 x (2 x sections + 1)
  bool FilterOn = false;
  // The high-pass cutoff in Hz, read only when FilterOn is set, both by the request and by the
  // reference high-pass.
  double Cutoff = 0.5;
  TTimeWindow Window = {};
  bool Stereo = false;
  TLevel Level = {};
  // Passed to testing::Convert alongside the request rather than stored in it.
  TConversionThreads Threads = TConversionThreads::Sequential;
  // 1 keeps every sample; with Resample set, k keeps one frame per k input samples.
  int32_t SubSample = 1;
  bool Resample = false;
};

// What the run should write for one channel: the band's input (the high-pass filter's values
// at the channel's gain, or the samples at it) over the window, through the reference, at the
// level's factor (none: the normalising one is worked out by the caller), unrounded.
std::vector<long double> ReferenceValues(const testing::TTestSignal& signal, const TBandCase& c,
                                         int64_t first, int64_t count) {
  // x becomes the band's input: the values the run feeds its band, before any band section.
  std::vector<long double> x;
  if (c.FilterOn) {
    // The reference high-pass takes int16 samples and writes doubles with the channel's gain
    // already applied, so its output is on the same scale as the unfiltered branch below.
    THPFilter hp;
    hp.SetInputKind(TSampleKind::skInt16);
    hp.SetOutputKind(TSampleKind::skFloat64);
    hp.SetSetting(kSampleFrequencySetting, kRate);
    hp.SetSetting(kFilterGainSetting, static_cast<double>(Gain()));
    hp.SetSetting(kCutoffSetting, c.Cutoff);
    // Reset puts the filter at rest at the window's first sample, matching a run that starts its
    // filters at rest at the window's start rather than at the recording's.
    hp.Reset();
    std::vector<int16_t> in;
    for (int64_t i = first; i < first + count; ++i)
      in.push_back(signal.Sample(static_cast<int32_t>(i / kRate), static_cast<int32_t>(i % kRate)));
    std::vector<double> out(in.size());
    // Filters the whole stretch in one call, from index 0 to the last sample.
    hp.Filter(in.data(), out.data(), 0, static_cast<int32_t>(in.size()) - 1, 0);
    x.assign(out.begin(), out.end());
  } else {
    // Without the high-pass the band sees the raw samples scaled by the gain, over the same
    // window.
    for (int64_t i = first; i < first + count; ++i)
      x.push_back(signal.Sample(static_cast<int32_t>(i / kRate), static_cast<int32_t>(i % kRate)) *
                  Gain());
  }
  // A zero-phase band runs forward and backward with an extension of Pad samples, clamped to one
  // less than the stretch so a short window never asks for more extension than it has samples; a
  // causal band is one pass from rest.
  return c.Band.ZeroPhase
             ? testing::ReferenceFiltFilt(c.Reference, x, std::min(c.Pad, x.size() - 1))
             : testing::RunReference(c.Reference, x, false);
}

// A band as a case names it.
TBand Band(TBandPass pass, double low, double high, int32_t order, std::vector<double> notches = {},
           bool zeroPhase = false) {
  // Gathers a band from positional values so the tables read compactly; the order is kept even
  // where the pass is None and only notches apply.
  TBand band;
  band.Pass = pass;
  band.Low = low;
  band.High = high;
  band.Order = order;
  band.Notches = std::move(notches);
  band.ZeroPhase = zeroPhase;
  return band;
}

// Dot decimals for the whole fixture, so numbers in the request and in problem texts read with a
// point unless a test installs other settings.
class BandTest : public ::testing::Test {
protected:
  ScopedFormatSettings m_Settings{testing::DotSettings()};
  testing::TTempDir m_Dir;

  std::filesystem::path Edf() const { return m_Dir / "rec.edf"; }

  // Builds the request from a case; WavFileNameAsGiven makes the run write exactly rec.wav in the
  // temporary directory, where the cancel test looks for it.
  TConversionRequest Request(const TBandCase& c) const {
    TConversionRequest request;
    request.WavFileName = (m_Dir / "rec.wav").string();
    request.WavFileNameAsGiven = true;
    request.ReplayRate = 44100;
    request.FilterOn = c.FilterOn;
    request.Cutoff = c.Cutoff;
    request.Window = c.Window;
    request.Stereo = c.Stereo;
    // The second channel is always signal 2 and matters only when Stereo is set.
    request.Channel2 = 2;
    request.Level = c.Level;
    request.Band = c.Band;
    request.SubSample = c.SubSample;
    request.Resample = c.Resample;
    return request;
  }
};

TEST_F(BandTest, EveryWrittenSampleWithinOneOfTheReference) {
  const double pi = std::numbers::pi;
  // The quality factors of a fourth-order Butterworth split into two second-order sections, 1 / (2
  // cos(pi/8)) near 0.541 and 1 / (2 cos(3pi/8)) near 1.307, matching the two LowPassBiquad
  // sections of the order-4 case.
  const double q4a = 1 / (2 * std::cos(pi / 8)), q4b = 1 / (2 * std::cos(3 * pi / 8));
  // A quality of sqrt(0.5) makes this single section a second-order Butterworth.
  const TBiquad low30 = testing::LowPassBiquad(30, std::sqrt(0.5), kRate);
  // Uses the same kNotchQuality as the run, so the reference notch has the run's width.
  const TBiquad notch50 = testing::NotchBiquad(50, kNotchQuality, kRate);
  const TBandCase cases[] = {
      {.Name = "low-pass 30 Hz, order 2, without the high-pass",
       .Band = Band(TBandPass::LowPass, 0, 30, 2),
       .Reference = {low30},
       .Pad = 9},
      {.Name = "low-pass 30 Hz, order 2, after the high-pass, over a time window, read ahead",
       .Band = Band(TBandPass::LowPass, 0, 30, 2),
       .Reference = {low30},
       .Pad = 9,
       .FilterOn = true,
       .Window = {.Start = 3.3, .Length = 10},
       .Threads = TConversionThreads::ReadAhead},
      {.Name = "band-pass 8 to 13 Hz, order 1, zero-phase, after the high-pass",
       .Band = Band(TBandPass::BandPass, 8, 13, 1, {}, true),
       .Reference = {testing::BandPassBiquad(8, 13, kRate)},
       .Pad = 9,
       .FilterOn = true},
      {.Name = "a notch at 50 Hz, zero-phase, stereo, over a time window, read ahead",
       .Band = Band(TBandPass::None, 0, 0, 4, {50}, true),
       .Reference = {notch50},
       .Pad = 9,
       .Window = {.Start = 2.5, .Length = 7.25},
       .Stereo = true,
       .Threads = TConversionThreads::ReadAhead},
      {.Name = "low-pass 12.5 Hz, order 4, zero-phase, at a gain of 6 dB",
       .Band = Band(TBandPass::LowPass, 0, 12.5, 4, {}, true),
       .Reference = {testing::LowPassBiquad(12.5, q4a, kRate),
                     testing::LowPassBiquad(12.5, q4b, kRate)},
       .Pad = 15,
       .FilterOn = true,
       .Level = {.Mode = TLevelMode::Gain, .GainDb = 6}},
      {.Name = "low-pass 30 Hz, order 2, and a notch, stereo, normalised",
       .Band = Band(TBandPass::LowPass, 0, 30, 2, {50}),
       .Reference = {low30, notch50},
       .Pad = 15,
       .FilterOn = true,
       .Stereo = true,
       .Level = {.Mode = TLevelMode::Normalise, .PeakDbfs = -1}},
      {.Name = "the same zero-phase, normalised",
       .Band = Band(TBandPass::LowPass, 0, 30, 2, {50}, true),
       .Reference = {low30, notch50},
       .Pad = 15,
       .FilterOn = true,
       .Stereo = true,
       .Level = {.Mode = TLevelMode::Normalise, .PeakDbfs = -1}},
  };
  const testing::TTestRecording rec = TwoSignals();
  testing::WriteTestRecording(Edf(), rec);
  for (const TBandCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TConversionRequest request = Request(c);
    const testing::TWavContents wav = testing::Convert(Edf(), request, c.Threads);
    ASSERT_TRUE(testing::WavConsistent(wav));

    // A window of 3.3 s from a 10 s length gives first = llround(844.8) = 845 and count = 2560;
    // 2.5 s and 7.25 s give 640 and 1856.
    const int64_t first = c.Window.Start ? std::llround(*c.Window.Start * kRate) : 0;
    const int64_t count =
        c.Window.Length ? std::llround(*c.Window.Length * kRate) : int64_t{kRate} * kRecords;
    const size_t channels = c.Stereo ? 2 : 1;
    // Without resampling each input sample yields one frame, so the file holds channels x count
    // samples, interleaved.
    ASSERT_EQ(wav.Samples.size(), channels * static_cast<size_t>(count));
    std::vector<std::vector<long double>> values;
    // The peak is taken over every channel, so a normalised stereo run scales both channels by one
    // common factor.
    long double peak = 0;
    for (size_t ch = 0; ch < channels; ++ch) {
      values.push_back(ReferenceValues(rec.Signals[ch], c, first, count));
      for (const long double v : values.back()) peak = std::max(peak, std::fabs(v));
    }
    long double factor = 1;
    // A gain of 6 dB multiplies by 10^(6/20), about 1.995.
    if (c.Level.Mode == TLevelMode::Gain) factor = std::pow(10.0L, c.Level.GainDb / 20.0L);
    // Normalising to -1 dBFS maps the reference peak to 32767 x 10^(-1/20), about 29204.
    if (c.Level.Mode == TLevelMode::Normalise)
      factor = 32767.0L * std::pow(10.0L, c.Level.PeakDbfs / 20.0L) / peak;
    int worst = 0;
    for (size_t ch = 0; ch < channels; ++ch)
      for (int64_t i = 0; i < count; ++i) {
        // Each expected sample is the scaled value rounded to nearest and clamped to the symmetric
        // 16-bit range.
        const long double want = std::clamp(
            std::nearbyint(values[ch][static_cast<size_t>(i)] * factor), -32767.0L, 32767.0L);
        const int got = wav.Samples[static_cast<size_t>(i) * channels + ch];
        worst = std::max(worst, std::abs(got - static_cast<int>(want)));
        // A tolerance of 1 absorbs rounding differences between the long double reference and the
        // run's arithmetic; a wrong section, pad or gain would miss by far more.
        ASSERT_LE(std::abs(got - static_cast<int>(want)), 1)
            << "channel " << ch << ", sample " << i << ": " << got << " against "
            << static_cast<double>(values[ch][static_cast<size_t>(i)] * factor);
      }
    EXPECT_LE(worst, 1);
  }
}

// Subsampling without aliasing after the band: the band's values at the level's factor through
// the resampler (normalised to the resampled peak), rounded and held; causal and zero-phase.
TEST_F(BandTest, TheBandComesBeforeTheResampler) {
  const TBiquad low30 = testing::LowPassBiquad(30, std::sqrt(0.5), kRate);
  const TBiquad notch50 = testing::NotchBiquad(50, kNotchQuality, kRate);
  const TBandCase cases[] = {
      {.Name = "low-pass 30 Hz, order 2, after the high-pass, over a time window, read ahead, k 2",
       .Band = Band(TBandPass::LowPass, 0, 30, 2),
       .Reference = {low30},
       .Pad = 9,
       .FilterOn = true,
       .Window = {.Start = 3.3, .Length = 10},
       .Threads = TConversionThreads::ReadAhead,
       .SubSample = 2,
       .Resample = true},
      {.Name = "the same and a notch, stereo, normalised",
       .Band = Band(TBandPass::LowPass, 0, 30, 2, {50}),
       .Reference = {low30, notch50},
       .Pad = 15,
       .FilterOn = true,
       .Stereo = true,
       .Level = {.Mode = TLevelMode::Normalise, .PeakDbfs = -1},
       .SubSample = 2,
       .Resample = true},
      {.Name = "a notch at 50 Hz, zero-phase, stereo, over a time window, read ahead, k 3",
       .Band = Band(TBandPass::None, 0, 0, 4, {50}, true),
       .Reference = {notch50},
       .Pad = 9,
       .Window = {.Start = 2.5, .Length = 7.25},
       .Stereo = true,
       .Threads = TConversionThreads::ReadAhead,
       .SubSample = 3,
       .Resample = true},
      {.Name = "low-pass 30 Hz and a notch, zero-phase, stereo, normalised, k 2",
       .Band = Band(TBandPass::LowPass, 0, 30, 2, {50}, true),
       .Reference = {low30, notch50},
       .Pad = 15,
       .FilterOn = true,
       .Stereo = true,
       .Level = {.Mode = TLevelMode::Normalise, .PeakDbfs = -1},
       .SubSample = 2,
       .Resample = true},
  };
  const testing::TTestRecording rec = TwoSignals();
  testing::WriteTestRecording(Edf(), rec);
  for (const TBandCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const testing::TWavContents wav = testing::Convert(Edf(), Request(c), c.Threads);
    ASSERT_TRUE(testing::WavConsistent(wav));

    const int64_t first = c.Window.Start ? std::llround(*c.Window.Start * kRate) : 0;
    const int64_t count =
        c.Window.Length ? std::llround(*c.Window.Length * kRate) : int64_t{kRate} * kRecords;
    const size_t channels = c.Stereo ? 2 : 1;
    // Integer division drops a partial last frame: 2560 / 2 = 1280 frames, 1856 / 3 = 618.
    const int64_t frames = count / c.SubSample;
    ASSERT_EQ(wav.Samples.size(), channels * static_cast<size_t>(frames));
    // Each channel's band values resampled at the channel's gain; the level's factor scales
    // them alike, the resampler being linear.
    std::vector<std::vector<double>> resampled;
    double peak = 0;
    for (size_t ch = 0; ch < channels; ++ch) {
      const std::vector<long double> band = ReferenceValues(rec.Signals[ch], c, first, count);
      const std::vector<double> values(band.begin(), band.end());
      // One resampler over the whole stretch, fed in a single Add, so the reference resampled
      // values do not depend on record boundaries.
      TResampler resampler(c.SubSample, count);
      resampled.emplace_back();
      resampler.Add(values.data(), count, resampled.back());
      ASSERT_EQ(static_cast<int64_t>(resampled.back().size()), frames);
      for (const double v : resampled.back()) peak = std::max(peak, std::fabs(v));
    }
    // Normalisation follows the peak after resampling, not the band's peak; no case here sets a
    // gain, so otherwise the factor stays 1.
    const double factor = c.Level.Mode == TLevelMode::Normalise
                              ? 32767.0 * std::pow(10.0, c.Level.PeakDbfs / 20.0) / peak
                              : 1.0;
    for (size_t ch = 0; ch < channels; ++ch)
      for (int64_t i = 0; i < frames; ++i) {
        const double want = std::clamp(
            std::nearbyint(resampled[ch][static_cast<size_t>(i)] * factor), -32768.0, 32767.0);
        const int got = wav.Samples[static_cast<size_t>(i) * channels + ch];
        ASSERT_LE(std::abs(got - static_cast<int>(want)), 1)
            << "channel " << ch << ", frame " << i << ": " << got << " against " << want;
      }
  }
}

// Tells the progress and cancels at the given poll.
class BandObserver : public IConversionObserver {
public:
  // The default of 0 never cancels, since the poll counter is incremented before the comparison
  // and starts from 1.
  explicit BandObserver(int cancelAtPoll = 0) : m_CancelAtPoll(cancelAtPoll) {}
  // Returns true on exactly one poll, the cancelAtPoll-th, and false on every other.
  bool Cancelled() override { return ++m_Polls == m_CancelAtPoll; }
  void Progress(int position) override { Positions.push_back(position); }
  std::vector<int> Positions;

private:
  int m_Polls = 0;
  int m_CancelAtPoll;
};

TEST_F(BandTest, ZeroPhaseRunShowsBothPassesAndACancelInTheFirstWritesNothing) {
  testing::WriteTestRecording(Edf(), TwoSignals());
  TBandCase c;
  // A zero-phase band forces two passes over the stretch, which the progress positions must show.
  c.Band = Band(TBandPass::LowPass, 0, 30, 4, {}, true);
  BandObserver whole;
  testing::Convert(Edf(), Request(c), whole);
  // One position per record in each pass.
  ASSERT_EQ(whole.Positions.size(), 2u * kRecords);
  EXPECT_TRUE(std::is_sorted(whole.Positions.begin(), whole.Positions.end()));
  // The forward pass ends at half the progress range, so the backward pass fills the second half.
  EXPECT_EQ(whole.Positions[kRecords - 1], kConversionProgressMax / 2);
  EXPECT_EQ(whole.Positions.back(), kConversionProgressMax);

  // Cancelling at the third poll falls early in the forward pass, before anything is written.
  BandObserver cancelled(3);
  const auto file = testing::OpenEdf(Edf());
  // Removes the file written by the first run, so the check below sees only what the cancelled run
  // left behind.
  std::filesystem::remove(m_Dir / "rec.wav");
  // Calls RunConversion directly with this observer and sequential threads, so the polls arrive in
  // a fixed order.
  EXPECT_EQ(RunConversion(*file, Request(c), cancelled, TConversionThreads::Sequential),
            TConversionResult::Cancelled);
  EXPECT_FALSE(std::filesystem::exists(m_Dir / "rec.wav"));
}

// The band's problems as both doors read them: the texts, and the plan against a recording of
// 256 Hz (and under comma decimals).
TEST_F(BandTest, BadBandTextsGiveTheirProblems) {
  using K = TConversionProblemKind;
  testing::WriteTestRecording(Edf(), TwoSignals());
  const auto file = testing::OpenEdf(Edf());
  struct TCase {
    const char* Name;
    TBandPass Pass;
    std::string Low, High, Order;
    std::vector<std::string> Notches;
    std::vector<K> Problems;
    std::string FirstText = {};
  };
  const TCase cases[] = {
      {"a low-pass", TBandPass::LowPass, "", "30", "", {}, {}},
      {"a band-pass with a comma", TBandPass::BandPass, "0,5", "40", "8", {"50"}, {}},
      {"a cutoff that is no number",
       TBandPass::LowPass,
       "",
       "30Hz",
       "",
       {},
       {K::BandNotANumber},
       "The band's frequency \"30Hz\" is not a number"},
      {"an empty edge", TBandPass::BandPass, "", "40", "", {}, {K::BandNotANumber}},
      {"an order of 9",
       TBandPass::LowPass,
       "",
       "30",
       "9",
       {},
       {K::OrderOutOfRange},
       "The filter order 9 is not a whole number from 1 to 8"},
      {"an order that is no whole number",
       TBandPass::LowPass,
       "",
       "30",
       "2,5",
       {},
       {K::OrderOutOfRange},
       "The filter order \"2,5\" is not a whole number from 1 to 8"},
      {"half the sampling frequency",
       TBandPass::LowPass,
       "",
       "128",
       "",
       {},
       {K::BandOutOfRange},
       "The band's frequency 128 Hz does not fit the signal 1 \"EEG\" (256 Hz): it must lie "
       "above 0 and below half the sampling frequency (128 Hz)"},
      {"edges reversed",
       TBandPass::BandPass,
       "12",
       "8",
       "",
       {},
       {K::BandEdgesReversed},
       "The band's low edge 12 Hz must lie below its high edge 8 Hz"},
      {"a notch of 0", TBandPass::None, "", "", "", {"50", "0"}, {K::BandOutOfRange}},
      {"a notch that is no number, and edges that are only wrong while it is",
       TBandPass::BandPass,
       "40",
       "",
       "",
       {"x"},
       {K::BandNotANumber, K::BandNotANumber}},
  };
  // Comma decimals make "0,5" a valid edge, while "2,5" as an order is still refused as not a
  // whole number.
  const ScopedFormatSettings comma(testing::CommaSettings());
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Acceleration and file name are given valid values, so in the cases expecting none, no
    // problem is reported at all.
    TConversionTexts texts{.Acceleration = "200", .WavFileName = (m_Dir / "a.wav").string()};
    texts.BandPass = c.Pass;
    texts.BandLow = c.Low;
    texts.BandHigh = c.High;
    texts.BandOrder = c.Order;
    texts.Notches = c.Notches;
    // Reads the texts against the 256 Hz recording, so the band's frequencies are checked against
    // its half sampling frequency of 128 Hz.
    const TConversionReading reading =
        ReadConversionTexts(file.get(), texts, testing::CommaSettings());
    std::vector<K> kinds;
    for (const TConversionProblem& p : reading.Plan.Problems) kinds.push_back(p.Kind);
    EXPECT_EQ(kinds, c.Problems);
    if (!c.FirstText.empty()) {
      // The problem text is rendered under dot settings, so numbers in it print with a point
      // whatever settings read the texts.
      EXPECT_EQ(ConversionProblemText(reading.Plan.Problems.front(), testing::DotSettings()),
                c.FirstText);
    }
    // Conversion is ready exactly when the plan reports no problems.
    EXPECT_EQ(ReadyToConvert(reading.Plan.Problems), c.Problems.empty());
  }
}

}  // namespace
}  // namespace korvane
