// The conversion under injected faults: cancelled after every record, and a recording that
// shrinks under a run before every record. Each run ends with its message and a WAV file
// whose header counts exactly the blocks completed before the fault.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Conversion.h"
#include "FormatSettings.h"
#include "TestEdf.h"
#include "TestWav.h"
#include "TestSupport.h"
#include "uDataFile.h"
#include "uEDFFile.h"

namespace korvane {
namespace {

using testing::ReadWav;
using testing::TTempDir;
using testing::TTestRecording;
using testing::TTestSignal;
using testing::TWavContents;
using testing::WavConsistent;

constexpr int32_t kRecords = 7;
constexpr int32_t kSamples = 4;  // r: samples per record of each signal

// Runs a hook before each record is read, and cancels after the given poll.
class FaultObserver : public IConversionObserver {
public:
  std::function<void(int record)> BeforeRecord;
  int CancelAtPoll = 0;
  std::optional<TConversionResult> Result;

  void ProcessMessages() override {
    if (BeforeRecord) BeforeRecord(m_Records);
    ++m_Records;
  }
  bool Cancelled() override { return ++m_Polls == CancelAtPoll; }
  void Finished(TConversionResult result) override { Result = result; }

private:
  int m_Records = 0;
  int m_Polls = 0;
};

struct Shape {
  int32_t k;
  bool stereo;
};

class InjectedFaultTest : public ::testing::TestWithParam<Shape> {
protected:
  ScopedFormatSettings m_Settings{FormatSettings::Invariant()};
  TTempDir m_Dir;

  std::filesystem::path Edf() const { return m_Dir / "rec.edf"; }
  std::filesystem::path Wav() const { return m_Dir / "rec.wav"; }

  void SetUp() override {
    TTestRecording rec;
    rec.Records = kRecords;
    rec.Signals = {TTestSignal{}, TTestSignal{}};
    for (TTestSignal& s : rec.Signals) s.SamplesPerRecord = kSamples;
    rec.Signals[1].Sample = [](int32_t q, int32_t j) {
      return static_cast<int16_t>(-1000 * q - j);
    };
    testing::WriteTestRecording(Edf(), rec);
  }

  TConversionRequest Settings() const {
    TConversionRequest s;
    s.WavFileName = Wav().string();
    s.ReplayRate = 44100;
    s.SubSample = GetParam().k;
    s.Channel1 = 1;
    s.Stereo = GetParam().stereo;
    s.Channel2 = 2;
    s.FilterOn = true;
    s.Cutoff = 0.01;
    return s;
  }

  std::unique_ptr<TEDFFile> Open() const {
    auto file = std::make_unique<TEDFFile>();
    file->SetFileName(Edf().string());
    file->SetStrict(false);
    file->SetReadOnly(true);
    file->SetActive(true);
    EXPECT_TRUE(file->IsValid());
    return file;
  }

  // The samples of an undisturbed run.
  std::vector<int16_t> CompleteRun() {
    auto file = Open();
    FaultObserver observer;
    EXPECT_EQ(RunConversion(*file, Settings(), observer), TConversionResult::Complete);
    return ReadWav(Wav()).Samples;
  }

  // The samples of the blocks (r frames each) completed once `records` records are done.
  size_t KeptSamples(int records) const {
    const int64_t frames = int64_t{records} * kSamples / GetParam().k;
    return static_cast<size_t>(frames / kSamples * kSamples * (GetParam().stereo ? 2 : 1));
  }

  void ExpectPrefixKept(const std::vector<int16_t>& complete, int records) {
    const TWavContents wav = ReadWav(Wav());
    EXPECT_TRUE(WavConsistent(wav));
    const std::vector<int16_t> expected(complete.begin(), complete.begin() + KeptSamples(records));
    EXPECT_EQ(wav.Samples, expected);
  }
};

TEST_P(InjectedFaultTest, CancelAfterEveryRecordKeepsTheBlocksDone) {
  const std::vector<int16_t> complete = CompleteRun();
  for (int cancelAfter = 1; cancelAfter <= kRecords; ++cancelAfter) {
    SCOPED_TRACE("cancelled after record " + std::to_string(cancelAfter));
    auto file = Open();
    FaultObserver observer;
    observer.CancelAtPoll = cancelAfter;
    EXPECT_EQ(RunConversion(*file, Settings(), observer), TConversionResult::Cancelled);
    EXPECT_EQ(observer.Result, TConversionResult::Cancelled);
    ExpectPrefixKept(complete, cancelAfter);
  }
}

TEST_P(InjectedFaultTest, RecordingShrinkingBeforeEveryRecordEndsWithAReadError) {
  const std::vector<int16_t> complete = CompleteRun();
  const int64_t headerBytes = 256 * 3;
  const int64_t recordBytes = 2 * 2 * kSamples;
  for (int lost = 0; lost < kRecords; ++lost) {
    SCOPED_TRACE("record " + std::to_string(lost) + " cut short before it is read");
    SetUp();  // the recording whole again
    auto file = Open();
    FaultObserver observer;
    observer.BeforeRecord = [&](int record) {
      if (record == lost) std::filesystem::resize_file(Edf(), headerBytes + lost * recordBytes + 3);
    };
    EXPECT_THROW(RunConversion(*file, Settings(), observer), EDataFileReadData);
    EXPECT_EQ(observer.Result, TConversionResult::NotValid);
    ExpectPrefixKept(complete, lost);
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, InjectedFaultTest,
                         ::testing::Values(Shape{1, false}, Shape{1, true}, Shape{3, false},
                                           Shape{3, true}),
                         [](const ::testing::TestParamInfo<Shape>& shape) {
                           // Appended, not added up: GCC 12 warns falsely of overlapping
                           // copies for a literal plus a string at -O3.
                           std::string name = std::to_string(shape.param.k);
                           name.insert(0, 1, 'k');
                           name.append(shape.param.stereo ? "Stereo" : "Mono");
                           return name;
                         });

}  // namespace
}  // namespace korvane
