// Tests of the conversion run: channels, summing, gains, filters, blocks, cancel and failures.
#include "Conversion.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>

#include "Exceptions.h"
#include "FormatSettings.h"
#include "TestConvert.h"
#include "TestEdf.h"
#include "TestSettings.h"
#include "TestSupport.h"
#include "TestWav.h"
#include "uDataFile.h"
#include "uEDFFile.h"
#include "uFilter.h"

namespace korvane {
namespace {

using testing::ReadWav;
using testing::TTempDir;
using testing::TTestRecording;
using testing::TTestSignal;
using testing::TWavContents;
using testing::WavConsistent;
using testing::WriteTestRecording;

// The test recording at `path`, opened for reading; the recordings made here are valid.
std::unique_ptr<TEDFFile> OpenRecording(const std::filesystem::path& path) {
  auto file = testing::OpenEdf(path);
  EXPECT_TRUE(file->IsValid());
  return file;
}

// A mono request writing `wav` at 44100 Hz with the filter off. Channel2 is preset to 2, so stereo
// cases only switch Stereo on or override it. subSample is the summing factor k of the tests
// below.
TConversionRequest Settings(const std::filesystem::path& wav, int32_t channel1 = 1,
                            int32_t subSample = 1) {
  TConversionRequest s;
  s.WavFileName = wav.string();
  s.ReplayRate = 44100;
  s.SubSample = subSample;
  s.Channel1 = channel1;
  s.Channel2 = 2;
  s.FilterOn = false;
  s.Cutoff = 0.01;
  return s;
}

// Remembers what the run told it; cancels at the given poll (1 = after the first record).
class TestObserver : public IConversionObserver {
public:
  // The default 0 never matches, because Polls is raised before it is compared and so is already 1
  // at the first poll.
  explicit TestObserver(int cancelAtPoll = 0) : m_CancelAtPoll(cancelAtPoll) {}

  void Started(const TConversionPlan& plan) override { Plan = plan; }
  void ProcessMessages() override { ++MessageCalls; }
  // Counts every poll and answers true only at the poll whose count equals m_CancelAtPoll; with 3
  // the first two polls go on and the third cancels.
  bool Cancelled() override { return ++Polls == m_CancelAtPoll; }
  void Progress(int position) override { Positions.push_back(position); }
  // Result stays empty until Finished is called, so a run that never reported an end is told apart
  // from one that ended badly.
  void Finished(TConversionResult result) override { Result = result; }

  std::optional<TConversionPlan> Plan;
  int MessageCalls = 0;
  int Polls = 0;
  std::vector<int> Positions;
  std::optional<TConversionResult> Result;

private:
  int m_CancelAtPoll;
};

class ConversionTest : public ::testing::Test {
protected:
  // Full-stop number settings are installed for as long as each test's fixture lives. m_Dir gives
  // every test its own directory for the recording and the WAV file.
  ScopedFormatSettings m_Settings{testing::DotSettings()};
  TTempDir m_Dir;

  std::filesystem::path Edf() const { return m_Dir / "rec.edf"; }
  std::filesystem::path Wav() const { return m_Dir / "rec.wav"; }

