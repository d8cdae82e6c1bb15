// Tests of the WAV writer: header bytes, block writing, finishing, file names and errors.
#include "uWav.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "Exceptions.h"
#include "TestSupport.h"
#include "TestWav.h"

namespace korvane {
namespace {

using korvane::testing::ParseWav;
using korvane::testing::ReadFileBytes;
using korvane::testing::TTempDir;

// The header as little-endian bytes, written out by hand.
std::string HeaderBytes(std::uint32_t dataSize, std::uint16_t channels, std::uint32_t rate) {
  auto le = [](std::uint32_t v, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
  };
  return "RIFF" + le(dataSize + 36, 4) + "WAVE" + "fmt " + le(16, 4) + le(1, 2) + le(channels, 2) +
         le(rate, 4) + le(rate * channels * 2, 4) + le(channels * 2u, 2) + le(16, 2) + "data" +
         le(dataSize, 4);
}

TEST(TWave, HeaderBytesMonoAndStereo) {
  struct Case {
    std::int32_t rate;
    std::uint16_t channels;
    std::int32_t samples;
  } cases[] = {{44100, 1, 1000}, {22050, 2, 1000}, {11025, 2, 0}, {25600, 1, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.rate << " Hz, " << c.channels << " channels");
    TTempDir dir;
    TWave wave;
    wave.OpenFile((dir / "out.wav").string());
    wave.SetupHeader(c.rate, c.channels, c.samples);
    const TWaveHeader& h = wave.Header();
    EXPECT_EQ(h.DataSize, 2 * c.samples);
    EXPECT_EQ(h.RiffSize, 2 * c.samples + 36);
    EXPECT_EQ(h.BytesPerSecond, c.channels * 2 * c.rate);
    EXPECT_EQ(h.BlockAlign, c.channels * 2);
    EXPECT_TRUE(wave.HeaderPending());
    EXPECT_EQ(ReadFileBytes(dir / "out.wav"), "");  // nothing written before the first block
    wave.FlushBlock(0);
    EXPECT_FALSE(wave.HeaderPending());
    EXPECT_EQ(ReadFileBytes(dir / "out.wav"),
              HeaderBytes(static_cast<std::uint32_t>(2 * c.samples), c.channels,
                          static_cast<std::uint32_t>(c.rate)));
  }
}

TEST(TWave, MonoHeaderStartsWithRiffAndSize) {
  TWaveHeader h;
  h.RiffID = "RIFF";
  h.RiffSize = 2036;
  const auto bytes = EncodeWaveHeader(h);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), std::string("RIFF\xF4\x07\x00\x00", 8));
  // Missing tags are written as zero bytes.
  EXPECT_EQ(bytes[8], 0);
}

TEST(TWave, BlocksFollowTheBlockCounter) {
  TTempDir dir;
  const auto path = dir / "blocks.wav";
  TWave wave;
  wave.OpenFile(path.string());
  wave.SetupHeader(11025, 1, 1000);
  for (int i = 0; i < 256; ++i) wave.SetSample(i, static_cast<std::int16_t>(i));
  wave.FlushBlock(256);
  EXPECT_EQ(wave.BlocksWritten(), 1);
  EXPECT_FALSE(wave.DataPending());
  wave.FlushBlock(256);  // nothing stored since: nothing written
  EXPECT_EQ(wave.BlocksWritten(), 1);
  EXPECT_EQ(ReadFileBytes(path).size(), 44u + 512u);

  wave.SetSample(256 + 10, -5);  // one sample of the second block; the rest stay 0
  wave.FlushBlock(256);
  EXPECT_EQ(wave.BlocksWritten(), 2);
  const std::string file = ReadFileBytes(path);
  ASSERT_EQ(file.size(), 44u + 1024u);
  EXPECT_EQ(ParseWav(file).DataSize, 2000u);  // still the announced size until Finish
  const auto data = ParseWav(file).Samples;
  EXPECT_EQ(data[255], 255);
  EXPECT_EQ(data[256], 0);
  EXPECT_EQ(data[266], -5);
  EXPECT_EQ(data[511], 0);
  EXPECT_EQ(wave.SamplesWritten(), 512);
}

