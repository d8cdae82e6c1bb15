// Tests of a derived channel in the preview: two signals that share a large common signal and
// differ by a tone, at two calibrations. The channel's envelope, its arrays (the whole
// recording's, a column batch's) and its stretch's spectrum hold the tone alone; the state
// knows it by one number after the file's signals, named as the window names the channel.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>
#include <span>
#include <string>
#include <vector>

#include "ConversionRequest.h"
#include "PreviewLoading.h"
#include "PreviewState.h"
#include "SpectralLoading.h"
#include "TestEdf.h"
#include "TestSupport.h"
#include "uEDF.h"

namespace korvane {
namespace {

using testing::TTempDir;
using testing::TTestRecording;
using testing::TTestSignal;

constexpr int kRate = 256;
constexpr int kRecords = 20;
constexpr double kTone = 60;  // uV at 10 Hz, in A only
const std::string kLabel = "EEG A \u2212 EEG B";

double Sine(double amplitude, double frequency, int i) {
  return amplitude * std::sin(2 * std::numbers::pi * frequency * i / kRate);
}

// What A and B share: an offset, a slow wave and a fast one, far larger than the tone.
double Common(int i) { return 300 + Sine(1500, 3, i) + Sine(800, 47, i); }

class DerivedPreviewTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A at 0.1 uV a step, B at 0.2 uV a step: the difference is of physical values.
    TTestSignal a;
    a.Label = "EEG A";
    a.SamplesPerRecord = kRate;
    a.Sample = [](int32_t q, int32_t j) {
      const int i = q * kRate + j;
      return static_cast<int16_t>(std::lround((Common(i) + Sine(kTone, 10, i)) / 0.1));
    };
    TTestSignal b = a;
    b.Label = "EEG B";
    b.PhysMin = "-6553.6";
    b.PhysMax = "6553.4";
    b.Sample = [](int32_t q, int32_t j) {
      return static_cast<int16_t>(std::lround(Common(q * kRate + j) / 0.2));
    };
    TTestRecording rec;
    rec.Records = kRecords;
    rec.Signals = {a, b};
    testing::WriteTestRecording(m_Path, rec);
    const std::unique_ptr<TEDFFile> file = testing::OpenEdf(m_Path);
    m_State.SetRecording(TPreviewRecording::FromFile(*file), {});
  }

  // The grid of a view of the whole recording in `columns` columns.
  TSpectralGrid Grid(int columns) const {
    return SpectralGridOf(m_State.Timeline(), kRate, int64_t{kRate} * kRecords, kRecords, columns);
  }

  TTempDir m_Dir;
  std::filesystem::path m_Path = m_Dir / "common-and-tone.edf";
  TPreviewState m_State;
  const std::atomic<bool> m_Go{false};
};

// The row of an array's column with the most power.
int32_t BrightestRow(std::span<const float> column) {
  return static_cast<int32_t>(std::max_element(column.begin(), column.end()) - column.begin());
}

TEST_F(DerivedPreviewTest, TheStateKnowsADerivedChannelByOneNumberNamedAsTheWindowNamesIt) {
  const std::vector<int> shown =
      m_State.ChannelSignals({{.Signal = 0, .Reference = {1}, .Label = kLabel}, {.Signal = 1}});
  ASSERT_EQ(shown, (std::vector<int>{2, 1}));  // after the file's two signals
  m_State.SetSignals(shown);
  const TPreviewRecording& recording = m_State.Recording();
  ASSERT_EQ(recording.Signals.size(), 3u);
  EXPECT_EQ(recording.Signals[2].Label, kLabel);
  EXPECT_EQ(m_State.SampleFrequency(2), kRate);
  EXPECT_EQ(m_State.SampleCount(2), int64_t{kRate} * kRecords);
  EXPECT_FALSE(recording.DerivedOf(0));
  ASSERT_TRUE(recording.DerivedOf(2));
  EXPECT_EQ(recording.DerivedOf(2)->Signal, 0);
  EXPECT_EQ(recording.DerivedOf(2)->Reference, (std::vector<int32_t>{1}));

  // The same channel asked for again keeps its number (its envelope and arrays with it);
  // another reference is another channel; a signal outside the file stays as it is.
  EXPECT_EQ(m_State.ChannelSignals({{.Signal = 0, .Reference = {1}, .Label = kLabel}}),
            (std::vector<int>{2}));
  EXPECT_EQ(m_State.ChannelSignals({{.Signal = 0, .Reference = {0, 1}, .Label = "x"},
                                    {.Signal = 7, .Reference = {1}, .Label = "y"}}),
            (std::vector<int>{3, 7}));
  EXPECT_EQ(m_State.Recording().Signals.size(), 4u);

  // A load asks for the derived channel with what it is.
  m_State.SetSignals({2});
  m_State.SetTraceMode(TTraceMode::Both);
  const std::optional<TPreviewLoadRequest> request = m_State.LoadRequest(40);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->Signals, (std::vector<int>{2}));
  EXPECT_EQ(request->Spectra, (std::vector<int>{2}));
  ASSERT_EQ(request->Derived.count(2), 1u);
  EXPECT_EQ(request->Derived.at(2).Reference, (std::vector<int32_t>{1}));
}

