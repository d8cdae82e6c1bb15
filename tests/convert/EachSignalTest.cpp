// Every signal as its own WAV file: the names, and the run that reads the recording once for
// them all, against each signal's run alone.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "EachSignal.h"
#include "SharedRecords.h"
#include "TestConvert.h"
#include "TestSettings.h"
#include "TestSupport.h"
#include "uDataFile.h"

namespace korvane {
namespace {

using testing::ReadWav;
using testing::TTempDir;

// Going by the expected names: the number is zero-padded to the width of the highest (9 gives one
// digit, 12 two, 140 three), trailing spaces are trimmed, a blank label becomes "signal", the
// characters / : * become underscores, leading dots are dropped and a Latin-1 byte is rewritten as
// UTF-8.
TEST(EachSignal, FileNames) {
  const struct {
    int32_t number;
    int32_t highest;
    std::string label;
    const char* name;
  } cases[] = {
      {1, 9, "EEG Fpz-Cz      ", "n_1_EEG_Fpz-Cz.wav"},
      {3, 12, "", "n_03_signal.wav"},
      {12, 12, "  ", "n_12_signal.wav"},
      {7, 140, "a/b:c*d", "n_007_a_b_c_d.wav"},
      {140, 140, "..hidden", "n_140_hidden.wav"},
      {2, 3,
       "Temp \xB0"
       "C",
       "n_2_Temp_\xC2\xB0"
       "C.wav"},  // a Latin-1 byte as UTF-8
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EachSignalFileName("n", c.number, c.highest, c.label), c.name);
  }
}

// Three signals at different rates and an annotation signal, long enough that the runs hold
// many batches apart.
std::filesystem::path WriteRecording(const TTempDir& dir) {
  // Each sample depends on the record q, the index j and the signal i. For signal 4 (i = 3) at q =
  // 0, j = 0 it is 8000 sin 0 + 300 x 3 = 900, the value the shared-records test checks.
  testing::TTestRecording recording;
  recording.Signals.assign(4, testing::TTestSignal{});
  const int32_t rates[] = {1000, 2000, 16, 500};
  for (int i = 0; i < 4; ++i) {
    recording.Signals[static_cast<size_t>(i)].Label = "S" + std::to_string(i + 1);
    recording.Signals[static_cast<size_t>(i)].SamplesPerRecord = rates[i];
    recording.Signals[static_cast<size_t>(i)].Sample = [i](int32_t q, int32_t j) {
      return static_cast<int16_t>(
          std::lround(8000 * std::sin(0.001 * (q * 37 + j) * (i + 1)) + 300 * i));
    };
  }
  // Relabelling the third signal makes it an annotation signal, so it gets no run of its own.
  recording.Signals[2].Label = "EDF Annotations";
  // With 800 records at these rates, the runs lie many batches apart.
  recording.Records = 800;
  const std::filesystem::path path = dir / "r.edf";
  testing::WriteTestRecording(path, recording);
  return path;
}

// Counts how often the run starts, keeps each result it finishes with, and can ask it to stop at
// the first check. The tests use this to see that all signals share one start and one finish.
class TCountingObserver : public IConversionObserver {
public:
  void Started(const TConversionPlan&) override { ++StartedCalls; }
  bool Cancelled() override { return CancelAtOnce; }
  void Finished(TConversionResult result) override { Results.push_back(result); }
  int StartedCalls = 0;
  bool CancelAtOnce = false;
  std::vector<TConversionResult> Results;
};

TEST(EachSignal, EveryRunWritesTheBytesOfItsSignalAlone) {
  TTempDir dir;
  const std::filesystem::path edf = WriteRecording(dir);
  const auto file = testing::OpenEdf(edf);
  ASSERT_TRUE(file->IsValid());
  // Signal 3, the annotation signal, is left out.
  ASSERT_EQ(EachSignalNumbers(*file), (std::vector<int32_t>{1, 2, 4}));
  // The settings typed with decimal commas; a normalised run reads its window twice.
  const ScopedFormatSettings comma(testing::CommaSettings());
  TConversionTexts texts;
  texts.Preset = TReplayPreset::To11025;
  texts.Cutoff = "0,5";
  texts.Start = "100,5";
  texts.Length = "500";
  texts.LevelMode = TLevelMode::Normalise;
  // The same runs, with one job and with three, must give the same files.
  for (const std::size_t jobs : {1, 3}) {
    SCOPED_TRACE("jobs " + std::to_string(jobs));
    const std::vector<TSignalRun> runs =
        EachSignalRuns(*file, texts, (dir / ("j" + std::to_string(jobs))).string());
    ASSERT_EQ(runs.size(), 3u);
    ASSERT_EQ(FirstRunWithProblem(runs), nullptr);
    // The base name is "j1" or "j3". Signal 4 of highest 4 takes one digit and its label, giving
    // "j1_4_S4.wav".
    EXPECT_EQ(runs[2].Reading.Request.WavFileName,
              (dir / ("j" + std::to_string(jobs) + "_4_S4.wav")).string());
    TCountingObserver observer;
    const std::vector<TSignalOutcome> outcomes =
        RunEachSignal(edf.string(), false, runs, jobs, observer);
    // One start and one Complete for the whole set, not one per signal.
    EXPECT_EQ(observer.StartedCalls, 1);
    EXPECT_EQ(observer.Results, std::vector<TConversionResult>{TConversionResult::Complete});
    for (std::size_t i = 0; i < runs.size(); ++i) {
      SCOPED_TRACE("signal " + std::to_string(runs[i].Signal));
      ASSERT_EQ(outcomes[i].Result, TConversionResult::Complete) << outcomes[i].Error;
      // The same request, written elsewhere and converted alone, must match the shared run's file
      // byte for byte.
      TConversionRequest alone = runs[i].Reading.Request;
      alone.WavFileName = (dir / "alone.wav").string();
      EXPECT_EQ(ReadWav(runs[i].Reading.Request.WavFileName).Bytes,
                testing::Convert(edf, alone, TConversionThreads::ReadAhead).Bytes);
    }
  }
}

// Cancelled before any work: no run may end Complete or NotValid, and any file it left must still
// be a consistent WAV.
TEST(EachSignal, CancelledEveryFileIsPlayable) {
  TTempDir dir;
  const std::filesystem::path edf = WriteRecording(dir);
  const auto file = testing::OpenEdf(edf);
  const std::vector<TSignalRun> runs =
      EachSignalRuns(*file, TConversionTexts{}, (dir / "c").string());
  TCountingObserver observer;
  observer.CancelAtOnce = true;
  const std::vector<TSignalOutcome> outcomes =
      RunEachSignal(edf.string(), false, runs, 1, observer);
  EXPECT_EQ(observer.Results, std::vector<TConversionResult>{TConversionResult::Cancelled});
  for (std::size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE("signal " + std::to_string(runs[i].Signal));
    EXPECT_NE(outcomes[i].Result, TConversionResult::Complete);
    EXPECT_NE(outcomes[i].Result, TConversionResult::NotValid);
    const std::string& name = runs[i].Reading.Request.WavFileName;
    if (std::filesystem::exists(name)) {
      EXPECT_TRUE(testing::WavConsistent(ReadWav(name)));
    }
  }
}

// The shared records refuse a signal they do not read, give two runs the same samples of a
// signal both read, and start over for a second pass.
TEST(EachSignal, SharedRecordsGiveEveryRunItsSamplesPassAfterPass) {
  TTempDir dir;
  const std::filesystem::path edf = WriteRecording(dir);
  // The shared records read signals 0 and 3 only.
  TSharedRecords shared(testing::OpenEdf(edf), {0, 3}, 2, 1);
  // Signal 1 is not among those read, so asking for it throws.
  EXPECT_THROW(shared.Source(0, {1}), std::logic_error);
  std::unique_ptr<TRecordSource> first = shared.Source(0, {3});
  std::unique_ptr<TRecordSource> second = shared.Source(1, {0, 3});
  // Buffer sizes follow the samples per record: 500 for signal 3 and 1000 for signal 0.
  std::vector<int16_t> a(500), b(1000), c(500);
  int16_t* one[] = {a.data()};
  int16_t* two[] = {b.data(), c.data()};
  shared.Enter();
  for (int32_t q = 0; q < 800; ++q) {
    first->Read(q, 1, one);
    second->Read(q, 1, two);
    // Both runs read signal 3, so they must see the same samples in every record.
    ASSERT_EQ(a, c) << q;
  }
  // A second pass starts over.
  first->Read(0, 1, one);
  // Record 0 of signal 3 starts with 8000 sin 0 + 300 x 3 = 900, which shows the source went back
  // to the start.
  EXPECT_EQ(a[0], static_cast<int16_t>(std::lround(8000 * std::sin(0.0 * 4))) + 900);
  shared.Exit();
}

// A recording that shrinks after it was opened: every run gets the records still whole, and at
// the first one lost the error reading it alone raises.
TEST(EachSignal, SharedRecordsFailAtTheRecordLost) {
  TTempDir dir;
  const std::filesystem::path edf = WriteRecording(dir);
  TSharedRecords shared(testing::OpenEdf(edf), {0, 1, 3}, 2, 2);
  // 256 header bytes, plus 256 for each of the four signals.
  const int64_t headerBytes = 256 * 5;
  // 2 bytes a sample over 1000 + 2000 + 16 + 500 = 3516 samples, so 7032 bytes a record.
  const int64_t recordBytes = 2 * (1000 + 2000 + 16 + 500);
  // The file is cut after it was opened, leaving records 0 to 99 whole and 3 bytes of record 100.
  std::filesystem::resize_file(edf, headerBytes + 100 * recordBytes + 3);
  std::unique_ptr<TRecordSource> first = shared.Source(0, {0});
  std::unique_ptr<TRecordSource> second = shared.Source(1, {3});
  std::vector<int16_t> a(1000), b(500);
  int16_t* one[] = {a.data()};
  int16_t* two[] = {b.data()};
  shared.Enter();
  for (int32_t q = 0; q < 100; ++q) {
    first->Read(q, 1, one);
    second->Read(q, 1, two);
  }
  // Record 100 is cut short, so each run throws when it reaches it.
  EXPECT_THROW(first->Read(100, 1, one), EDataFileReadData);
  EXPECT_THROW(second->Read(100, 1, two), EDataFileReadData);
  shared.Exit();
}

}  // namespace
}  // namespace korvane