TEST(TWave, StereoSamplesInterleaveChannelOneFirst) {
  TTempDir dir;
  TWave wave;
  wave.OpenFile((dir / "st.wav").string());
  wave.SetupHeader(5000, 2, 8);
  for (int frame = 0; frame < 4; ++frame) {
    wave.SetSample(2 * frame, static_cast<std::int16_t>(100 + frame));
    wave.SetSample(2 * frame + 1, static_cast<std::int16_t>(-100 - frame));
    if (frame % 2 == 1) wave.FlushBlock(4);
  }
  wave.Finish();
  const std::string file = ReadFileBytes(dir / "st.wav");
  EXPECT_EQ(file.substr(0, 44), HeaderBytes(16, 2, 5000));
  EXPECT_EQ(ParseWav(file).Samples,
            (std::vector<std::int16_t>{100, -100, 101, -101, 102, -102, 103, -103}));
}

TEST(TWave, StoringARunEqualsStoringEachSample) {
  TTempDir dir;
  std::vector<std::int16_t> values(700);
  for (std::size_t i = 0; i < values.size(); ++i)
    values[i] = static_cast<std::int16_t>(i * 37 - 9000);
  for (const bool bulk : {false, true}) {
    TWave wave;
    wave.OpenFile((dir / (bulk ? "bulk.wav" : "each.wav")).string());
    wave.SetupHeader(22050, 1, 700);
    if (bulk) {
      wave.SetSamples(300, std::span(values).subspan(300));  // first the later part, as a run may
      wave.SetSamples(0, std::span(values).first(300));
    } else {
      for (std::size_t i = 0; i < values.size(); ++i)
        wave.SetSample(static_cast<std::int32_t>(i), values[i]);
    }
    wave.FlushBlock(700);
    wave.Finish();
  }
  EXPECT_EQ(ReadFileBytes(dir / "bulk.wav"), ReadFileBytes(dir / "each.wav"));
}

TEST(TWave, IndicesOutsideTheBufferAreRefused) {
  TTempDir dir;
  TWave wave;
  wave.OpenFile((dir / "r.wav").string());
  wave.SetupHeader(11025, 1, 10);
  EXPECT_THROW(wave.SetSample(10, 1), ERangeError);
  EXPECT_THROW(wave.SetSample(-1, 1), ERangeError);
  wave.SetSample(0, 1);
  EXPECT_THROW(wave.FlushBlock(11), ERangeError);
  wave.FlushBlock(5);
  EXPECT_THROW(wave.SetSample(4, 1), ERangeError);  // already in the file
  const std::int16_t run[] = {1, 2, 3};
  EXPECT_THROW(wave.SetSamples(8, run), ERangeError);  // passes the announced total
  EXPECT_THROW(wave.SetSamples(3, run), ERangeError);  // starts in the file
  EXPECT_THROW(wave.SetupHeader(11025, 1, -1), ERangeError);
  EXPECT_THROW(wave.SetupHeader(11025, 2, (0x7FFFFFFF - 36) / 2 + 1), ERangeError);

  TWave unopened;
  unopened.SetupHeader(11025, 1, 10);
  unopened.SetSample(0, 1);
  EXPECT_THROW(unopened.FlushBlock(10), EInvalidOperation);
  EXPECT_NO_THROW(unopened.Finish());
}

