// Tests of the replay-frequency rules: presets, the 50000 Hz limit and the sampling-frequency text.
#include "ReplayFrequency.h"

#include <gtest/gtest.h>

#include "FormatSettings.h"
#include "TestSettings.h"

namespace korvane {
namespace {

using testing::CommaSettings;
using testing::DotSettings;

// Each fixed preset sets the acceleration itself and picks the smallest subsample factor keeping
// fs x acceleration / factor within 50000 Hz: at 256 Hz the EEG default gives 51200, so a factor
// of 2 and 25600 Hz; at 250 Hz it gives exactly 50000, so 1; at 512 Hz 102400 needs 3, giving
// 34133.3333333333. The 44100 Hz presets divide the target by fs: 44100 / 256 = 172.265625, shown
// as 172.266.
TEST(ReplayFrequencyTest, PresetsGiveTheDocumentedValues) {
  ScopedFormatSettings scoped(DotSettings());
  struct Case {
    const char* fs;
    TReplayPreset preset;
    const char* acceleration;
    const char* subSample;
    const char* replay;
  } cases[] = {
      {"256", TReplayPreset::EEGDefault, "200", "2", "25600"},
      {"250", TReplayPreset::EEGDefault, "200", "1", "50000"},
      {"500", TReplayPreset::EEGDefault, "200", "2", "50000"},
      {"512", TReplayPreset::EEGDefault, "200", "3", "34133.3333333333"},
      {"1000", TReplayPreset::EMGDefault, "1", "1", "1000"},
      {"256", TReplayPreset::To44100, "172.266", "1", "44100"},
      {"200", TReplayPreset::To44100, "220.5", "1", "44100"},
      {"100", TReplayPreset::To44100, "441", "1", "44100"},
      {"256", TReplayPreset::To22050, "86.133", "1", "22050"},
      {"256", TReplayPreset::To11025, "43.066", "1", "11025"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fs) + " Hz, preset " + std::to_string(static_cast<int>(c.preset)));
    // The empty acceleration and the factor "1" passed in are overridden by every fixed preset in
    // the table.
    const TPresetTexts texts = ApplyReplayPreset(c.preset, c.fs, "", "1");
    EXPECT_EQ(texts.AccelerationText, c.acceleration);
    EXPECT_EQ(texts.SubSampleText, c.subSample);
    EXPECT_EQ(texts.ReplayText, c.replay);
    // Fixed presets hand back texts that cannot be edited.
    EXPECT_FALSE(texts.Editable);
  }
}

// The user-defined preset keeps the acceleration text given to it, and the factor 2 carried over
// from the EEG preset stays even though 256 x 1 = 256 Hz would fit with a factor of 1: 256 / 2 =
// 128.
TEST(ReplayFrequencyTest, UserDefinedKeepsItsTextsAndNeverLowersTheFactor) {
  ScopedFormatSettings scoped(DotSettings());
  // After "EEG default" at 256 Hz the factor is 2; acceleration 1 keeps it at 2.
  const TPresetTexts eeg = ApplyReplayPreset(TReplayPreset::EEGDefault, "256", "", "1");
  const TPresetTexts user =
      ApplyReplayPreset(TReplayPreset::UserDefined, "256", "1", eeg.SubSampleText);
  EXPECT_TRUE(user.Editable);
  EXPECT_EQ(user.AccelerationText, "1");
  EXPECT_EQ(user.SubSampleText, "2");
  EXPECT_EQ(user.ReplayText, "128");
}

// Empty, non-numeric, zero or negative texts, a lone point, an exponent with no digits before it,
// or a comma under full-stop settings all yield an empty replay text.
TEST(ReplayFrequencyTest, TextsThatGiveNoReplayFrequency) {
  ScopedFormatSettings scoped(DotSettings());
  struct Case {
    const char* acceleration;
    const char* subSample;
  } cases[] = {
      {"", "1"},  {"abc", "1"}, {"0", "1"}, {"-2", "1"}, {"1", "0"},   {"1", "-1"},
      {"1", "x"}, {"1", ""},    {".", "1"}, {"E5", "1"}, {"1,5", "1"},  // a comma is no decimal separator here, and no thousands separator
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("acceleration '") + c.acceleration + "', subsample '" + c.subSample +
                 "'");
    const TReplayCalculation calc = CalcReplayFrequency("256", c.acceleration, c.subSample);
    EXPECT_EQ(calc.ReplayText, "");
    // A failed calculation returns the factor text it was given, unchanged.
    EXPECT_EQ(calc.SubSampleText, c.subSample);  // left as it was
  }
}

