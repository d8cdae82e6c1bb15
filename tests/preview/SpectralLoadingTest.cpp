// Tests of the spectra the preview loads on threads of its own: the spectrum of a stretch,
// opened anew for each load, and the spectral array of a signal without a calibration.
#include "SpectralLoading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "PreviewLoading.h"
#include "TestSpectra.h"
#include "TestSupport.h"
#include "uEDF.h"

namespace korvane {
namespace {

using testing::TTempDir;
using testing::TTestTone;

class StretchSpectrumLoadTest : public ::testing::Test {
protected:
  // 10 Hz (100 uV) for the first 10 s, 40 Hz (25 uV) for the next 10 s, at 256 Hz.
  void SetUp() override {
    testing::ToneRecordingFile({TTestTone{10, 100, 0, 10}, TTestTone{40, 25, 10, 20}}, 256, 20)
        .Write(m_Path);
  }
  TTempDir m_Dir;
  std::filesystem::path m_Path = m_Dir / "tones.edf";
};

TEST_F(StretchSpectrumLoadTest, TheWindowsLoadOpensTheRecordingAnewAndNeverRaises) {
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

TEST(UncalibratedSpectra, TheArrayAndTheStretchSpectrumShowTheDigitalValues) {
  // A 10 Hz sine of 3000 digital steps whose physical range is 0..0.
  const TTempDir dir;
  const std::filesystem::path path = dir / "uncalibrated.edf";
  testing::UncalibratedSineFile(10, 3000, 256, 60).Write(path);

  const std::atomic<bool> cancel{false};
  TPreviewLoadRequest request{path.string(), {}, false};
  request.Spectra = {0};
  request.SpectrumColumns = 15;
  const TPreviewLoad load = LoadPreview(request, cancel);
  ASSERT_EQ(load.Error, "");
  ASSERT_EQ(load.Spectra.size(), 1u);
  const TSpectralArray& array = load.Spectra.front();
  ASSERT_EQ(array.Columns, 15);
  for (int64_t x = 0; x < array.Columns; ++x) {
    const std::span<const float> column = array.Column(x);
    ASSERT_FALSE(column.empty()) << x;
    const auto brightest = std::max_element(column.begin(), column.end()) - column.begin();
    EXPECT_GT(column[static_cast<std::size_t>(brightest)], 0) << x;
    EXPECT_NEAR(array.RowFrequency(static_cast<int32_t>(brightest)), 10, array.RowFrequency(1))
        << x;
  }

  const TStretchSpectrumLoad stretch = LoadStretchSpectrum({path.string(), 0, {0, 2560}}, cancel);
  ASSERT_EQ(stretch.Error, "");
  EXPECT_TRUE(stretch.Spectrum.Digital);
  EXPECT_EQ(stretch.Spectrum.Frequency(stretch.Spectrum.PeakBin()), 10);
  EXPECT_TRUE(std::isfinite(PowerDb(stretch.Spectrum.Power[stretch.Spectrum.PeakBin()])));
}

}  // namespace
}  // namespace korvane
