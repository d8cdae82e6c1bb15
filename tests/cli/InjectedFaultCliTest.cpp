// edf2wav under injected faults: a full disk, an output folder that is missing or may not be
// written, a run killed half-way. Each ends with a clear error and a non-zero status, and
// whatever WAV file is left has a header that counts the data in it.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "TestEdf.h"
#include "TestWav.h"
#include "TestSupport.h"

namespace korvane {
namespace {

using testing::ChildLimits;
using testing::ChildOutcome;
using testing::ReadWav;
using testing::RunEdf2Wav;
using testing::TTempDir;
using testing::TTestRecording;
using testing::TWavContents;
using testing::WavConsistent;

constexpr uid_t kNobody = 65534;

// A failed run: status 1, a reason on standard error, and no word of success.
void ExpectFailure(const ChildOutcome& run, const std::string& reason) {
  EXPECT_FALSE(run.TimedOut);
  EXPECT_EQ(run.Status, 1) << run.Err;
  EXPECT_NE(run.Err.find(reason), std::string::npos) << run.Err;
  EXPECT_EQ(run.Out.find("Conversion complete"), std::string::npos) << run.Out;
  EXPECT_EQ(run.Err.find("Conversion complete"), std::string::npos) << run.Err;
  EXPECT_EQ(run.Out.find(" -> "), std::string::npos) << run.Out;  // the summary of a success
}

// 100 records of 100 samples: sample i of the signal is i, so a prefix shows what was kept.
TTestRecording CountingRecording(int32_t records = 100) {
  TTestRecording rec;
  rec.Records = records;
  rec.Signals[0].SamplesPerRecord = 100;
  rec.Signals[0].Sample = [](int32_t q, int32_t j) { return static_cast<int16_t>(q * 100 + j); };
  return rec;
}

void ExpectCountingPrefix(const TWavContents& wav) {
  for (size_t i = 0; i < wav.Samples.size(); ++i)
    if (wav.Samples[i] != static_cast<int16_t>(i)) {
      ADD_FAILURE() << "sample " << i << " is " << wav.Samples[i];
      return;
    }
}

TEST(InjectedFaultCliTest, FullDiskEndsWithAWriteErrorAndAPlayablePrefix) {
  TTempDir dir;
  const std::string input = (dir / "rec.edf").string();
  testing::WriteTestRecording(input, CountingRecording());
  const std::filesystem::path wav = dir / "rec.wav";
  // Inside the header, right after it, inside a sample, after some blocks, one byte short.
  for (rlim_t limit :
       {rlim_t{20}, rlim_t{44}, rlim_t{45}, rlim_t{44 + 2 * 250 + 1}, rlim_t{44 + 2 * 10000 - 1}}) {
    SCOPED_TRACE("file size limit " + std::to_string(limit));
    std::filesystem::remove(wav);
    ChildLimits limits;
    limits.FileSize = limit;
    const ChildOutcome run = RunEdf2Wav({"-q", "--no-highpass", input}, limits);
    ExpectFailure(run, "Error writing file \"" + wav.string() + "\"");
    if (limit < 44) {
      EXPECT_FALSE(std::filesystem::exists(wav));  // no whole header: nothing is kept
      continue;
    }
    const TWavContents contents = ReadWav(wav);
    EXPECT_TRUE(WavConsistent(contents));
    EXPECT_LE(contents.Bytes.size(), limit);
    ExpectCountingPrefix(contents);
  }
}

TEST(InjectedFaultCliTest, OutputFolderMissingOrNotWritable) {
  TTempDir dir;
  std::filesystem::permissions(dir.Path(), std::filesystem::perms(0755));
  const std::string input = (dir / "rec.edf").string();
  testing::WriteTestRecording(input, CountingRecording(3));
  std::filesystem::permissions(input, std::filesystem::perms(0644));

  const std::string missing = (dir / "no such folder" / "out.wav").string();
  ExpectFailure(RunEdf2Wav({"-q", "-o", missing, input}), "Cannot create file \"" + missing + "\"");
  EXPECT_FALSE(std::filesystem::exists(dir / "no such folder"));

  // A folder the user may not write in (a user other than root, who may write anywhere).
  const std::filesystem::path locked = dir / "locked";
  std::filesystem::create_directory(locked);
  std::filesystem::permissions(locked, std::filesystem::perms(0555));
  ChildLimits limits;
  limits.User = kNobody;
  const std::string out = (locked / "out.wav").string();
  ExpectFailure(RunEdf2Wav({"-q", "-o", out, input}, limits), "Cannot create file \"" + out + "\"");
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST(InjectedFaultCliTest, RunKilledHalfWayLeavesAFileTheNextRunIsNotConfusedBy) {
  TTempDir dir;
  const std::string input = (dir / "long.edf").string();
  testing::WriteTestRecording(input, CountingRecording());
  const std::filesystem::path wav = dir / "long.wav";

  // Killed half-way through a sample of the data, whatever the machine's speed: by SIGXFSZ,
  // the moment it writes past the limit.
  const rlim_t limit = 44 + 2 * 5000 + 1;
  ChildLimits limits;
  limits.FileSize = limit;
  limits.KilledPastFileSize = true;
  const ChildOutcome killed = RunEdf2Wav({"-q", "--no-highpass", input}, limits);
  ASSERT_EQ(killed.Status, 128 + SIGXFSZ) << killed.Err;
  const std::string leftover = testing::ReadFileBytes(wav);
  ASSERT_EQ(leftover.size(), limit);
  ExpectCountingPrefix(ReadWav(wav));

  // Without --force the leftover is refused and kept as it is.
  ExpectFailure(RunEdf2Wav({"-q", "--no-highpass", input}), "file exists");
  EXPECT_EQ(testing::ReadFileBytes(wav), leftover);

  // With --force a shorter recording replaces it whole: no byte of the leftover stays.
  const std::string shorter = (dir / "short.edf").string();
  testing::WriteTestRecording(shorter, CountingRecording(3));
  const ChildOutcome rerun = RunEdf2Wav({"-q", "-f", "--no-highpass", "-o", wav.string(), shorter});
  EXPECT_EQ(rerun.Status, 0) << rerun.Err;
  const TWavContents contents = ReadWav(wav);
  EXPECT_TRUE(WavConsistent(contents));
  EXPECT_EQ(contents.Bytes.size(), 44u + 2 * 300);
  ExpectCountingPrefix(contents);
}

}  // namespace
}  // namespace korvane
