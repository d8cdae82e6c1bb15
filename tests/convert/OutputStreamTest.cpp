// Tests of a run that writes into a caller's stream or hands its samples over: the bytes are
// the file's, the samples its data, and no file is named, made or removed.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Conversion.h"
#include "Exceptions.h"
#include "MemoryStream.h"
#include "TestEdf.h"
#include "TestSupport.h"
#include "WaveReader.h"
#include "uEDFFile.h"

namespace korvane {
namespace {

using testing::ReadFileBytes;
using testing::TTempDir;
using testing::TTestRecording;
using testing::TTestSignal;

// Cancels after `cancelAt` records (0: never).
class TCancelAfter : public IConversionObserver {
public:
  explicit TCancelAfter(int cancelAt) : m_CancelAt(cancelAt) {}
  bool Cancelled() override { return ++m_Polls == m_CancelAt; }

private:
  int m_CancelAt;
  int m_Polls = 0;
};

// (Built whole: assigning literals to the fields one by one makes GCC 12 warn falsely about
// overlapping copies at -O3.)
TConversionRequest Settings(const std::filesystem::path& wav, int32_t channel1 = 1) {
  return {.WavFileName = wav.string(),
          .WavFileNameAsGiven = false,
          .Channel1 = channel1,
          .Stereo = false,
          .Channel2 = 2,
          .ReplayRate = 8000,
          .SubSample = 3,
          .FilterOn = true,
          .Cutoff = 0.5,
          .Window = {}};
}

TEST(ConversionOutputStream, SameBytesAsTheFileMonoStereoWindowedCancelled) {
  TTempDir dir;
  TTestRecording rec;
  rec.Records = 7;
  rec.Signals = {TTestSignal{}, TTestSignal{}};
  rec.Signals[0].SamplesPerRecord = rec.Signals[1].SamplesPerRecord = 50;
  rec.Signals[1].Sample = [](int32_t q, int32_t j) {
    return static_cast<int16_t>(300 * q - 7 * j);
  };
  const auto edf = dir / "in.edf";
  testing::WriteTestRecording(edf, rec);

  struct Case {
    const char* name;
    bool stereo;
    std::optional<double> start;
    std::optional<double> length;
    int cancelAt;
    TConversionThreads threads;
  } cases[] = {
      {"mono", false, {}, {}, 0, TConversionThreads::Sequential},
      {"stereo, reading ahead", true, {}, {}, 0, TConversionThreads::ReadAhead},
      {"a time window", false, 1.5, 3.25, 0, TConversionThreads::Sequential},
      {"cancelled after three records", true, {}, {}, 3, TConversionThreads::ReadAhead},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TConversionRequest settings = Settings(dir / "out.wav");
    settings.Stereo = c.stereo;
    settings.Window = {c.start, c.length};

    auto file = testing::OpenEdf(edf);
    TCancelAfter toFile(c.cancelAt);
    const TConversionResult fileResult = RunConversion(*file, settings, toFile, c.threads);

    // A name that cannot be made: the stream run must not touch it.
    settings.WavFileName = (dir / "missing" / "never.wav").string();
    TMemoryStream memory("bytes from before");
    TCancelAfter toMemory(c.cancelAt);
    EXPECT_EQ(RunConversion(*file, settings, toMemory, c.threads, &memory), fileResult);
    EXPECT_EQ(memory.Bytes(), ReadFileBytes(dir / "out.wav"));
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));

    // As samples: the file's data, nothing written.
    std::vector<int16_t> samples{1, 2, 3};
    TCancelAfter toSamples(c.cancelAt);
    EXPECT_EQ(RunConversion(*file, settings, toSamples, c.threads, samples), fileResult);
    EXPECT_EQ(samples, ReadWaveFile((dir / "out.wav").string()).Samples);
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
  }
}

TEST(ConversionOutputStream, RefusedSettingsLeaveTheStreamAlone) {
  TTempDir dir;
  const auto edf = dir / "in.edf";
  testing::WriteTestRecording(edf, TTestRecording{});
  auto file = testing::OpenEdf(edf);
  const TConversionRequest settings = Settings(dir / "out.wav", 9);
  TMemoryStream memory("kept");
  IConversionObserver quiet;
  EXPECT_THROW(RunConversion(*file, settings, quiet, TConversionThreads::Sequential, &memory),
               ERangeError);
  EXPECT_EQ(memory.Bytes(), "kept");
  std::vector<int16_t> samples{7};
  EXPECT_THROW(RunConversion(*file, settings, quiet, TConversionThreads::Sequential, samples),
               ERangeError);
  EXPECT_EQ(samples, std::vector<int16_t>{7});
  EXPECT_FALSE(std::filesystem::exists(dir / "out.wav"));
}

}  // namespace
}  // namespace korvane
