// edf2wav --gaps: a discontinuous recording's gaps joined (the default) or written as silence.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "TestAnnotated.h"
#include "TestSupport.h"
#include "WaveReader.h"

namespace korvane {
namespace {

using testing::ChildOutcome;
using testing::ReadFileBytes;
using testing::RunEdf2Wav;
using testing::TTempDir;

TEST(GapsCli, SilenceSpansTheClockAndSaysSo) {
  TTempDir dir;
  const std::string bdf = testing::FixturePath("edfreaderR_bdfPlusD.bdf").string();
  const std::string wav = (dir / "clock.wav").string();
  const ChildOutcome run = RunEdf2Wav({"--gaps", "silence", "-o", wav, bdf});
  ASSERT_EQ(run.Status, 0) << run.Err;
  // Ten 1 s records at 200 Hz over 20 s of the clock.
  EXPECT_EQ(run.Out, bdf + " -> " + wav +
                         ": mono, 40000 Hz, 4000 frames (subsample factor 1, high-pass 0.01 Hz, "
                         "0:00:10 of silence in 7 gaps)\n");
  // 4000 frames is the 20 s of clock times 200 Hz: the 10 s of records plus the 10 s of silence in
  // the gaps.
  EXPECT_EQ(ReadWaveFile(wav).Frames(), 4000);
  // --gaps join is the default.
  const std::string joined = (dir / "joined.wav").string();
  ASSERT_EQ(RunEdf2Wav({"-q", "--gaps", "join", "-o", joined, bdf}).Status, 0);
  ASSERT_EQ(RunEdf2Wav({"-q", "-o", (dir / "plain.wav").string(), bdf}).Status, 0);
  // Joined, only the ten records remain: 10 s times 200 Hz gives 2000 frames, half of the silent
  // file.
  EXPECT_EQ(ReadWaveFile(joined).Frames(), 2000);
  // Byte equality with a run given no --gaps shows that join is the default, beyond a matching
  // frame count.
  EXPECT_EQ(ReadFileBytes(joined), ReadFileBytes(dir / "plain.wav"));
}

// A continuous recording has no gaps, so silence adds nothing: the summary never mentions silence,
// and the bytes match a run without --gaps.
TEST(GapsCli, AContinuousRecordingIsConvertedAsEver) {
  TTempDir dir;
  const std::string edf = testing::FixturePath("edfreaderR_edfAnnonC.edf").string();
  const ChildOutcome silence =
      RunEdf2Wav({"-c", "2", "--gaps", "silence", "-o", (dir / "a.wav").string(), edf});
  ASSERT_EQ(silence.Status, 0) << silence.Err;
  EXPECT_EQ(silence.Out.find("silence"), std::string::npos) << silence.Out;
  ASSERT_EQ(RunEdf2Wav({"-q", "-c", "2", "-o", (dir / "b.wav").string(), edf}).Status, 0);
  EXPECT_EQ(ReadFileBytes(dir / "a.wav"), ReadFileBytes(dir / "b.wav"));
}

TEST(GapsCli, UsageErrors) {
  TTempDir dir;
  const std::string bdf = testing::FixturePath("edfreaderR_bdfPlusD.bdf").string();
  const struct {
    std::vector<std::string> arguments;
    const char* says;
  } cases[] = {
      {{"--gaps", "skip"}, "--gaps"},
      {{"--gaps", "silence", "-a", "1", "-k", "2", "--resample"},
       "The gaps cannot be written as silence when subsampling without aliasing: leave out "
       "--resample, or use --gaps join"},
      {{"--gaps", "silence", "--spectrum"}, "--spectrum and --gaps exclude each other"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    std::vector<std::string> arguments = c.arguments;
    // The --spectrum case gets no -o. The others name x.wav, so the check below can show that
    // nothing was written before the usage error.
    if (arguments.back() != "--spectrum")
      arguments.insert(arguments.end(), {"-o", (dir / "x.wav").string()});
    arguments.push_back(bdf);
    const ChildOutcome run = RunEdf2Wav(arguments);
    // Status 2 marks a usage error, apart from the status 1 of a failed conversion.
    EXPECT_EQ(run.Status, 2);
    EXPECT_NE(run.Err.find(c.says), std::string::npos) << run.Err;
    // A usage error is caught before any output file is opened, so x.wav must not exist after any
    // case.
    EXPECT_FALSE(std::filesystem::exists(dir / "x.wav"));
  }
}

}  // namespace
}  // namespace korvane