  // Writes the recording, converts it and reads the WAV file back.
  TWavContents Convert(const TTestRecording& rec, const TConversionRequest& settings,
                       TConversionResult expected = TConversionResult::Complete) {
    // The recording is rewritten on each call, so the cases of one loop each start from the same
    // file name with fresh contents.
    WriteTestRecording(Edf(), rec);
    TestObserver observer;
    // Sequential threads keep the run in this thread. `expected` goes to the helper, and the
    // observer's own result is checked against it as well.
    TWavContents wav =
        testing::Convert(Edf(), settings, observer, TConversionThreads::Sequential, expected);
    EXPECT_EQ(observer.Result, expected);
    return wav;
  }
};

// Turns a list of ints into 16-bit samples; each value must fit into int16_t, as all the expected
// values here do.
std::vector<int16_t> Samples(std::initializer_list<int> values) {
  return std::vector<int16_t>(values.begin(), values.end());
}

TEST_F(ConversionTest, MonoWithoutFilterWritesTheDigitalSamplesRecordAfterRecord) {
  TTestRecording rec;
  rec.Signals = {TTestSignal{}, TTestSignal{}};
  // Sample j of record q is -100q - j, so each value shows where it came from: record 2, sample 3
  // gives -203.
  rec.Signals[1].Sample = [](int32_t q, int32_t j) { return static_cast<int16_t>(-100 * q - j); };
  const TWavContents wav = Convert(rec, Settings(Wav(), 2));
  EXPECT_TRUE(WavConsistent(wav));
  // A 44-byte header plus twelve two-byte samples: three records of four samples, the sizes the
  // default recording has in this test.
  EXPECT_EQ(wav.Bytes.size(), 44u + 2 * 4 * 3);
  EXPECT_EQ(wav.Channels, 1);
  EXPECT_EQ(wav.SampleRate, 44100u);
  EXPECT_EQ(wav.Samples, Samples({0, -1, -2, -3, -100, -101, -102, -103, -200, -201, -202, -203}));
}

TEST_F(ConversionTest, StereoPutsChannelOneFirstInEveryFrame) {
  TTestRecording rec;
  rec.Records = 2;
  // Signals 1 and 3 carry base + 2q + j over two records of two samples: 10 to 13 and 30 to 33.
  rec.Signals.assign(3, TTestSignal{});
  rec.Signals[0].SamplesPerRecord = rec.Signals[2].SamplesPerRecord = 2;
  rec.Signals[1].SamplesPerRecord = 5;  // an unused signal of another length between them
  rec.Signals[0].Sample = [](int32_t q, int32_t j) { return static_cast<int16_t>(10 + 2 * q + j); };
  rec.Signals[2].Sample = [](int32_t q, int32_t j) { return static_cast<int16_t>(30 + 2 * q + j); };
  struct Case {
    int32_t channel1;
    int32_t channel2;
    std::vector<int16_t> expected;
  } cases[] = {
      {3, 1, Samples({30, 10, 31, 11, 32, 12, 33, 13})},
      {1, 3, Samples({10, 30, 11, 31, 12, 32, 13, 33})},
      {3, 3, Samples({30, 30, 31, 31, 32, 32, 33, 33})},
  };
  // Each case writes a fresh recording and WAV file; the third takes the same signal for both
  // channels.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.channel1) + " and " + std::to_string(c.channel2));
    TConversionRequest settings = Settings(Wav(), c.channel1);
    settings.Stereo = true;
    settings.Channel2 = c.channel2;
    const TWavContents wav = Convert(rec, settings);
    EXPECT_TRUE(WavConsistent(wav));
    EXPECT_EQ(wav.Channels, 2);
    // Two channels of two bytes each give 4 bytes per frame at 44100 frames a second.
    EXPECT_EQ(wav.BytesPerSecond, 4u * 44100);
    EXPECT_EQ(wav.Samples, c.expected);
  }
}

TEST_F(ConversionTest, SumsGroupsOfKSamplesAcrossRecordsAndWritesEveryFrame) {
  // Inputs 1..12 in three records of four samples.
  TTestRecording rec;
  // With k = 5 the twelve inputs give 1+..+5 = 15 and 6+..+10 = 40. The 11 and 12 left over make
  // no frame, so only whole groups are written.
  struct Case {
    int32_t k;
    std::vector<int16_t> expected;
  } cases[] = {
      {3, Samples({1 + 2 + 3, 4 + 5 + 6, 7 + 8 + 9, 10 + 11 + 12})},  // one whole block
      {2, Samples({3, 7, 11, 15, 19, 23})},                           // a block and a half
      {5, Samples({15, 40})},                                         // less than one block
      {12, Samples({78})},
      {13, Samples({})},  // no frame at all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("k = " + std::to_string(c.k));
    // Each frame sums k successive inputs across record boundaries: with k = 3 the second frame
    // takes 4 from the first record and 5 and 6 from the second.
    const TWavContents wav = Convert(rec, Settings(Wav(), 1, c.k));
    EXPECT_TRUE(WavConsistent(wav));
    EXPECT_EQ(wav.Samples, c.expected);
  }
}

TEST_F(ConversionTest, SumsAreHeldToTheSixteenBitRange) {
  TTestRecording rec;
  rec.Records = 1;
  rec.Signals[0].SamplesPerRecord = 8;
  const int16_t inputs[] = {20000, 20000, -20000, -20000, 32767, 1, -32768, -1};
  // The lambda holds `inputs` by reference; this works because both conversions run before the
  // array goes out of scope.
  rec.Signals[0].Sample = [&inputs](int32_t, int32_t j) { return inputs[j]; };
  const TWavContents wav = Convert(rec, Settings(Wav(), 1, 2));
  // The pairs are 20000+20000 = 40000, -40000, 32767+1 and -32768-1. Each sum is held at 32767 or
  // -32768 rather than wrapping.
  EXPECT_EQ(wav.Samples, Samples({32767, -32768, 32767, -32768}));

  TConversionRequest stereo = Settings(Wav(), 1, 2);
  stereo.Stereo = true;
  // Both stereo channels read signal 1, so every held sum appears twice in a frame.
  stereo.Channel2 = 1;
  EXPECT_EQ(Convert(rec, stereo).Samples,
            Samples({32767, 32767, -32768, -32768, 32767, 32767, -32768, -32768}));
}

TEST_F(ConversionTest, FilterGainFollowsTheCalibration) {
  // With cutoff 0 the filter only multiplies by its gain.
  struct Case {
    const char* digMin;
    const char* digMax;
    const char* physMin;
    const char* physMax;
    int16_t input;
    // The last two cases would reach about ±40000; the filter holds them at +32767 and -32767, not
    // at -32768 as the summing does.
    int16_t expected;
  } cases[] = {
      {"-32768", "32767", "-250", "250", 30001, 15000},    // 65534 / 65535 x 0.5
      {"-32768", "32767", "-1000", "1000", 10000, 20000},  // 65534 / 65535 x 2
      {"-2048", "2047", "-1000", "1000", 100, 3201},       // 65534 / 4095 x 2 = 32.0068...
      {"-2048", "2047", "500", "-500", 100, -1600},        // a negative gain
      {"-2048", "2047", "abc", "1000", 1234, 1234},        // no calibration: gain 1
      {"-2048", "2047", "5", "5", -77, -77},               // no physical range: gain 1
      {"-32768", "32767", "-1000", "1000", 20000, 32767},  // limited by the filter
      {"-32768", "32767", "-1000", "1000", -20000, -32767},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.digMin) + ".." + c.digMax + ", " + c.physMin + ".." + c.physMax);
    TTestRecording rec;
    // Two records of four samples give the eight equal values compared at the end.
    rec.Records = 2;
    // Built whole: assigning the literals one by one makes GCC 12 warn falsely at -O3.
    rec.Signals = {TTestSignal{"EEG", 4, c.physMin, c.physMax, c.digMin, c.digMax,
                               [&c](int32_t, int32_t) { return c.input; }}};
    TConversionRequest settings = Settings(Wav());
    settings.FilterOn = true;
    // Cutoff 0 leaves only the gain step, so each output depends on its own input alone.
    settings.Cutoff = 0;
    const TWavContents wav = Convert(rec, settings);
    EXPECT_EQ(wav.Samples, std::vector<int16_t>(8, c.expected));
  }
}

