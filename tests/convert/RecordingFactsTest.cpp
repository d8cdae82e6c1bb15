// Tests of a recording's facts: sampling frequencies and sample counts of hand-worked
// layouts, the record duration the clock runs on, calibrations, and the one way a valid
// recording opens.
#include "RecordingFacts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "Recording.h"
#include "TestEdf.h"
#include "TestSupport.h"
#include "uEDF.h"

namespace korvane {
namespace {

using testing::TTempDir;
using testing::TTestEdfFile;

TEST(RecordingFacts, RatesAndCountsOfRecordLayouts) {
  struct TCase {
    int SamplesPerRecord;
    const char* Duration;  // as the header writes it
    int Records;
    double Rate;  // worked out by hand
    int64_t Samples;
  };
  const TTempDir dir;
  for (const TCase& c : std::vector<TCase>{
           {256, "1", 3, 256, 768},
           {100, "0.5", 4, 200, 400},
           {1, "0.1", 20, 10, 20},
           {30, "60.00", 2, 0.5, 60},  // a device's two decimals
           {32, "2.5", 1, 12.8, 32},   // a fractional rate
           {3000, "0.1", 12, 30000, 36000},
       }) {
    SCOPED_TRACE(std::to_string(c.SamplesPerRecord) + " in " + c.Duration + " s");
    const auto path = dir / "layout.edf";
    TTestEdfFile({c.SamplesPerRecord}, c.Records, c.Duration).Write(path);
    const auto file = testing::OpenEdf(path);
    ASSERT_TRUE(file->IsValid());
    EXPECT_EQ(SamplingFrequency(*file, 0), c.Rate);
    EXPECT_EQ(SampleCount(*file, 0), c.Samples);
    EXPECT_EQ(RecordCount(*file), c.Records);
    EXPECT_EQ(ClockRecordDuration(*file), std::stod(c.Duration));
  }
  // A record duration that is not a whole number of samples' worth: 500 / 1.000301.
  EXPECT_NEAR(SamplingFrequency(500, 1.000301L), 499.849545286869, 1e-12);
  // The quotient is taken in extended precision and rounded once to a double.
  EXPECT_EQ(SamplingFrequency(500, 1.000301L), static_cast<double>(500.0L / 1.000301L));
}

TEST(RecordingFacts, ARecordDurationOfZeroOrNoNumberIsNotKnown) {
  struct TCase {
    Extended Duration;
    bool Known;
    double Clock;  // seconds the clock takes a record to last
  };
  const Extended nan = std::numeric_limits<Extended>::quiet_NaN();
  const Extended inf = std::numeric_limits<Extended>::infinity();
  for (const TCase& c : std::vector<TCase>{{1, true, 1},
                                           {0.5L, true, 0.5},
                                           {0, false, 1},
                                           {-1, false, 1},
                                           {nan, false, 1},
                                           {inf, false, 1}}) {
    SCOPED_TRACE(static_cast<double>(c.Duration));
    EXPECT_EQ(RecordDurationKnown(c.Duration), c.Known);
    EXPECT_EQ(ClockRecordDuration(c.Duration), c.Clock);
  }
  // The division as it is: no rate for a record of no length.
  EXPECT_TRUE(std::isinf(SamplingFrequency(256, 0)));
  EXPECT_TRUE(std::isnan(SamplingFrequency(0, 0)));
  // A record count that is not known (-1) holds no samples.
  EXPECT_EQ(SampleCount(256, -1), 0);
  EXPECT_EQ(SampleCount(2000000, 2000000), int64_t{4000000000000});
}

TEST(RecordingFacts, ASignalIsCalibratedWhenItsLimitsGiveAGain) {
  struct TCase {
    const char *Physimin, *Physimax, *Digimin, *Digimax;
    bool Calibrated;
    double Digital, Physical;  // a sample and its value, worked out by hand
  };
  const TTempDir dir;
  for (const TCase& c : std::vector<TCase>{
           {"-100", "100", "-2048", "2047", true, 2047, 100},
           {"-100", "100", "-2048", "2047", true, -2048, -100},
           {"10", "110", "-1000", "1000", true, 0, 60},               // an offset: 10 + 1000 x 0.05
           {"8711", "-8711", "-32768", "32767", true, 32767, -8711},  // a negative gain
           {"0", "0", "-32768", "32767", false, 3000, 3000},          // no physical range: digital
           {"5", "5", "-32768", "32767", false, -7, -7},
           {"-100", "100", "7", "7", false, 9, 9},  // no digital range: digital
       }) {
    SCOPED_TRACE(std::string(c.Physimin) + ".." + c.Physimax + " over " + c.Digimin + ".." +
                 c.Digimax);
    const auto path = dir / "calibration.edf";
    TTestEdfFile({8}, 1)
        .SetSignal(0, esfPhysimin, c.Physimin)
        .SetSignal(0, esfPhysimax, c.Physimax)
        .SetSignal(0, esfDigimin, c.Digimin)
        .SetSignal(0, esfDigimax, c.Digimax)
        .Write(path);
    const auto file = testing::OpenEdf(path);
    EXPECT_EQ(Calibrated(file->Signals(0)), c.Calibrated);
    EXPECT_EQ(Calibrated(file->Signals(0)), file->Signals(0).GainValid());  // the engine's rule
    const TPhysicalScale scale = PhysicalScale(*file, 0);
    EXPECT_EQ(scale.Calibrated, c.Calibrated);
    EXPECT_NEAR(scale(c.Digital), c.Physical, 1e-9);
    if (!c.Calibrated) {
      EXPECT_EQ(scale.Gain, 1);
      EXPECT_EQ(scale.Offset, 0);
    }
  }
}

TEST(RecordingFacts, OnlyAValidRecordingOpensAndAnInvalidOneSaysSoInOneText) {
  const TTempDir dir;
  TTestEdfFile({8}, 2).Write(dir / "good.edf");
  EXPECT_TRUE(OpenValidRecording((dir / "good.edf").string())->IsValid());
  TTestEdfFile({8}, 2, "0").Write(dir / "no-duration.edf");
  try {
    OpenValidRecording((dir / "no-duration.edf").string());
    ADD_FAILURE() << "an invalid recording opened";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(e.what(), std::string(kInvalidRecordingText));
  }
}

}  // namespace
}  // namespace korvane