// A complete run: the last, incomplete block and the header reach the file in Finish.
TEST(TWave, FinishWritesTheIncompleteLastBlock) {
  TTempDir dir;
  const auto path = dir / "tail.wav";
  TWave wave;
  wave.OpenFile(path.string());
  wave.SetupHeader(25600, 1, 10);
  for (int i = 0; i < 10; ++i) {
    wave.SetSample(i, static_cast<std::int16_t>(i + 1));
    if (i % 4 == 3) wave.FlushBlock(4);
  }
  wave.Finish();
  EXPECT_FALSE(wave.IsOpen());
  const std::string file = ReadFileBytes(path);
  EXPECT_EQ(file.substr(0, 44), HeaderBytes(20, 1, 25600));
  EXPECT_EQ(ParseWav(file).Samples, (std::vector<std::int16_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_TRUE(wave.IsValid());
}

// No block ever completed: Finish still writes the header and the samples.
TEST(TWave, FinishWritesAPendingHeader) {
  TTempDir dir;
  const auto path = dir / "short.wav";
  TWave wave;
  wave.OpenFile(path.string());
  wave.SetupHeader(11025, 2, 6);
  for (int i = 0; i < 6; ++i) wave.SetSample(i, static_cast<std::int16_t>(-i));
  wave.Finish();
  const std::string file = ReadFileBytes(path);
  EXPECT_EQ(file.substr(0, 44), HeaderBytes(12, 2, 11025));
  EXPECT_EQ(ParseWav(file).Samples, (std::vector<std::int16_t>{0, -1, -2, -3, -4, -5}));
}

// A run that ended early: the header is rewritten to the samples in the file.
TEST(TWave, FinishAfterAnEarlyEndDeclaresTheSamplesInTheFile) {
  struct Case {
    const char* name;
    int stored;  // samples stored, from index 0 on
    std::vector<std::int16_t> expected;
  } cases[] = {
      {"nothing stored", 0, {}},
      {"one block", 4, {1, 2, 3, 4}},
      {"one block and a frame", 6, {1, 2, 3, 4, 5, 6}},
      {"half a frame dropped", 7, {1, 2, 3, 4, 5, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTempDir dir;
    const auto path = dir / "early.wav";
    TWave wave;
    wave.OpenFile(path.string());
    wave.SetupHeader(22050, 2, 100);
    for (int i = 0; i < c.stored; ++i) {
      wave.SetSample(i, static_cast<std::int16_t>(i + 1));
      if (i == 3) wave.FlushBlock(4);
    }
    wave.Finish();
    const std::string file = ReadFileBytes(path);
    const auto dataBytes = static_cast<std::uint32_t>(2 * c.expected.size());
    EXPECT_EQ(file.substr(0, 44), HeaderBytes(dataBytes, 2, 22050));
    EXPECT_EQ(ParseWav(file).Samples, c.expected);
    EXPECT_EQ(wave.Header().DataSize, static_cast<std::int32_t>(dataBytes));
    EXPECT_TRUE(wave.IsValid());
  }
}

// A file whose writer could not finish: a header announcing 100 samples, then what reached
// the disk. The repair keeps the whole frames and makes the sizes say so.
TEST(TWave, RepairCutsToWholeFramesAndRewritesTheSizes) {
  struct Case {
    const char* name;
    std::uint16_t channels;
    std::string data;  // bytes after the header
    std::string kept;  // bytes after the header once repaired
  } cases[] = {
      {"no samples", 2, "", ""},
      {"whole stereo frames", 2, std::string("\1\0\2\0\3\0\4\0", 8),
       std::string("\1\0\2\0\3\0\4\0", 8)},
      {"half a stereo frame", 2, std::string("\1\0\2\0\3\0", 6), std::string("\1\0\2\0", 4)},
      {"half a mono sample", 1, std::string("\1\0\2", 3), std::string("\1\0", 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTempDir dir;
    const auto path = dir / "cut.wav";
    testing::WriteFileBytes(path, HeaderBytes(200, c.channels, 8000) + c.data);
    EXPECT_TRUE(RepairWaveSizes(path.string(), c.channels));
    const auto dataBytes = static_cast<std::uint32_t>(c.kept.size());
    EXPECT_EQ(ReadFileBytes(path), HeaderBytes(dataBytes, c.channels, 8000) + c.kept);
  }
  // Without a whole header there is nothing to mend.
  TTempDir dir;
  testing::WriteFileBytes(dir / "short.wav", "RIFF");
  EXPECT_FALSE(RepairWaveSizes((dir / "short.wav").string(), 1));
  EXPECT_EQ(ReadFileBytes(dir / "short.wav"), "RIFF");
}

TEST(TWave, IsValidChecksTheHeaderRecord) {
  TWave fresh;
  EXPECT_FALSE(fresh.IsValid());  // empty tags

  struct Case {
    std::int32_t rate;
    std::uint16_t channels;
    bool valid;
  } cases[] = {
      {11025, 1, true},  {11025, 2, true},
      {44100, 2, true},  {5000, 1, true},
      {25600, 1, true},  {50000, 2, true},
      {1, 1, true},      {0, 1, false},
      {-8000, 1, false}, {11025, 0, false},
      {11025, 3, false}, {0x40000000, 2, false},  // BytesPerSecond does not fit in 32 bits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.rate << " Hz, " << c.channels << " channels");
    TWave wave;
    wave.SetupHeader(c.rate, c.channels, 100);
    EXPECT_EQ(wave.IsValid(), c.valid);
  }
}

TEST(TWave, OpenFileNameRule) {
  struct Case {
    const char* given;
    const char* created;
  } cases[] = {
      {"out", "out.wav"}, {"out.WAV", "out.WAV.wav"},   {"a.wave", "a.wave"},
      {"x.wav", "x.wav"}, {"my.wav.old", "my.wav.old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    TTempDir dir;
    TWave wave;
    wave.OpenFile((dir / c.given).string());
    EXPECT_EQ(wave.FileName(), (dir / c.created).string());
    EXPECT_TRUE(std::filesystem::exists(dir / c.created));
    // A name taken as given is never changed.
    TTempDir exactDir;
    TWave exact;
    exact.OpenFileAsNamed((exactDir / c.given).string());
    EXPECT_EQ(exact.FileName(), (exactDir / c.given).string());
    EXPECT_TRUE(std::filesystem::exists(exactDir / c.given));
  }
}

TEST(TWave, OpenFileTwice) {
  TTempDir dir;
  TWave wave;
  wave.OpenFile((dir / "first").string());
  wave.SetupHeader(11025, 1, 4);
  wave.SetSample(0, 7);
  wave.FlushBlock(2);
  // The same name (before or after the ".wav" rule) keeps the open file and its contents.
  wave.OpenFile((dir / "first").string());
  wave.OpenFile((dir / "first.wav").string());
  EXPECT_EQ(ReadFileBytes(dir / "first.wav").size(), 48u);
  wave.SetSample(2, 8);
  wave.FlushBlock(2);
  EXPECT_EQ(ReadFileBytes(dir / "first.wav").size(), 52u);

  // Another name closes the first file and creates the second, empty.
  wave.OpenFile((dir / "second").string());
  EXPECT_EQ(wave.FileName(), (dir / "second.wav").string());
  EXPECT_EQ(ReadFileBytes(dir / "second.wav"), "");
  EXPECT_EQ(ReadFileBytes(dir / "first.wav").size(), 52u);
}

TEST(TWave, OpenFileReplacesAnExistingFile) {
  TTempDir dir;
  korvane::testing::WriteFileBytes(dir / "old.wav", std::string(1000, 'x'));
  TWave wave;
  wave.OpenFile((dir / "old.wav").string());
  EXPECT_EQ(ReadFileBytes(dir / "old.wav"), "");
}

TEST(TWave, OpenFileFailureNamesTheFile) {
  TTempDir dir;
  const std::string name = (dir / "missing" / "out.wav").string();
  TWave wave;
  try {
    wave.OpenFile(name);
    FAIL() << "expected EFCreateError";
  } catch (const EFCreateError& e) {
    EXPECT_NE(e.Message().find(name), std::string::npos) << e.Message();
  }
  EXPECT_FALSE(wave.IsOpen());
  // The same name again tries again rather than keeping a file that was never opened.
  EXPECT_THROW(wave.OpenFile(name), EFCreateError);
}

// A file size limit makes the writes fail part-way, as a full disk would.
class FileSizeLimit {
public:
  explicit FileSizeLimit(rlim_t bytes) {
    m_OldHandler = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &m_Old);
    rlimit limited = m_Old;
    limited.rlim_cur = bytes;
    m_Set = setrlimit(RLIMIT_FSIZE, &limited) == 0;
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &m_Old);
    std::signal(SIGXFSZ, m_OldHandler);
  }
  bool Set() const { return m_Set; }

private:
  rlimit m_Old{};
  void (*m_OldHandler)(int) = nullptr;
  bool m_Set = false;
};

TEST(TWave, FailedWriteRaisesWriteErrorNamingTheFile) {
  TTempDir dir;
  const std::string name = (dir / "full.wav").string();
  TWave wave;
  wave.OpenFile(name);
  wave.SetupHeader(11025, 1, 4096);
  for (int i = 0; i < 4096; ++i) wave.SetSample(i, 1);
  FileSizeLimit limit(1000);
  ASSERT_TRUE(limit.Set());
  try {
    wave.FlushBlock(4096);  // the header fits, the block only partly
    FAIL() << "expected EWriteError";
  } catch (const EWriteError& e) {
    EXPECT_NE(e.Message().find(name), std::string::npos) << e.Message();
  }
}

}  // namespace
}  // namespace korvane