TEST_F(ConversionTest, FilterRunsOnAsOneSignalOverTheRecords) {
  TTestRecording rec;
  // Twenty records of 256 samples carry a sine of amplitude 1000 on an offset of 3000. The index q
  // * 256 + j keeps the sine continuous across records.
  rec.Records = 20;
  rec.Signals[0].SamplesPerRecord = 256;
  rec.Signals[0].Sample = [](int32_t q, int32_t j) {
    return static_cast<int16_t>(3000 + 1000 * std::sin(0.01 * (q * 256 + j)));
  };
  TConversionRequest settings = Settings(Wav());
  settings.FilterOn = true;
  settings.Cutoff = 2.5;
  const TWavContents wav = Convert(rec, settings);

  // The same filter over the whole signal in one call.
  std::vector<int16_t> input(20 * 256), expected(20 * 256);
  for (int32_t i = 0; i < 20 * 256; ++i) input[i] = rec.Signals[0].Sample(i / 256, i % 256);
  // The reference filter is set up by hand with what the run should derive: 256 for setting 1, the
  // gain from the default signal's calibration by the formula of the cases above, and the 2.5 Hz
  // cutoff.
  THPFilter filter;
  filter.SetSetting(1, 256);
  filter.SetSetting(2, static_cast<double>((65534.0L / 65535) * ((static_cast<Extended>(3276.7) -
                                                                  static_cast<Extended>(-3276.8)) /
                                                                 1000)));
  filter.SetSetting(3, 2.5);
  filter.Reset();
  // One call over indices 0 to 5119. Matching it sample for sample means the run carries the
  // filter's state from one record into the next.
  filter.Filter(input.data(), expected.data(), 0, 20 * 256 - 1, 0);
  EXPECT_EQ(wav.Samples, expected);
  EXPECT_LT(std::abs(wav.Samples.back()), 5000);  // the offset has decayed
}