TEST(ReplayFrequencyTest, CommaLocaleAcceptsTheFullStopAsFallback) {
  ScopedFormatSettings scoped(CommaSettings());
  // Under comma settings, 1.5 and 1,5 parse alike: 256 x 1.5 = 384.
  EXPECT_EQ(CalcReplayFrequency("256", "1.5", "1").ReplayText, "384");
  EXPECT_EQ(CalcReplayFrequency("256", "1,5", "1").ReplayText, "384");
  // Results and the fixed-preset acceleration use the locale's separator.
  EXPECT_EQ(CalcReplayFrequency("512", "200", "1").ReplayText, "34133,3333333333");
  // The sampling frequency text is parsed with the comma too.
  EXPECT_EQ(CalcReplayFrequency("12,8", "1", "1").ReplayText, "12,8");
  EXPECT_EQ(ApplyReplayPreset(TReplayPreset::To44100, "256", "", "1").AccelerationText, "172,266");
}

// The factor is the smallest one at or above the given one that holds the limit: 256 x 1000000 /
// 50000 = 5120 exactly, while 256 x 1000001 needs 5121. A given 7 stays, though 2 would do.
TEST(ReplayFrequencyTest, FactorIsTheSmallestThatKeepsTheLimit) {
  ScopedFormatSettings scoped(DotSettings());
  struct Case {
    const char* fs;
    const char* acceleration;
    const char* subSample;
    const char* expectedSubSample;
    const char* replay;
  } cases[] = {
      {"50000", "1", "1", "1", "50000"},
      {"50001", "1", "1", "2", "25000.5"},
      {"100000", "1", "1", "2", "50000"},
      {"100000", "1", "7", "7", "14285.7142857143"},  // a larger factor stays
      {"256", "1000000", "1", "5120", "50000"},
      {"256", "1000001", "1", "5121", "49990.2862722125"},
      {"30000", "1000000000", "1", "600000000", "50000"},
      {"0.0333333333333333", "1", "1", "1", "0.0333333333333333"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fs) + " x " + c.acceleration + " / " + c.subSample);
    const TReplayCalculation calc = CalcReplayFrequency(c.fs, c.acceleration, c.subSample);
    EXPECT_EQ(calc.SubSampleText, c.expectedSubSample);
    EXPECT_EQ(calc.ReplayText, c.replay);
  }
}

TEST(ReplayFrequencyTest, FactorEqualsTheStepwiseSearch) {
  ScopedFormatSettings scoped(DotSettings());
  // Non-integer frequencies and accelerations check the closed form against a plain search upward
  // from each starting factor.
  const char* frequencies[] = {"0.5", "12.8", "199.999", "256", "499.849545286869",
                               "512", "1000", "30000"};
  const char* accelerations[] = {"1", "3.7", "200", "333.333", "1000.5", "4096"};
  for (const char* fs : frequencies) {
    for (const char* acceleration : accelerations) {
      for (int first : {1, 3, 250}) {
        SCOPED_TRACE(std::string(fs) + " x " + acceleration + " from " + std::to_string(first));
        // The product is formed in Extended precision, as the factor's search is meant to see it.
        const Extended product =
            static_cast<Extended>(std::stod(fs)) * static_cast<Extended>(std::stod(acceleration));
        int n = first;
        while (product / n > 50000) ++n;
        EXPECT_EQ(CalcReplayFrequency(fs, acceleration, std::to_string(first)).SubSampleText,
                  std::to_string(n));
      }
    }
  }
}

// 1000 x 1e12 / 50000 would need a factor of 2e10, past the 32-bit range, so no replay text is
// given and the factor text is left as it was.
TEST(ReplayFrequencyTest, FactorBeyond32BitsGivesNoReplayFrequency) {
  ScopedFormatSettings scoped(DotSettings());
  const TReplayCalculation calc = CalcReplayFrequency("1000", "1e12", "1");
  EXPECT_EQ(calc.ReplayText, "");
  EXPECT_EQ(calc.SubSampleText, "1");
}

// Samples per record divided by the record duration, written with up to 15 significant digits and
// no trailing zeros: 128 / 10 gives 12.8.
TEST(ReplayFrequencyTest, SamplingFrequencyText) {
  ScopedFormatSettings scoped(DotSettings());
  EXPECT_EQ(SamplingFrequencyText(256, 1.0L), "256");
  EXPECT_EQ(SamplingFrequencyText(1, 30.0L), "0.0333333333333333");
  EXPECT_EQ(SamplingFrequencyText(128, 10.0L), "12.8");
  EXPECT_EQ(SamplingFrequencyText(50, 0.1L), "500");
  EXPECT_EQ(SamplingFrequencyText(500, 1.000301L), "499.849545286869");
  // The inner comma settings take over for the rest of the test.
  ScopedFormatSettings comma(CommaSettings());
  EXPECT_EQ(SamplingFrequencyText(128, 10.0L), "12,8");
}

}  // namespace
}  // namespace korvane