TEST_F(DerivedPreviewTest, EnvelopesAndArraysOfTheDerivedChannelHoldOnlyTheTone) {
  m_State.SetSignals(
      m_State.ChannelSignals({{.Signal = 0, .Reference = {1}, .Label = kLabel}, {.Signal = 0}}));
  m_State.SetTraceMode(TTraceMode::Spectrum);
  std::optional<TPreviewLoadRequest> request = m_State.LoadRequest(40);
  ASSERT_TRUE(request);
  request->Annotations = false;
  std::vector<int> progress;
  const TPreviewLoad load = LoadPreview(*request, m_Go, [&](int p) { progress.push_back(p); });
  ASSERT_EQ(load.Error, "");
  ASSERT_FALSE(load.Cancelled);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), 1000);

  // A cancelled load hands back nothing of either.
  const std::atomic<bool> stop{true};
  const TPreviewLoad cancelled = LoadPreview(*request, stop);
  EXPECT_TRUE(cancelled.Cancelled);
  EXPECT_TRUE(cancelled.Envelopes.empty());
  EXPECT_TRUE(cancelled.Spectra.empty());

  // In the order asked for: the derived channel, then signal A itself.
  ASSERT_EQ(load.Envelopes.size(), 2u);
  ASSERT_EQ(load.Envelopes[0].Signal, 2);
  ASSERT_EQ(load.Envelopes[1].Signal, 0);
  // Each second of the derived channel spans the tone, at the steps of its sound (65534 a
  // thousand uV), to within the two signals' steps; A's own spans the common signal.
  const double tone = kTone * kDerivedStepsPerUnit;
  const double slack = (0.05 + 0.1) * kDerivedStepsPerUnit + 1;
  for (int second = 0; second < kRecords; ++second) {
    const TEnvelopePoint derived =
        load.Envelopes[0].Range(int64_t{second} * kRate, int64_t{second + 1} * kRate);
    EXPECT_NEAR(derived.Max, tone, slack) << second;
    EXPECT_NEAR(derived.Min, -tone, slack) << second;
  }
  EXPECT_GT(load.Envelopes[1].Range(0, kRate).Max, 15000);  // 1500 uV and more at 0.1 uV a step

  // The derived channel's brightest row is the tone's in every column; A's is the slow wave's.
  ASSERT_EQ(load.Spectra.size(), 2u);
  ASSERT_EQ(load.Spectra[0].Signal, 2);  // in the order asked for
  for (const TSpectralArray& array : load.Spectra) {
    ASSERT_EQ(array.Columns, 40);
    const double expected = array.Signal == 2 ? 10 : 3;
    for (int64_t x = 0; x < array.Columns; ++x) {
      ASSERT_FALSE(array.Column(x).empty()) << x;
      EXPECT_NEAR(array.RowFrequency(BrightestRow(array.Column(x))), expected,
                  array.RowFrequency(1))
          << array.Signal << ", column " << x;
    }
  }
  // In physical units: the tone's power density is that of a 60 uV sine.
  const TSpectralArray& derivedArray = load.Spectra[0];
  const std::span<const float> column = derivedArray.Column(20);
  double power = 0;
  for (const float p : column) power += p;
  power *= derivedArray.RowFrequency(1);  // the bins' width
  EXPECT_NEAR(power, kTone * kTone / 2, kTone * kTone / 2 * 0.1);
}

TEST_F(DerivedPreviewTest, ColumnBatchesAndTheStretchsSpectrumAreOfTheDerivedValues) {
  m_State.SetSignals(m_State.ChannelSignals({{.Signal = 0, .Reference = {1}, .Label = kLabel}}));
  TTimeWindow window{.Start = 2, .Length = 8};
  const std::vector<TStretchSpectrumRequest> stretches = m_State.StretchSpectrumRequests(window);
  ASSERT_EQ(stretches.size(), 1u);
  ASSERT_TRUE(stretches[0].Derived);
  const TStretchSpectrumLoad stretch = LoadStretchSpectrum(stretches[0], m_Go);
  ASSERT_EQ(stretch.Error, "");
  EXPECT_FALSE(stretch.Spectrum.Digital);
  EXPECT_EQ(stretch.Spectrum.Frequency(stretch.Spectrum.PeakBin()), 10);
  // Nothing of the common signal is left at 3 Hz.
  const auto bin3 = static_cast<std::size_t>(3 * stretch.Spectrum.SegmentSamples / kRate);
  EXPECT_LT(stretch.Spectrum.Power[bin3],
            stretch.Spectrum.Power[stretch.Spectrum.PeakBin()] * 1e-3);

  TSpectralBatchesRequest batches{m_Path.string(), 2, {}, Grid(1024), {1, 3}, stretches[0].Derived};
  const TSpectralLoad load = LoadSpectralBatches(batches, m_Go);
  ASSERT_EQ(load.Error, "");
  ASSERT_EQ(load.Arrays.size(), 2u);
  for (const TSpectralArray& array : load.Arrays) {
    EXPECT_EQ(array.Signal, 2);
    for (int64_t x = array.FirstColumn; x < array.FirstColumn + array.Columns; x += 16) {
      if (array.IsGap(x)) continue;
      EXPECT_NEAR(array.RowFrequency(BrightestRow(array.Column(x))), 10, array.RowFrequency(1))
          << x;
    }
  }
}

}  // namespace
}  // namespace korvane