TEST_F(ConversionTest, ReplayRateIsTruncatedToWholeHertz) {
  TTestRecording rec;
  rec.Signals[0].SamplesPerRecord = 200;
  TConversionRequest settings = Settings(Wav());
  // 34133.333... becomes 34133: the fraction is cut off, and the plan test's 11025.9 shows it is
  // not rounded up either.
  settings.ReplayRate = 34133.3333333333;
  const TWavContents wav = Convert(rec, settings);
  EXPECT_EQ(wav.SampleRate, 34133u);
}

TEST_F(ConversionTest, PlanReadsTheSettings) {
  TTestRecording rec;
  rec.Signals.assign(3, TTestSignal{});
  for (TTestSignal& s : rec.Signals) s.SamplesPerRecord = 10;
  // Ten samples per record over a duration of 2 give the expected SampleFrequency of 5. Seven
  // records give 70 samples.
  rec.Records = 7;
  rec.Duration = "2";
  WriteTestRecording(Edf(), rec);
  auto file = OpenRecording(Edf());
  // Plan channels count from 0: channel 3 becomes 2, and in mono Channel2 equals Channel1. With k
  // = 3 the 70 samples give 23 frames, and the sample left over is dropped.
  struct Case {
    const char* name;
    std::function<void(TConversionRequest&)> change;
    TConversionPlan expected;
  } cases[] = {
      {"mono, k = 1",
       [](TConversionRequest&) {},
       {.SampleRate = 44100,
        .SubSample = 1,
        .SamplesPerRecord = 10,
        .SampleFrequency = 5,
        .NrDataRecords = 7,
        .Frames = 70,
        .SpanSamples = 70}},
      {"replay truncated, k = 3, channel 3",
       [](TConversionRequest& s) {
         s.ReplayRate = 11025.9;
         s.SubSample = 3;
         s.Channel1 = 3;
       },
       {.SampleRate = 11025,
        .SubSample = 3,
        .Channel1 = 2,
        .Channel2 = 2,
        .SamplesPerRecord = 10,
        .SampleFrequency = 5,
        .NrDataRecords = 7,
        .Frames = 23,
        .SpanSamples = 70}},
      {"stereo with the filter",
       [](TConversionRequest& s) {
         // Stereo channels 2 and 1 become 1 and 0; the filter settings pass into the plan
         // unchanged.
         s.Stereo = true;
         s.Channel2 = 1;
         s.Channel1 = 2;
         s.FilterOn = true;
         s.Cutoff = 2.5;
       },
       {.SampleRate = 44100,
        .SubSample = 1,
        .Channel1 = 1,
        .Channel2 = 0,
        .Stereo = true,
        .FilterOn = true,
        .Cutoff = 2.5,
        .SamplesPerRecord = 10,
        .SampleFrequency = 5,
        .NrDataRecords = 7,
        .Frames = 70,
        .SpanSamples = 70}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The request names plan.edf, and the plan's WAV name has that extension replaced by .wav.
    TConversionRequest settings = Settings(m_Dir / "plan.edf");
    c.change(settings);
    // Planning reads only the header and the request; the check after the loop finds that no
    // plan.wav was made.
    const TConversionPlan plan = PlanConversion(*file, settings);
    EXPECT_EQ(plan.WavFileName, (m_Dir / "plan.wav").string());
    EXPECT_EQ(plan.SampleRate, c.expected.SampleRate);
    EXPECT_EQ(plan.SubSample, c.expected.SubSample);
    EXPECT_EQ(plan.Channel1, c.expected.Channel1);
    EXPECT_EQ(plan.Channel2, c.expected.Channel2);
    EXPECT_EQ(plan.Stereo, c.expected.Stereo);
    EXPECT_EQ(plan.FilterOn, c.expected.FilterOn);
    EXPECT_EQ(plan.Cutoff, c.expected.Cutoff);
    EXPECT_EQ(plan.SamplesPerRecord, c.expected.SamplesPerRecord);
    EXPECT_EQ(plan.SampleFrequency, c.expected.SampleFrequency);
    EXPECT_EQ(plan.NrDataRecords, c.expected.NrDataRecords);
    EXPECT_EQ(plan.Frames, c.expected.Frames);
    EXPECT_TRUE(plan.Window.All());  // no time window: all of the recording
    EXPECT_EQ(plan.FirstSample, c.expected.FirstSample);
    EXPECT_EQ(plan.SpanSamples, c.expected.SpanSamples);
    EXPECT_TRUE(plan.Problems.empty());
  }
  EXPECT_FALSE(std::filesystem::exists(m_Dir / "plan.wav"));
}

TEST_F(ConversionTest, CancelKeepsAValidFileOfTheBlocksCompleted) {
  TTestRecording rec;
  // Six records of four samples give inputs 1 to 24.
  rec.Records = 6;
  // The run polls once per record after handling it, and a block is written only when whole.
  // Cancelling at poll 2 with k = 1 keeps records 1 and 2 (samples 1..8); cancelling at poll 6
  // keeps all 24.
  struct Case {
    int32_t k;
    int cancelAfter;
    std::vector<int16_t> expected;
  } cases[] = {
      {1, 2, Samples({1, 2, 3, 4, 5, 6, 7, 8})},
      {1, 6, Samples({1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                      13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24})},
      // k = 2: a block of four frames takes two records; the frames of the block in hand
      // after three records are not written.
      {2, 3, Samples({3, 7, 11, 15})},
      {2, 1, Samples({})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("k = " + std::to_string(c.k) + ", cancel after " + std::to_string(c.cancelAfter));
    WriteTestRecording(Edf(), rec);
    auto file = OpenRecording(Edf());
    TestObserver observer(c.cancelAfter);
    EXPECT_EQ(RunConversion(*file, Settings(Wav(), 1, c.k), observer),
              TConversionResult::Cancelled);
    EXPECT_EQ(observer.Result, TConversionResult::Cancelled);
    // No poll follows the cancelling one, and no progress is given for the record that ended in
    // the cancel, so there is one position fewer than polls.
    EXPECT_EQ(observer.Polls, c.cancelAfter);
    EXPECT_EQ(observer.Positions.size(), static_cast<size_t>(c.cancelAfter - 1));
    // The file left behind is read straight from disk and must still have a header that matches
    // its frames.
    const TWavContents wav = ReadWav(Wav());
    EXPECT_TRUE(WavConsistent(wav));
    EXPECT_EQ(wav.Samples, c.expected);
  }
}

TEST_F(ConversionTest, ProgressMovesOncePerRecordToTwoHundred) {
  struct Case {
    int32_t done;
    int32_t total;
    int position;
  } cases[] = {{1, 1, 200},     {1, 400, 0},     {2, 400, 1}, {3, 400, 2}, {5, 400, 2},
               {200, 400, 100}, {400, 400, 200}, {1, 3, 67},  {0, 0, 200}};
  // Progress is 200 x done / total rounded to nearest, halves to even: 1 of 400 is 0.5 → 0, 3 of
  // 400 is 1.5 → 2, 5 of 400 is 2.5 → 2, 1 of 3 is 66.7 → 67. 0 of 0 counts as done, giving 200.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.done) + " of " + std::to_string(c.total));
    EXPECT_EQ(ConversionProgress(c.done, c.total), c.position);
  }

  TTestRecording rec;
  rec.Records = 400;
  rec.Signals[0].SamplesPerRecord = 1;
  WriteTestRecording(Edf(), rec);
  auto file = OpenRecording(Edf());
  TestObserver observer;
  ASSERT_EQ(RunConversion(*file, Settings(Wav()), observer), TConversionResult::Complete);
  // One message pump per record: 400 records of one sample each.
  EXPECT_EQ(observer.MessageCalls, 400);
  ASSERT_EQ(observer.Positions.size(), 400u);
  // Position i comes after record i + 1: record 2 of 400 gives 1, and record 200 gives 100.
  EXPECT_EQ(observer.Positions[1], 1);
  EXPECT_EQ(observer.Positions[199], 100);
  EXPECT_EQ(observer.Positions.back(), 200);
  // Started received the plan; one sample per record at k = 1 gives 400 frames.
  EXPECT_EQ(observer.Plan->Frames, 400);
}

TEST_F(ConversionTest, RecordingWithoutRecordsGivesAnEmptyValidFile) {
  TTestRecording rec;
  rec.Records = 0;
  const TWavContents wav = Convert(rec, Settings(Wav()));
  EXPECT_TRUE(WavConsistent(wav));
  // With no records the file is just the 44-byte header, which must still be consistent.
  EXPECT_EQ(wav.Bytes.size(), 44u);
}

TEST_F(ConversionTest, ReadErrorKeepsTheBlocksWrittenAndReportsNoSuccess) {
  TTestRecording rec;
  rec.Records = 5;
  WriteTestRecording(Edf(), rec);
  // The header is read before the file is cut, so the run plans for all five records.
  auto file = OpenRecording(Edf());
  // The recording loses its last three records after it was opened.
  std::filesystem::resize_file(Edf(), 256 * 2 + 2 * 4 * 2);
  TestObserver observer;
  // The read error leaves RunConversion after the observer is told NotValid. The 528 bytes kept
  // are two 256-byte header blocks plus two records of 8 bytes, so samples 1..8 are written before
  // record 3 fails.
  EXPECT_THROW(RunConversion(*file, Settings(Wav()), observer), EDataFileReadData);
  EXPECT_EQ(observer.Result, TConversionResult::NotValid);
  const TWavContents wav = ReadWav(Wav());
  EXPECT_TRUE(WavConsistent(wav));
  EXPECT_EQ(wav.Samples, Samples({1, 2, 3, 4, 5, 6, 7, 8}));
}

// Files of this process may not grow beyond a limit while the object lives (a full disk).
class FileSizeLimit {
public:
  // Saves the current limit and handler first. SIGXFSZ is ignored so a write beyond the limit
  // fails with an error the run can report, instead of ending the process.
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &m_Saved);
    m_SavedHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = m_Saved;
    limit.rlim_cur = bytes;
    // Only the soft limit changes; the hard limit stays as saved.
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  // Restores the limit, then the handler, the reverse of the constructor.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &m_Saved);
    std::signal(SIGXFSZ, m_SavedHandler);
  }

