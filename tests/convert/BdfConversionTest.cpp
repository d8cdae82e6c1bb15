// Tests of 24-bit recordings (BDF) through the conversion run, the reader and the envelope:
// the bytes against a computation of their own, the limits of the 24-bit range, a file cut
// short.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "Conversion.h"
#include "FormatSettings.h"
#include "RecordReader.h"
#include "TestConvert.h"
#include "TestEdf.h"
#include "TestSettings.h"
#include "TestSupport.h"
#include "TestWav.h"
#include "uDataFile.h"
#include "uEDFFile.h"
#include "uEDFSelection.h"
#include "uFilter.h"

namespace korvane {
namespace {

using testing::ReadWav;
using testing::TTempDir;
using testing::TTestEdfFile;
using testing::TWavContents;
using testing::WavConsistent;

constexpr int32_t kRecordSamples = 64;  // samples per record of signals 1 and 2 (64 Hz)

// A 24-bit recording: signals 1 and 2 at 64 Hz (a large offset, a slow swing, the ends of
// the 24-bit range now and then), signal 3 at 32 Hz, over -500..500 uV.
TTestEdfFile Recording(int records) {
  TTestEdfFile file = TTestEdfFile::Bdf({kRecordSamples, kRecordSamples, 32}, records);
  for (int s = 0; s < 3; ++s)
    file.SetSignal(s, esfPhysimin, "-500").SetSignal(s, esfPhysimax, "500");
  file.Samples24 = [](int r, int s, int j) -> int32_t {
    const int i = r * kRecordSamples + j;
    if (i % 97 == 5) return 8388607;
    if (i % 89 == 7) return -8388608;
    const double swing = 2000000.0 * std::sin(0.05 * i + s);
    return static_cast<int32_t>((s == 0 ? 3000000 : -1500000) + swing) + (i * 7919) % 4096;
  };
  return file;
}

// The 16-bit sample the run makes of 24-bit sample x without the filter: x / 256 to the
// nearest (ties to even: nearbyint under the default rounding), held to 16 bits.
int16_t Divided(int32_t x) {
  return static_cast<int16_t>(std::clamp(std::nearbyint(x / 256.0), -32768.0, 32767.0));
}

// (65534 / (digital range)) x (physical range / 1000) in 80-bit precision.
double Gain(Extended physicalRange) {
  return static_cast<double>((65534.0L / 16777215.0L) * (physicalRange / 1000.0L));
}

// What the run writes, computed here: each channel's samples over the whole recording,
// filtered in one call (or divided), summed in groups of k, held to 16 bits, interleaved.
std::vector<int16_t> Expected(const TTestEdfFile& file, int records,
                              const std::vector<int>& signals, bool filter, double cutoff, int k) {
  const int32_t n = records * kRecordSamples;
  std::vector<std::vector<int16_t>> channels;
  for (const int s : signals) {
    std::vector<int32_t> x(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
      x[static_cast<size_t>(i)] = file.Sample24At(i / kRecordSamples, s, i % kRecordSamples);
    std::vector<int16_t> y(static_cast<size_t>(n));
    if (filter) {
      THPFilter hp;
      hp.SetInputKind(TSampleKind::skInt32);
      hp.SetSetting(kSampleFrequencySetting, kRecordSamples);
      hp.SetSetting(kFilterGainSetting, Gain(1000));
      hp.SetSetting(kCutoffSetting, cutoff);
      hp.Reset();
      hp.Filter(x.data(), y.data(), 0, n - 1, 0);
    } else {
      std::transform(x.begin(), x.end(), y.begin(), Divided);
    }
    channels.push_back(std::move(y));
  }
  std::vector<int16_t> out;
  for (int32_t f = 0; f < n / k; ++f)
    for (const std::vector<int16_t>& y : channels) {
      int64_t sum = 0;
      for (int32_t i = f * k; i < f * k + k; ++i) sum += y[static_cast<size_t>(i)];
      out.push_back(static_cast<int16_t>(std::clamp<int64_t>(sum, -32768, 32767)));
    }
  return out;
}

// Keeps the clipped samples a run reports.
class TClippedSamples : public IConversionObserver {
public:
  void Clipped(std::span<const int64_t> perChannel) override {
    PerChannel.assign(perChannel.begin(), perChannel.end());
  }
  std::vector<int64_t> PerChannel;
};

class BdfConversionTest : public ::testing::Test {
protected:
  ScopedFormatSettings m_Settings{testing::DotSettings()};
  TTempDir m_Dir;

  std::filesystem::path Bdf() const { return m_Dir / "rec.bdf"; }
  std::filesystem::path Wav() const { return m_Dir / "rec.wav"; }

  TConversionRequest Request(bool filter, double cutoff, int k, bool stereo) const {
    TConversionRequest request;
    request.WavFileName = Wav().string();
    request.ReplayRate = 44100;
    request.SubSample = k;
    request.Channel1 = 1;
    request.Stereo = stereo;
    request.Channel2 = 2;
    request.FilterOn = filter;
    request.Cutoff = cutoff;
    return request;
  }

  TWavContents Convert(const TTestEdfFile& file, const TConversionRequest& request,
                       TConversionThreads threads) {
    IConversionObserver quiet;
    return Convert(file, request, quiet, threads);
  }
  TWavContents Convert(const TTestEdfFile& file, const TConversionRequest& request,
                       IConversionObserver& observer, TConversionThreads threads) {
    file.Write(Bdf());
    EXPECT_EQ(testing::OpenEdf(Bdf())->FileType(), TDataFileType::BDF);
    return testing::Convert(Bdf(), request, observer, threads);
  }
};

TEST_F(BdfConversionTest, BytesEqualTheFilterOrTheDivisionAndTheSumsComputedHere) {
  constexpr int kRecords = 40;  // more than a batch of records read ahead
  const TTestEdfFile file = Recording(kRecords);
  struct Case {
    bool filter;
    double cutoff;
    int k;
    bool stereo;
  } cases[] = {
      {true, 0.5, 1, false}, {true, 0.5, 2, false}, {true, 0.5, 1, true},
      {true, 0.5, 2, true},  {true, 0, 1, false},   {false, 0, 1, false},
      {false, 0, 2, false},  {false, 0, 1, true},   {false, 0, 2, true},
  };
  for (const Case& c : cases) {
    const std::vector<int> signals = c.stereo ? std::vector<int>{0, 1} : std::vector<int>{0};
    const std::vector<int16_t> expected =
        Expected(file, kRecords, signals, c.filter, c.cutoff, c.k);
    for (const TConversionThreads threads :
         {TConversionThreads::Sequential, TConversionThreads::ReadAhead}) {
      SCOPED_TRACE(std::string(c.filter ? "filter " : "no filter ") + std::to_string(c.cutoff) +
                   ", k = " + std::to_string(c.k) + (c.stereo ? ", stereo" : ", mono") +
                   (threads == TConversionThreads::ReadAhead ? ", read ahead" : ""));
      const TWavContents wav = Convert(file, Request(c.filter, c.cutoff, c.k, c.stereo), threads);
      EXPECT_TRUE(WavConsistent(wav));
      EXPECT_EQ(wav.Channels, c.stereo ? 2 : 1);
      EXPECT_EQ(wav.Samples, expected);
    }
  }
}

TEST_F(BdfConversionTest, EndsOfTheTwentyFourBitRangeThroughTheFilterAndTheDivision) {
  // With cutoff 0 the filter only multiplies by the gain: a constant signal stays g x. Two
  // records of 4 samples: 8 / k written samples, each clipped or none.
  struct Case {
    int32_t input;
    bool filter;
    const char* physical;  // the physical range is -physical..physical
    int k;
    int16_t expected;
    bool clipped;
  } cases[] = {
      {8388607, false, "500", 1, 32767, true},     // 32767.996: rounded up, held to 16 bits
      {8388480, false, "500", 1, 32767, true},     // 32767.5: to the even 32768, held
      {8388479, false, "500", 1, 32767, false},    // 32767.496
      {-8388608, false, "500", 1, -32768, false},  // exactly -32768
      {128, false, "500", 1, 0, false},            // 0.5: ties to even
      {384, false, "500", 1, 2, false},            // 1.5
      {640, false, "500", 1, 2, false},            // 2.5
      {-384, false, "500", 1, -2, false},          // -1.5
      {-129, false, "500", 1, -1, false},          // -0.504
      {255, false, "500", 1, 1, false},            // 0.996
      {8388607, false, "500", 2, 32767, true},     // the sum of two is held
      {-8388608, false, "500", 2, -32768, true},   //
      {8388607, true, "500", 1, 32767, false},     // 65534 / 16777215 x 8388607 = 32766.998
      {-8388608, true, "500", 1, -32767, false},   // -32767.002; the filter keeps to +-32767
      {8388607, true, "1000", 1, 32767, true},     // twice full scale: saturated
      {-8388608, true, "1000", 1, -32767, true},   //
      {8388607, true, "500", 2, 32767, true},      // the sum of two is held
      {256, true, "500", 1, 1, false},             // 0.99997
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.input) + (c.filter ? " filtered, +-" : " divided, +-") +
                 c.physical + ", k = " + std::to_string(c.k));
    TTestEdfFile file = TTestEdfFile::Bdf({4}, 2);
    file.SetSignal(0, esfPhysimin, std::string("-") + c.physical)
        .SetSignal(0, esfPhysimax, c.physical);
    file.Samples24 = [&c](int, int, int) { return c.input; };
    TClippedSamples clipped;
    const TWavContents wav =
        Convert(file, Request(c.filter, 0, c.k, false), clipped, TConversionThreads::Sequential);
    EXPECT_EQ(wav.Samples, std::vector<int16_t>(static_cast<size_t>(8 / c.k), c.expected));
    EXPECT_EQ(clipped.PerChannel, std::vector<int64_t>{c.clipped ? 8 / c.k : 0});
  }
}

TEST_F(BdfConversionTest, FileCutShortKeepsTheRecordsWrittenAndReportsNoSuccess) {
  TTestEdfFile file = TTestEdfFile::Bdf({4}, 5);
  file.Samples24 = [](int r, int, int j) { return (r * 4 + j + 1) * 256; };
  for (const TConversionThreads threads :
       {TConversionThreads::Sequential, TConversionThreads::ReadAhead}) {
    SCOPED_TRACE(threads == TConversionThreads::ReadAhead ? "read ahead" : "sequential");
    file.Write(Bdf());
    const auto recording = testing::OpenEdf(Bdf());
    ASSERT_TRUE(recording->IsValid());
    // The recording loses its last three records (of 12 bytes) after it was opened.
    std::filesystem::resize_file(Bdf(), 256 * 2 + 2 * 4 * 3);
    IConversionObserver quiet;
    EXPECT_THROW(RunConversion(*recording, Request(false, 0, 1, false), quiet, threads),
                 EDataFileReadData);
    const TWavContents wav = ReadWav(Wav());
    EXPECT_TRUE(WavConsistent(wav));
    EXPECT_EQ(wav.Samples, (std::vector<int16_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  }
}

TEST_F(BdfConversionTest, ReaderHandsOutTheTwentyFourBitSamplesInEitherWayOfReading) {
  const TTestEdfFile file = Recording(12);
  file.Write(Bdf());
  const auto recording = testing::OpenEdf(Bdf());
  ASSERT_TRUE(recording->IsValid());
  const std::vector<int> signals{2, 0};
  TScopedSelection selection(*recording, signals);
  // Spans of whole records (any record is worth a read), and one read a record.
  for (const int64_t worth : {int64_t{1} << 20, int64_t{0}}) {
    SCOPED_TRACE(worth);
    TRecordReader reader(*recording, signals, worth);
    EXPECT_TRUE(reader.Wide());
    EXPECT_EQ(reader.ReadsSpans(), worth > 0);
    std::vector<int32_t> third(12 * 32), first(12 * kRecordSamples);
    const std::vector<int32_t*> out{third.data(), first.data()};
    reader.Read(0, 12, std::span<int32_t* const>(out));
    for (int r = 0; r < 12; ++r) {
      for (int j = 0; j < 32; ++j)
        ASSERT_EQ(third[static_cast<size_t>(r * 32 + j)], file.Sample24At(r, 2, j));
      for (int j = 0; j < kRecordSamples; ++j)
        ASSERT_EQ(first[static_cast<size_t>(r * kRecordSamples + j)], file.Sample24At(r, 0, j));
    }
    // The samples do not fit 16 bits: asking for them so is refused.
    std::vector<int16_t> narrow(12 * kRecordSamples);
    const std::vector<int16_t*> narrowOut{narrow.data(), narrow.data()};
    EXPECT_THROW(reader.Read(0, 1, std::span<int16_t* const>(narrowOut)), EDataFileSampleSize);
  }
}

}  // namespace
}  // namespace korvane
