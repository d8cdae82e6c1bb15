// Tests of reading ahead: the pipeline of record batches, and runs that read ahead against
// runs that do everything on the calling thread.
#include "RecordPipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <typeinfo>
#include <utility>
#include <vector>

#include "Conversion.h"
#include "Exceptions.h"
#include "FormatSettings.h"
#include "TestEdf.h"
#include "TestSettings.h"
#include "TestSupport.h"
#include "TestWav.h"
#include "uEDFFile.h"

namespace korvane {
namespace {

using testing::ReadFileBytes;
using testing::TTempDir;
using testing::TTestRecording;
using testing::TTestSignal;
using testing::WriteTestRecording;

// ---- The pipeline on its own --------------------------------------------------------------

// Sample j of record q of channel c, as the test reader makes them.
int16_t PipelineSample(int32_t q, int32_t j, int c) {
  return static_cast<int16_t>((q * 131 + j * 7 + c * 1000) % 30000);
}

TEST(RecordPipelineTest, HandsOutEveryRecordInOrderAfterEachChannelsWork) {
  // A sample of the second channel its work marks held, by its value as read.
  const auto heldByTheWork = [](int16_t sample) { return sample % 11 == 0; };
  for (const bool onCallingThread : {false, true}) {
    for (const int32_t r : {1, 7, 1000}) {
      for (const int channels : {1, 2}) {
        SCOPED_TRACE("r = " + std::to_string(r) + ", channels = " + std::to_string(channels) +
                     (onCallingThread ? ", on the calling thread" : ""));
        // Enough records for several turns of the ring.
        const int32_t records = 9 * TRecordPipeline::RecordsPerBatch(r) + 3;
        const std::thread::id consumer = std::this_thread::get_id();
        std::atomic<bool> readOnConsumer = false;
        std::vector<TRecordPipeline::TChannelWork> work(static_cast<size_t>(channels));
        // The second channel is negated on its own thread, some of its samples marked held.
        if (channels == 2)
          work[1] = [&](int16_t* samples, int32_t count, uint8_t* held) {
            for (int32_t i = 0; i < count; ++i) {
              held[i] = heldByTheWork(samples[i]) ? 1 : 0;
              samples[i] = static_cast<int16_t>(-samples[i]);
            }
          };
        TRecordPipeline pipeline(
            {5, records, r, channels, onCallingThread},
            [&](int32_t first, int32_t count, const TRecordPipeline::TChannelSamples& out) {
              if (std::this_thread::get_id() == consumer) readOnConsumer = true;
              for (int32_t i = 0; i < count; ++i)
                for (int c = 0; c < channels; ++c)
                  for (int32_t j = 0; j < r; ++j)
                    out[static_cast<size_t>(c)][i * r + j] = PipelineSample(first + i, j, c);
            },
            work);
        int wrong = 0;
        int64_t held = 0;
        for (int32_t q = 5; q < 5 + records; ++q) {
          const TRecordPipeline::TChannelSamples samples = pipeline.Record(q);
          for (int c = 0; c < channels; ++c) {
            // Only a channel with work has marks.
            const uint8_t* marks = pipeline.Held(c);
            if ((marks != nullptr) != (c == 1)) ++wrong;
            for (int32_t j = 0; j < r; ++j) {
              const int expected = c == 1 ? -PipelineSample(q, j, c) : PipelineSample(q, j, c);
              if (samples[static_cast<size_t>(c)][j] != expected) ++wrong;
              if (marks == nullptr) continue;
              if (marks[j] != (heldByTheWork(PipelineSample(q, j, c)) ? 1 : 0)) ++wrong;
              held += marks[j];
            }
          }
        }
        if (channels == 2) {
          EXPECT_GT(held, records * r / 20);
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(readOnConsumer, onCallingThread);
      }
    }
  }
}

TEST(RecordPipelineTest, RaisesTheReadErrorAtItsRecordAfterTheRecordsBefore) {
  const int32_t r = 7;
  const int32_t failing = 2 * TRecordPipeline::RecordsPerBatch(r) + 5;
  std::atomic<int32_t> lastRead = -1;
  TRecordPipeline pipeline(
      {0, failing + 100, r, 1},
      [&](int32_t first, int32_t count, const TRecordPipeline::TChannelSamples& out) {
        for (int32_t q = first; q < first + count; ++q) {
          if (q == failing) throw ERangeError("record " + std::to_string(q));
          lastRead = q;
          for (int32_t j = 0; j < r; ++j) out[0][(q - first) * r + j] = static_cast<int16_t>(q);
        }
      });
  for (int32_t q = 0; q < failing; ++q)
    ASSERT_EQ(pipeline.Record(q)[0][r - 1], static_cast<int16_t>(q));
  try {
    pipeline.Record(failing);
    ADD_FAILURE() << "no error";
  } catch (const ERangeError& e) {
    EXPECT_EQ(e.Message(), "record " + std::to_string(failing));
  }
  // Nothing is read after the failing record.
  EXPECT_EQ(lastRead, failing - 1);
}

TEST(RecordPipelineTest, StopsPromptlyWithTheRingFullOrAReadUnderWay) {
  // The consumer takes one record of a long recording and leaves: the reader is waiting
  // for a free slot, or reading.
  std::atomic<int32_t> reads = 0;
  const auto start = std::chrono::steady_clock::now();
  {
    TRecordPipeline pipeline(
        {0, 1000000, 1, 2},
        [&](int32_t, int32_t count, const TRecordPipeline::TChannelSamples& out) {
          reads += count;
          for (int32_t i = 0; i < count; ++i) out[0][i] = out[1][i] = 1;
        },
        {nullptr, [](int16_t*, int32_t, uint8_t*) {}});
    pipeline.Record(0);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  // At most the ring's batches were read.
  EXPECT_LE(reads, (TRecordPipeline::kSlots + 1) * TRecordPipeline::RecordsPerBatch(1));
}

TEST(RecordPipelineTest, RaisesAChannelsWorkError) {
  TRecordPipeline pipeline(
      {0, 10, 4, 2}, [](int32_t, int32_t, const TRecordPipeline::TChannelSamples&) {},
      {nullptr, [](int16_t*, int32_t, uint8_t*) { throw ERangeError("work"); }});
  EXPECT_THROW(pipeline.Record(0), ERangeError);
}

// Fills each record with PipelineSample, failing at record `failing` (none when negative);
// notes the records read and whether a read came from another thread than this one.
struct PipelineReads {
  int32_t R = 7;
  int32_t Failing = -1;
  std::vector<int32_t> Firsts;  // the first record of each read, in order
  std::atomic<int32_t> Last = -1;
  std::atomic<bool> OtherThread = false;
  std::thread::id Consumer = std::this_thread::get_id();

  TRecordPipeline::TReadRecords Reader() {
    return [this](int32_t first, int32_t count, const TRecordPipeline::TChannelSamples& out) {
      if (std::this_thread::get_id() != Consumer) OtherThread = true;
      Firsts.push_back(first);
      for (int32_t q = first; q < first + count; ++q) {
        if (q == Failing) throw ERangeError("record " + std::to_string(q));
        Last = q;
        for (int32_t j = 0; j < R; ++j) out[0][(q - first) * R + j] = PipelineSample(q, j, 0);
      }
    };
  }
};

TEST(RecordPipelineTest, OnTheCallingThreadEachRecordIsReadAndWorkedWhenTaken) {
  PipelineReads reads;
  std::vector<std::pair<int32_t, int32_t>> worked;  // (first sample's value, count)
  TRecordPipeline pipeline({3, 10, reads.R, 1, true}, reads.Reader(),
                           {[&](int16_t* samples, int32_t count, uint8_t*) {
                             worked.emplace_back(samples[0], count);
                             for (int32_t i = 0; i < count; ++i)
                               samples[i] = static_cast<int16_t>(-samples[i]);
                           }});
  EXPECT_TRUE(reads.Firsts.empty());
  for (int32_t q = 3; q < 13; ++q) {
    const TRecordPipeline::TChannelSamples samples = pipeline.Record(q);
    // Just this record was read and worked, now.
    ASSERT_EQ(reads.Firsts.size(), static_cast<size_t>(q - 2));
    EXPECT_EQ(reads.Firsts.back(), q);
    ASSERT_EQ(worked.size(), static_cast<size_t>(q - 2));
    EXPECT_EQ(worked.back(),
              std::make_pair(static_cast<int32_t>(PipelineSample(q, 0, 0)), reads.R));
    for (int32_t j = 0; j < reads.R; ++j) EXPECT_EQ(samples[0][j], -PipelineSample(q, j, 0));
  }
  EXPECT_FALSE(reads.OtherThread);
}

TEST(RecordPipelineTest, NeverWaitsForARecordThatWillNotCome) {
  for (const bool onCallingThread : {false, true}) {
    SCOPED_TRACE(onCallingThread ? "on the calling thread" : "read ahead");
    const int32_t r = 7;
    const int32_t batch = onCallingThread ? 1 : TRecordPipeline::RecordsPerBatch(r);
    const int32_t records = 3 * batch + 2;
    {
      SCOPED_TRACE("outside the records, and out of order");
      PipelineReads reads;
      TRecordPipeline pipeline({5, records, r, 1, onCallingThread}, reads.Reader());
      EXPECT_THROW(pipeline.Record(4), std::logic_error);
      pipeline.Record(5 + batch);
      EXPECT_THROW(pipeline.Record(5), std::logic_error);
      for (int32_t q = 5 + batch; q < 5 + records; ++q)
        ASSERT_EQ(pipeline.Record(q)[0][0], PipelineSample(q, 0, 0));
      EXPECT_THROW(pipeline.Record(5 + records), std::logic_error);
      EXPECT_THROW(pipeline.Record(5 + records + 4 * batch), std::logic_error);
    }
    {
      SCOPED_TRACE("after a read error");
      PipelineReads reads;
      reads.Failing = batch + 3;
      TRecordPipeline pipeline({0, records, r, 1, onCallingThread}, reads.Reader());
      for (int32_t q = 0; q < reads.Failing; ++q) pipeline.Record(q);
      EXPECT_THROW(pipeline.Record(reads.Failing), ERangeError);
      // The failing record raises its error again; the records after it never come.
      EXPECT_THROW(pipeline.Record(reads.Failing), ERangeError);
      EXPECT_THROW(pipeline.Record(reads.Failing + 1), std::logic_error);
      EXPECT_THROW(pipeline.Record(reads.Failing + batch), std::logic_error);
      EXPECT_EQ(reads.Last, reads.Failing - 1);
    }
    {
      SCOPED_TRACE("after a channel's work failed");
      PipelineReads reads;
      TRecordPipeline pipeline({0, records, r, 1, onCallingThread}, reads.Reader(),
                               {[](int16_t*, int32_t, uint8_t*) { throw ERangeError("work"); }});
      EXPECT_THROW(pipeline.Record(0), ERangeError);
      EXPECT_ANY_THROW(pipeline.Record(batch));
    }
    {
      SCOPED_TRACE("after Stop");
      PipelineReads reads;
      TRecordPipeline pipeline({0, records, r, 1, onCallingThread}, reads.Reader());
      pipeline.Record(0);
      pipeline.Stop();
      EXPECT_THROW(pipeline.Record(1), std::logic_error);
      EXPECT_THROW(pipeline.Record(batch), std::logic_error);
    }
  }
}

TEST(RecordPipelineTest, ChecksEachRecordReadAheadBeforeHandingItOut) {
  for (const bool onCallingThread : {false, true}) {
    SCOPED_TRACE(onCallingThread ? "on the calling thread" : "read ahead");
    PipelineReads reads;
    const int32_t records = 2 * TRecordPipeline::RecordsPerBatch(reads.R);
    const int32_t refused = records - 3;
    std::vector<int32_t> checked;
    TRecordPipeline pipeline({0, records, reads.R, 1, onCallingThread}, reads.Reader(), {},
                             [&](int32_t q) {
                               checked.push_back(q);
                               if (q == refused) throw ERangeError("shrunk");
                             });
    for (int32_t q = 0; q < refused; ++q) pipeline.Record(q);
    if (onCallingThread) {
      // A record read when taken needs no check.
      EXPECT_NO_THROW(pipeline.Record(refused));
      EXPECT_TRUE(checked.empty());
    } else {
      EXPECT_THROW(pipeline.Record(refused), ERangeError);
      EXPECT_EQ(checked.size(), static_cast<size_t>(refused + 1));
    }
  }
}

// ---- Runs reading ahead against runs on the calling thread ------------------------------

// Writes down every call with the thread it came from.
class CallLog : public IConversionObserver {
public:
  explicit CallLog(int cancelAfter = 0) : m_CancelAfter(cancelAfter) {}

  void Started(const TConversionPlan&) override { Note("S"); }
  void ProcessMessages() override { Note("M"); }
  bool Cancelled() override {
    Note("C");
    return ++m_Polls == m_CancelAfter;
  }
  void Progress(int position) override { Note("P" + std::to_string(position)); }
  void Clipped(std::span<const int64_t> perChannel) override {
    std::string counts = "K";
    for (const int64_t n : perChannel) counts += std::to_string(n) + ",";
    Note(counts);
  }
  void Finished(TConversionResult result) override {
    Note("F" + std::to_string(static_cast<int>(result)));
  }

  std::string Calls;
  bool OtherThread = false;

private:
  void Note(const std::string& call) {
    if (std::this_thread::get_id() != m_Thread) OtherThread = true;
    Calls += call + " ";
  }
  std::thread::id m_Thread = std::this_thread::get_id();
  int m_CancelAfter;
  int m_Polls = 0;
};

// What a run left behind.
struct RunOutcome {
  std::string Wav;    // the file's bytes
  std::string Calls;  // the observer's calls
  std::string Error;  // the kind and text of the error raised, or empty
  bool OtherThread = false;
};

class ReadAheadRunTest : public ::testing::Test {
protected:
  ScopedFormatSettings m_Settings{testing::DotSettings()};
  TTempDir m_Dir;

  std::filesystem::path Edf() const { return m_Dir / "rec.edf"; }
  std::filesystem::path Wav() const { return m_Dir / "rec.wav"; }

  // Converts the recording at Edf(), opened afresh, and returns what the run left.
  RunOutcome Run(const TConversionRequest& settings, TConversionThreads threads,
                 int cancelAfter = 0, std::uintmax_t shrinkTo = 0) {
    std::filesystem::remove(Wav());
    if (shrinkTo > 0) WriteTestRecording(Edf(), m_Recording);
    auto file = testing::OpenEdf(Edf());
    if (shrinkTo > 0) std::filesystem::resize_file(Edf(), shrinkTo);
    CallLog log(cancelAfter);
    RunOutcome outcome;
    try {
      RunConversion(*file, settings, log, threads);
    } catch (const Exception& e) {
      outcome.Error = std::string(typeid(e).name()) + ": " + e.Message();
    }
    outcome.Wav = ReadFileBytes(Wav());
    outcome.Calls = log.Calls;
    outcome.OtherThread = log.OtherThread;
    return outcome;
  }

  // The same run both ways: the same bytes, the same calls, all on this thread.
  void ExpectSameRun(const TConversionRequest& settings, int cancelAfter = 0,
                     std::uintmax_t shrinkTo = 0) {
    const RunOutcome sequential =
        Run(settings, TConversionThreads::Sequential, cancelAfter, shrinkTo);
    const RunOutcome ahead = Run(settings, TConversionThreads::ReadAhead, cancelAfter, shrinkTo);
    if (cancelAfter == 0 && shrinkTo == 0) {
      EXPECT_GT(sequential.Wav.size(), 44u);
    }
    EXPECT_TRUE(sequential.Wav == ahead.Wav) << "the files differ";
    EXPECT_EQ(sequential.Calls, ahead.Calls);
    EXPECT_EQ(sequential.Error, ahead.Error);
    EXPECT_FALSE(ahead.OtherThread);
  }

  // Two signals of r samples per record, of different calibration, with samples that
  // reach the 16-bit limits, so that filters, gains and sums all matter.
  // With `padding` > 0, a third signal of that many samples per record follows them.
  void WriteRecording(int32_t r, int32_t records, int32_t padding = 0) {
    m_Recording = TTestRecording{};
    m_Recording.Records = records;
    TTestSignal first;
    first.SamplesPerRecord = r;
    first.Sample = [r](int32_t q, int32_t j) {
      const int64_t n = int64_t{q} * r + j;
      return static_cast<int16_t>((n * 7919 + (n / 50) * 12345) % 65536 - 32768);
    };
    TTestSignal second = first;
    second.Label = "EMG";
    second.PhysMin = "-500";
    second.PhysMax = "500";
    second.Sample = [r](int32_t q, int32_t j) {
      const int64_t n = int64_t{q} * r + j;
      return static_cast<int16_t>(n % 200 < 100 ? 30000 - n % 37 : -29000 + n % 41);
    };
    m_Recording.Signals = {first, second};
    if (padding > 0) {
      TTestSignal middle = first;
      middle.Label = "ECG";
      middle.SamplesPerRecord = padding;
      m_Recording.Signals.push_back(middle);
    }
    WriteTestRecording(Edf(), m_Recording);
  }

  // The second channel's signal comes first in the record.
  TConversionRequest Settings(bool stereo, int k, bool filter) const {
    return TConversionRequest{.WavFileName = Wav().string(),
                              .WavFileNameAsGiven = false,
                              .Channel1 = 2,
                              .Stereo = stereo,
                              .Channel2 = 1,
                              .ReplayRate = 44100,
                              .SubSample = k,
                              .FilterOn = filter,
                              .Cutoff = 0.5,
                              .Window = {}};
  }

  TTestRecording m_Recording;
};

TEST_F(ReadAheadRunTest, WritesTheSameBytesAsARunOnTheCallingThread) {
  struct Length {
    int32_t r;
    int32_t records;
    int32_t padding = 0;
  } lengths[] = {// one-sample records in one batch (the pipeline's tests cross batches with
                 // them), longer ones over several batches
                 {1, 5000},
                 {7, 2 * TRecordPipeline::RecordsPerBatch(7) + 2},
                 {1000, 3 * TRecordPipeline::RecordsPerBatch(1000) + 1},
                 // records with so much besides the chosen signals that each record is
                 // read on its own, not in spans of whole records
                 {1000, 2 * TRecordPipeline::RecordsPerBatch(1000) + 1, 9000}};
  for (const Length& length : lengths) {
    WriteRecording(length.r, length.records, length.padding);
    for (const bool stereo : {false, true})
      for (const int k : {1, 2, 3})
        for (const bool filter : {false, true}) {
          SCOPED_TRACE("r = " + std::to_string(length.r) + ", padding " +
                       std::to_string(length.padding) + (stereo ? ", stereo" : ", mono") +
                       ", k = " + std::to_string(k) + (filter ? ", filter on" : ", filter off"));
          ExpectSameRun(Settings(stereo, k, filter));
        }
  }
}

TEST_F(ReadAheadRunTest, AWindowStartsTheFiltersAtItsFirstSampleAsOnTheCallingThread) {
  // Records of 1 s: a start of 1.3 s lies inside the second record.
  for (const int32_t r : {7, 1000}) {
    WriteRecording(r, 3 * TRecordPipeline::RecordsPerBatch(r) + 1);
    for (const std::optional<double> length : {std::optional<double>(), std::optional(150.5)})
      for (const int k : {1, 3}) {
        SCOPED_TRACE("r = " + std::to_string(r) + ", length " +
                     (length ? std::to_string(*length) : "to the end") +
                     ", k = " + std::to_string(k));
        TConversionRequest settings = Settings(true, k, true);
        settings.Window = {1.3, length};
        ExpectSameRun(settings);
      }
  }
}

TEST_F(ReadAheadRunTest, CancelAfterEachRecordKeepsTheSameValidFile) {
  WriteRecording(3, 9);
  for (const bool stereo : {false, true})
    for (int cancelAfter = 1; cancelAfter <= 9; ++cancelAfter) {
      SCOPED_TRACE(std::string(stereo ? "stereo" : "mono") + ", cancel after record " +
                   std::to_string(cancelAfter));
      ExpectSameRun(Settings(stereo, 2, true), cancelAfter);
      EXPECT_TRUE(testing::WavConsistent(testing::ReadWav(Wav())));
    }
  // The reader is far ahead when the run is cancelled.
  WriteRecording(7, 3 * TRecordPipeline::RecordsPerBatch(7));
  SCOPED_TRACE("cancelled with records read ahead");
  ExpectSameRun(Settings(true, 1, true), TRecordPipeline::RecordsPerBatch(7) + 10);
}

TEST_F(ReadAheadRunTest, AFileThatShrankGivesTheSameErrorAtTheSameRecord) {
  const int32_t r = 1000;
  const int32_t records = 3 * TRecordPipeline::RecordsPerBatch(r);
  WriteRecording(r, records);
  const std::uintmax_t header = 256 * 3;
  const std::uintmax_t record = 2 * r * 2;
  // Cut inside a record of the second batch, and inside the first record.
  for (const std::uintmax_t size :
       {header + (static_cast<std::uintmax_t>(records) / 2) * record + 10, header + 2}) {
    SCOPED_TRACE("cut at byte " + std::to_string(size));
    for (const bool stereo : {false, true}) ExpectSameRun(Settings(stereo, 1, true), 0, size);
    const RunOutcome ahead = Run(Settings(true, 1, true), TConversionThreads::ReadAhead, 0, size);
    EXPECT_NE(ahead.Error.find("EDataFileReadData"), std::string::npos) << ahead.Error;
    EXPECT_TRUE(testing::WavConsistent(testing::ParseWav(ahead.Wav)));
  }
}

// Cuts the recording short before the run takes a given record.
class Shrinker : public CallLog {
public:
  Shrinker(std::filesystem::path file, int32_t record, std::uintmax_t size)
      : m_File(std::move(file)), m_Record(record), m_Size(size) {}
  void ProcessMessages() override {
    if (m_Taken++ == m_Record) std::filesystem::resize_file(m_File, m_Size);
  }

private:
  std::filesystem::path m_File;
  int32_t m_Record;
  std::uintmax_t m_Size;
  int32_t m_Taken = 0;
};

TEST_F(ReadAheadRunTest, AFileShrinkingDuringTheRunFailsWithinABatchOfTheCut) {
  const int32_t r = 1000;
  const int32_t batch = TRecordPipeline::RecordsPerBatch(r);
  const int32_t records = 4 * batch;
  WriteRecording(r, records);
  const TConversionRequest settings = Settings(false, 1, true);
  const RunOutcome whole = Run(settings, TConversionThreads::ReadAhead);
  const std::vector<int16_t> complete = testing::ParseWav(whole.Wav).Samples;
  // Cut inside record `cut`, in the middle of the second batch, while the reader is ahead.
  const int32_t cut = batch + batch / 2;
  const std::uintmax_t size = 256 * 3 + static_cast<std::uintmax_t>(cut) * (2 * r * 2) + 10;
  for (const TConversionThreads threads :
       {TConversionThreads::Sequential, TConversionThreads::ReadAhead}) {
    SCOPED_TRACE(threads == TConversionThreads::ReadAhead ? "read ahead" : "sequential");
    auto file = testing::OpenEdf(Edf());
    Shrinker observer(Edf(), cut, size);
    EXPECT_THROW(RunConversion(*file, settings, observer, threads), EDataFileReadData);
    const testing::TWavContents wav = testing::ReadWav(Wav());
    EXPECT_TRUE(testing::WavConsistent(wav));
    // The blocks before the cut, and none after the cut's batch; each as the whole run wrote it.
    EXPECT_GE(wav.Samples.size(), static_cast<size_t>(cut) * r);
    EXPECT_LE(wav.Samples.size(), static_cast<size_t>(2 * batch) * r);
    if (threads == TConversionThreads::Sequential) {
      EXPECT_EQ(wav.Samples.size(), static_cast<size_t>(cut) * r);
    }
    EXPECT_TRUE(std::equal(wav.Samples.begin(), wav.Samples.end(), complete.begin()));
    WriteTestRecording(Edf(), m_Recording);
  }
}

}  // namespace
}  // namespace korvane