private:
  rlimit m_Saved{};
  void (*m_SavedHandler)(int) = nullptr;
};

TEST_F(ConversionTest, WriteErrorNamesTheFileAndReportsNoSuccess) {
  TTestRecording rec;
  WriteTestRecording(Edf(), rec);
  auto file = OpenRecording(Edf());
  TestObserver observer;
  {
    // 56 bytes allow the 44-byte header and six 2-byte frames: one block of four and half of the
    // next. That is what stays readable afterward.
    FileSizeLimit limit(44 + 8 + 4);  // the header, a block and a half
    try {
      RunConversion(*file, Settings(Wav()), observer);
      // Reached only when the run returns normally, which counts as a failure here.
      ADD_FAILURE() << "no error";
    } catch (const EWriteError& e) {
      // The error's message must contain the WAV file's name.
      EXPECT_NE(e.Message().find("rec.wav"), std::string::npos) << e.Message();
    }
  }
  // The limit was lifted when its scope closed, so the file can be read back in full.
  EXPECT_EQ(observer.Result, TConversionResult::NotValid);
  // What reached the disk stays playable: whole frames under a header that counts them.
  const TWavContents wav = ReadWav(Wav());
  EXPECT_TRUE(WavConsistent(wav));
  EXPECT_EQ(wav.Samples.size(), 6u);
  // The six frames kept are the inputs 1 to 6 in order.
  for (size_t i = 0; i < wav.Samples.size(); ++i)
    EXPECT_EQ(wav.Samples[i], static_cast<int16_t>(i + 1));
}

