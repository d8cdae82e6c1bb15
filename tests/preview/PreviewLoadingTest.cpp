// Tests of the preview's loading: which load is current, what is still to read, the progress,
// and the load itself (annotations, envelopes, cancel, errors) on a small recording.
#include "PreviewLoading.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <vector>

#include "PreviewRecording.h"
#include "TestEdf.h"
#include "TestSupport.h"
#include "uEDF.h"

namespace korvane {
namespace {

using testing::TTempDir;
using testing::TTestRecording;
using testing::TTestSignal;

// Signal 1 is already read and the recording has 3 signals, so each list keeps only unread numbers
// in 0..2 in the order they first appear: {2, 0, 2} gives {2, 0}, and -1, 3 and 9 are dropped.
TEST(SignalsToRead, ShownSignalsNotYetReadEachOnce) {
  std::map<int, TSignalEnvelope> read;
  read[1] = TSignalEnvelope{};
  struct Case {
    std::vector<int> shown;
    std::vector<int> missing;
  } cases[] = {
      {{0}, {0}}, {{1}, {}}, {{2, 0, 2}, {2, 0}}, {{-1, 3, 9}, {}},  // outside the 3 signals
      {{}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(SignalsToRead(c.shown, 3, read), c.missing);
}

// Each pass takes an equal share of the bar, and its records fill that share: pass 1 of 2 with 5
// of 10 records gives (1 + 5/10) / 2 = 750 permille.
TEST(LoadPermille, PassesShareTheBar) {
  EXPECT_EQ(LoadPermille(0, 1, 5, 10), 500);
  EXPECT_EQ(LoadPermille(0, 2, 5, 10), 250);
  EXPECT_EQ(LoadPermille(1, 2, 5, 10), 750);
  EXPECT_EQ(LoadPermille(1, 2, 10, 10), 1000);
  EXPECT_EQ(LoadPermille(0, 2, 0, 0), 500);  // a pass of no records is done at once
  EXPECT_EQ(LoadPermille(0, 0, 0, 0), 1000);
}

// A small recording of 6 one-second records: signal 0 has 8 samples a record, and signal 1 has 2
// samples a record with a padded label.
class PreviewLoadTest : public ::testing::Test {
protected:
  void SetUp() override {
    TTestRecording rec;
    rec.Records = 6;
    rec.Signals = {TTestSignal{}, TTestSignal{}};
    rec.Signals[0].SamplesPerRecord = 8;
    rec.Signals[1].SamplesPerRecord = 2;
    rec.Signals[1].Label = "  Resp ";
    // Record q, sample j of signal 1 stores -q - j, so its 12 samples run from 0 at record 0 down
    // to -6 at record 5, sample 1.
    rec.Signals[1].Sample = [](int32_t q, int32_t j) { return static_cast<int16_t>(-q - j); };
    testing::WriteTestRecording(m_Edf, rec);
  }

  TTempDir m_Dir;
  std::filesystem::path m_Edf = m_Dir / "small.edf";
};

TEST_F(PreviewLoadTest, AnnotationsAndEnvelopesWithProgress) {
  std::atomic<bool> cancel{false};
  std::vector<int> permilles;
  // Signals are asked for as 1 then 0, and the envelopes come back in that order.
  const TPreviewLoad load = LoadPreview({m_Edf.string(), {1, 0}, true}, cancel,
                                        [&permilles](int p) { permilles.push_back(p); });
  EXPECT_EQ(load.Error, "");
  EXPECT_FALSE(load.Cancelled);
  ASSERT_TRUE(load.Annotations);
  EXPECT_EQ(load.Annotations->RecordRuns.size(), 1u);
  ASSERT_EQ(load.Envelopes.size(), 2u);
  EXPECT_EQ(load.Envelopes[0].Signal, 1);
  // 6 records times 2 samples; the envelope over all 12 spans the stored minimum -6 to the maximum
  // 0.
  EXPECT_EQ(load.Envelopes[0].SampleCount, 12);
  EXPECT_EQ(load.Envelopes[0].Range(0, 12), (TEnvelopePoint{-6, 0}));
  EXPECT_EQ(load.Envelopes[1].Signal, 0);
  // Progress is reported at least once, never falls, and ends at a full bar.
  ASSERT_FALSE(permilles.empty());
  EXPECT_TRUE(std::is_sorted(permilles.begin(), permilles.end()));
  EXPECT_EQ(permilles.back(), 1000);
  EXPECT_EQ(LoadSummary(*load.Annotations), "0 annotations");

  // Only what is asked for.
  const TPreviewLoad envelopes = LoadPreview({m_Edf.string(), {0}, false}, cancel);
  EXPECT_FALSE(envelopes.Annotations);
  EXPECT_EQ(envelopes.Envelopes.size(), 1u);
}

TEST_F(PreviewLoadTest, ACancelledLoadHandsBackNoEnvelopes) {
  // A cancel already set when the load starts ends it as cancelled, with no envelopes and no error
  // text.
  const std::atomic<bool> cancel{true};
  const TPreviewLoad load = LoadPreview({m_Edf.string(), {0}, true}, cancel);
  EXPECT_TRUE(load.Cancelled);
  EXPECT_TRUE(load.Envelopes.empty());
  EXPECT_EQ(load.Error, "");
}

TEST_F(PreviewLoadTest, ErrorsBecomeTexts) {
  const std::atomic<bool> cancel{false};
  // 300 bytes of one letter cannot be read as a header, so the load turns this into a fixed
  // message.
  testing::WriteFileBytes(m_Dir / "garbage.edf", std::string(300, 'x'));
  EXPECT_EQ(LoadPreview({(m_Dir / "garbage.edf").string(), {0}, true}, cancel).Error,
            "The selected file is not a valid EDF file");
  const TPreviewLoad missing = LoadPreview({(m_Dir / "none.edf").string(), {0}, true}, cancel);
  // For a file that does not exist, only the file's name is checked in the error text.
  EXPECT_NE(missing.Error.find("none.edf"), std::string::npos) << missing.Error;
}

TEST_F(PreviewLoadTest, TheRecordingAsThePreviewShowsIt) {
  const auto file = testing::OpenEdf(m_Edf);
  const TPreviewRecording recording = TPreviewRecording::FromFile(*file);
  EXPECT_EQ(recording.FileName, m_Edf.string());
  EXPECT_EQ(recording.RecordDuration, 1);
  EXPECT_EQ(recording.NrDataRecords, 6);
  ASSERT_EQ(recording.Signals.size(), 2u);
  // The stored label "  Resp " has its spaces trimmed.
  EXPECT_EQ(recording.Signals[1].Label, "Resp");
  // The rate is samples per record over a record's 1 s; signal 2 lies outside the recording and
  // gives 0.
  EXPECT_EQ(recording.SampleFrequency(0), 8);
  EXPECT_EQ(recording.SampleFrequency(1), 2);
  EXPECT_EQ(recording.SampleFrequency(2), 0);
  EXPECT_TRUE(recording.Clock.Known());
}

// Each count takes the singular only at 1. Stretches are named only when there is more than one
// run, and problems only when there are some.
TEST(LoadSummary, GapsAndProblemsAreCountedInTheRightNumber) {
  struct TCase {
    std::size_t Annotations;
    std::size_t Runs;
    int64_t Problems;
    const char* Text;
  };
  for (const TCase& c : std::vector<TCase>{
           {0, 1, 0, "0 annotations"},
           {1, 1, 0, "1 annotation"},
           {3, 2, 2,
            "3 annotations, 2 stretches with gaps between them, 2 annotation lists "
            "could not be read"},
           {1, 1, 1, "1 annotation, 1 annotation list could not be read"},
       }) {
    TEDFAnnotationList list;
    list.Annotations.resize(c.Annotations);
    list.RecordRuns.resize(c.Runs);
    list.ProblemCount = c.Problems;
    EXPECT_EQ(LoadSummary(list), c.Text);
  }
}

}  // namespace
}  // namespace korvane