TEST_F(ConversionTest, OutputBeyondTheWavSizesIsRefusedBeforeTheFileIsMade) {
  // Sparse recordings: the data is never read, only counted.
  struct Case {
    int32_t signals;
    int32_t records;
    bool stereo;
  } cases[] = {
      {1, 80000, false},  // 2.4e9 input samples: beyond 32 bits
      {2, 20000, true},   // 6e8 frames of 4 bytes: beyond the header's sizes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.records) + " records");
    TTestRecording rec;
    rec.Records = 0;
    // Records stays 0 so no data is written, while the header's record count is set from the text:
    // 80000 or 20000 records of 30000 samples.
    rec.RecordsText = std::to_string(c.records);
    rec.Signals.assign(static_cast<size_t>(c.signals), TTestSignal{});
    for (TTestSignal& s : rec.Signals) s.SamplesPerRecord = 30000;
    WriteTestRecording(Edf(), rec);
    // Grows the file to the size the header claims: 256 bytes for each signal plus one, and two
    // bytes per sample. int64_t{2} keeps 2 x 30000 x 80000 = 4.8e9 from overflowing an int.
    std::filesystem::resize_file(
        Edf(), 256 * (c.signals + 1) + int64_t{2} * 30000 * c.signals * c.records);
    auto file = OpenRecording(Edf());
    TConversionRequest settings = Settings(Wav());
    settings.Stereo = c.stereo;
    TestObserver observer;
    // The size check throws before Started, so no plan reaches the observer and no WAV file is
    // created.
    EXPECT_THROW(RunConversion(*file, settings, observer), ERangeError);
    EXPECT_FALSE(observer.Plan.has_value());
    EXPECT_FALSE(std::filesystem::exists(Wav()));
    // Removed so each case starts without the previous large file.
    std::filesystem::remove(Edf());
  }
}

TEST_F(ConversionTest, WavNameGetsTheWavExtension) {
  // Only the file name's last extension is replaced. A dot in a directory name is left alone, and
  // a name without an extension gets .wav added.
  EXPECT_EQ(ConversionWavFileName("/data/rec01.edf"), "/data/rec01.wav");
  EXPECT_EQ(ConversionWavFileName("/data.old/rec01"), "/data.old/rec01.wav");
  EXPECT_EQ(ConversionWavFileName("rec.01.rec"), "rec.01.wav");
  TTestRecording rec;
  WriteTestRecording(Edf(), rec);
  auto file = OpenRecording(Edf());
  TestObserver observer;
  // The upper-case extension is replaced too, so the run writes out.wav; the run's result is not
  // checked here.
  RunConversion(*file, Settings(m_Dir / "out.WAV"), observer);
  EXPECT_TRUE(std::filesystem::exists(m_Dir / "out.wav"));
}

}  // namespace
}  // namespace korvane
