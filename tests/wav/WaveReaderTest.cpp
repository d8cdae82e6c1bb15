// Tests of the WAV reader: what the writer makes reads back, in memory and from a file, and
// bytes that are not a 16-bit PCM WAV file get a clear error.
#include "WaveReader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "MemoryStream.h"
#include "TestSupport.h"
#include "WaveMarkers.h"
#include "uWav.h"

namespace korvane {
namespace {

using korvane::testing::ReadFileBytes;
using korvane::testing::TTempDir;

// Little-endian bytes of the low `count` bytes of value.
std::string Le(std::uint32_t value, int count) {
  std::string bytes;
  // Shifting by 8*i selects byte i, lowest first, so Le(0x1234, 2) yields 0x34 then 0x12.
  for (int i = 0; i < count; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

// The size field counts the body only. An odd body gets one zero pad byte so the next chunk starts
// at an even offset.
std::string Chunk(const std::string& id, const std::string& body) {
  std::string bytes = id + Le(static_cast<std::uint32_t>(body.size()), 4) + body;
  if (body.size() % 2 == 1) bytes += '\0';
  return bytes;
}

// Builds the 16-byte fmt body: tag, channels, rate, byte rate, frame size and bits. The frame size
// is channels x 2 whatever bits says, so Format(1, 2, 8000) gives a frame of 4 and a byte rate of
// 32000.
std::string Format(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate,
                   std::uint16_t bits = 16) {
  const std::uint32_t align = channels * 2u;
  return Le(tag, 2) + Le(channels, 2) + Le(rate, 4) + Le(rate * align, 4) + Le(align, 2) +
         Le(bits, 2);
}

// The RIFF size counts "WAVE" plus the chunks, but not the 8-byte "RIFF" id and size field.
std::string Riff(const std::string& chunks) {
  return "RIFF" + Le(static_cast<std::uint32_t>(4 + chunks.size()), 4) + "WAVE" + chunks;
}

// The bytes of three stereo frames: (1, -1), (2, -2), (3, 32767).
const std::string kFrames =
    Le(1, 2) + Le(0xFFFF, 2) + Le(2, 2) + Le(0xFFFE, 2) + Le(3, 2) + Le(32767, 2);
// These are kFrames read as signed 16-bit values: 0xFFFF is -1 and 0xFFFE is -2.
const std::vector<std::int16_t> kSamples = {1, -1, 2, -2, 3, 32767};

// Writes `samples` of `channels` channels at `rate` through the writer, `blockSamples` at a
// time, ending early (a cancelled run) after `written` samples when that is fewer.
void WriteWave(TWave& wave, std::int32_t rate, std::uint16_t channels,
               const std::vector<std::int16_t>& samples, std::int32_t blockSamples,
               std::size_t written) {
  // The header announces every sample even when written is fewer, as in a run cut short.
  wave.SetupHeader(rate, channels, static_cast<std::int32_t>(samples.size()));
  for (std::size_t i = 0; i < written; ++i) {
    wave.SetSample(static_cast<std::int32_t>(i), samples[i]);
    // A block is flushed each time blockSamples samples are stored; any remainder is left for
    // Finish.
    if ((i + 1) % static_cast<std::size_t>(blockSamples) == 0) wave.FlushBlock(blockSamples);
  }
  wave.Finish();
}

TEST(ReadWave, WhatTheWriterWritesToMemoryReadsBackAndMatchesTheFile) {
  // Stepping by 37 and shifting down by 32768 spreads the values over the signed range. 5001
  // samples in blocks of 256 leave a partial last block of 137.
  std::vector<std::int16_t> many(5001);
  for (std::size_t i = 0; i < many.size(); ++i)
    many[i] = static_cast<std::int16_t>(static_cast<int>(i * 37 % 65536) - 32768);
  struct Case {
    const char* name;
    std::int32_t rate;
    std::uint16_t channels;
    std::vector<std::int16_t> samples;
    std::int32_t block;
    std::size_t written;  // the samples stored before Finish
  } cases[] = {
      {"mono", 44100, 1, many, 256, many.size()},
      {"stereo", 8000, 2, kSamples, 4, kSamples.size()},
      {"no samples", 22050, 1, {}, 1, 0},
      {"ended early after two blocks", 11025, 2,
       std::vector<std::int16_t>(many.begin(), many.end() - 1), 100, 251},
  };
  // In the early-end row, 251 stereo samples in blocks of 100 flush two blocks and leave 51
  // pending, an odd count that ends in half a frame.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The stream starts with unrelated text. The later byte comparison with the file shows that
    // the writer drops this text.
    TMemoryStream memory("old bytes are dropped");
    TWave toMemory;
    toMemory.OpenStream(memory);
    EXPECT_TRUE(toMemory.IsOpen());
    // A stream target has no file name, so FileName is empty.
    EXPECT_EQ(toMemory.FileName(), "");
    WriteWave(toMemory, c.rate, c.channels, c.samples, c.block, c.written);
    // Finish closes a stream target just as it closes a file.
    EXPECT_FALSE(toMemory.IsOpen());

    TTempDir dir;
    TWave toFile;
    toFile.OpenFile((dir / "same.wav").string());
    WriteWave(toFile, c.rate, c.channels, c.samples, c.block, c.written);
    // Comparing byte for byte shows that stream and file output hold the same header and data.
    EXPECT_EQ(memory.Bytes(), ReadFileBytes(dir / "same.wav"));

    // The whole frames stored are what the file holds.
    const std::size_t kept = c.written - c.written % c.channels;
    const std::vector<std::int16_t> expected(c.samples.begin(),
                                             c.samples.begin() + static_cast<std::ptrdiff_t>(kept));
    // Both readers must agree with the same expectation.
    for (const TWaveSound& sound : {ReadWave(memory), ReadWaveFile((dir / "same.wav").string())}) {
      EXPECT_EQ(sound.SampleRate, c.rate);
      EXPECT_EQ(sound.Channels, c.channels);
      EXPECT_EQ(sound.Samples, expected);
      // Frames() counts samples per channel, so 6 stereo samples make 3 frames.
      EXPECT_EQ(sound.Frames(), static_cast<std::int64_t>(kept / c.channels));
    }
  }
}

// The reader must skip foreign chunks before fmt, between fmt and data and after data. It must
// also ignore bytes past the RIFF size, accept a fmt body longer than 16 bytes, and accept a final
// odd chunk whose pad byte is missing.
TEST(ReadWave, OtherChunksAreSkippedWhereverTheyStand) {
  const std::string list = Chunk("LIST", "INFOabc");  // odd size: a pad byte follows
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"plain", Riff(Chunk("fmt ", Format(1, 2, 8000)) + Chunk("data", kFrames))},
      {"before fmt", Riff(list + Chunk("fmt ", Format(1, 2, 8000)) + Chunk("data", kFrames))},
      {"between", Riff(Chunk("fmt ", Format(1, 2, 8000)) + list + Chunk("data", kFrames))},
      {"after data, with bytes after the RIFF chunk",
       Riff(Chunk("fmt ", Format(1, 2, 8000)) + Chunk("data", kFrames) + list) + "junk"},
      {"a longer fmt chunk",
       Riff(Chunk("fmt ", Format(1, 2, 8000) + Le(0, 2)) + Chunk("data", kFrames))},
      {"a last odd chunk without its pad byte",
       Riff(Chunk("fmt ", Format(1, 2, 8000)) + Chunk("data", kFrames) + "cue " + Le(1, 4) + "x")},
  };
  // The last row's "cue " chunk claims one byte and carries no pad, so the RIFF data ends on an
  // odd offset.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TWaveSound sound = ReadWave(TMemoryStream(c.bytes));
    EXPECT_EQ(sound.SampleRate, 8000);
    EXPECT_EQ(sound.Channels, 2);
    EXPECT_EQ(sound.Samples, kSamples);
  }
}

TEST(ReadWave, BadBytesGetAClearError) {
  const std::string fmt = Chunk("fmt ", Format(1, 2, 8000));
  const std::string data = Chunk("data", kFrames);
  std::string badAlign = Format(1, 2, 8000);
  // Byte 12 of the fmt body is the low byte of the frame size, after tag (2), channels (2), rate
  // (4) and byte rate (4).
  badAlign[12] = 2;  // a frame of 2 bytes for two channels
  std::string badRate = Format(1, 1, 8000);
  // Byte 8 is the low byte of the byte rate. 16000 is 0x3E80, so writing 1 there gives 0x3E01 =
  // 15873, the value in the expected message.
  badRate[8] = 1;  // a byte rate that is not rate x frame size
  std::string longRiff = Riff(fmt + data);
  // The file is 12 + 24 + 20 = 56 bytes with a RIFF size of 48. Raising the size to 50 makes the
  // RIFF chunk, with its 8-byte header, claim 58 bytes.
  longRiff[4] = static_cast<char>(longRiff[4] + 2);
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"empty", "", "The WAV data holds 0 bytes, too few for a RIFF header"},
      {"no RIFF", "RIFX" + Le(4, 4) + "WAVE", "The bytes are not a RIFF/WAVE file"},
      {"not WAVE", "RIFF" + Le(4, 4) + "AVI ", "The bytes are not a RIFF/WAVE file"},
      {"RIFF size past the end", longRiff, "The RIFF size says 58 bytes, the data holds 56"},
      {"RIFF size below 4", "RIFF" + Le(2, 4) + "WAVE", "The RIFF size 2 is below 4"},
      {"no chunks", Riff(""), "The WAV data has no format chunk"},
      {"no data", Riff(fmt), "The WAV data has no data chunk"},
      {"data first", Riff(data + fmt), "The WAV data chunk comes before the format chunk"},
      {"two fmt", Riff(fmt + fmt + data), "The WAV data has two format chunks"},
      {"a second fmt after data", Riff(fmt + data + fmt), "The WAV data has two format chunks"},
      {"two data", Riff(fmt + data + data), "The WAV data has two data chunks"},
      {"short fmt", Riff(Chunk("fmt ", Format(1, 2, 8000).substr(0, 14)) + data),
       "The WAV format chunk holds 14 bytes, fewer than 16"},
      {"float", Riff(Chunk("fmt ", Format(3, 2, 8000)) + data), "The WAV format 3 is not PCM (1)"},
      {"8 bits", Riff(Chunk("fmt ", Format(1, 2, 8000, 8)) + data),
       "The WAV samples have 8 bits, not 16"},
      {"no channels", Riff(Chunk("fmt ", Format(1, 0, 8000)) + data),
       "The WAV format has no channels"},
      {"rate 0", Riff(Chunk("fmt ", Format(1, 2, 0)) + data),
       "The WAV sample rate 0 Hz is out of range"},
      {"frame size", Riff(Chunk("fmt ", badAlign) + data),
       "The WAV frame size 2 is not 4 for 2 channels"},
      {"byte rate", Riff(Chunk("fmt ", badRate) + data),
       "The WAV byte rate 15873 is not 16000 for 8000 Hz"},
      {"half a frame", Riff(fmt + Chunk("data", kFrames.substr(0, 10))),
       "The WAV data chunk's 10 bytes are not whole frames of 4 bytes"},
      {"a chunk past the RIFF end", Riff(fmt + "data" + Le(0x7FFFFFF0, 4) + kFrames),
       "The \"data\" chunk at byte 36 says 2147483632 bytes, the RIFF chunk holds 12 after its "
       "header"},
      {"a cut chunk header", Riff(fmt + data + "LI"),
       "The RIFF chunk ends inside a chunk header at byte 56"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has its own try, so one that reads without error is reported by ADD_FAILURE and
    // the loop goes on.
    try {
      ReadWave(TMemoryStream(c.bytes));
      ADD_FAILURE() << "no error";
    } catch (const EWaveFormat& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

// The message must contain the full path, found with find.
TEST(ReadWave, AMissingFileNamesTheFile) {
  TTempDir dir;
  const std::string name = (dir / "none.wav").string();
  try {
    ReadWaveFile(name);
    ADD_FAILURE() << "no error";
  } catch (const EFOpenError& e) {
    EXPECT_NE(e.Message().find(name), std::string::npos) << e.Message();
  }
}

TEST(TWaveStream, RepairWaveSizesMendsAStream) {
  TWave wave;
  TMemoryStream memory;
  wave.OpenStream(memory);
  WriteWave(wave, 8000, 2, kSamples, 6, kSamples.size());
  // A writer that could not finish: three bytes more, and sizes that promise more still.
  std::string bytes = memory.Bytes() + "abc";
  // Byte 40 is the low byte of the data size, so the header now promises more than is stored. The
  // trailing "abc" is less than a 4-byte frame, so the repair cuts it and rewrites both sizes,
  // giving exactly the writer's bytes.
  bytes[40] = 100;
  TMemoryStream broken(bytes);
  EXPECT_TRUE(RepairWaveSizes(broken, 2));
  EXPECT_EQ(broken.Bytes(), memory.Bytes());
  // Four bytes are shorter than a header, so the repair returns false and leaves the stream
  // untouched.
  TMemoryStream tooShort("RIFF");
  EXPECT_FALSE(RepairWaveSizes(tooShort, 2));
  EXPECT_EQ(tooShort.Bytes(), "RIFF");
}

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

// A "cue " chunk of cue points (id, frame) and an "adtl" list of the given sub-chunks.
std::string CueChunk(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& points) {
  // Each cue point is 24 bytes: the id, the frame, the "data" chunk id, two zero fields, and the
  // frame again.
  std::string body = Le(static_cast<std::uint32_t>(points.size()), 4);
  for (const auto& [id, frame] : points)
    body += Le(id, 4) + Le(frame, 4) + "data" + Le(0, 4) + Le(0, 4) + Le(frame, 4);
  return Chunk("cue ", body);
}

// The markers include a 2000-character text and an empty one; all must read back equal.
TEST(ReadWave, MarkersReadBackFromTheirChunks) {
  const std::vector<TWaveMarker> markers{
      {0, std::nullopt, "odd"}, {2, 1, "even"}, {1, 0, std::string(2000, 'z')}, {2, {}, ""}};
  TMemoryStream memory;
  TWave wave;
  wave.OpenStream(memory);
  WriteWave(wave, 8000, 2, kSamples, 6, kSamples.size());
  const std::string plain = memory.Bytes();
  // ASSERT stops the test if appending fails, since every read below needs the markers.
  ASSERT_TRUE(AppendWaveMarkers(memory, markers));
  const TWaveSound sound = ReadWave(memory);
  EXPECT_EQ(sound.Samples, kSamples);
  EXPECT_EQ(sound.Markers, markers);
  // Every chunk of an even size: the file ends on a chunk boundary the RIFF size names.
  EXPECT_EQ(memory.Bytes().size() % 2, 0U);
  // The data chunk still starts at byte 44, so appending leaves the samples in place.
  EXPECT_EQ(memory.Bytes().substr(44, kFrames.size()), kFrames);
  // Appending again replaces the markers rather than adding a second set.
  ASSERT_TRUE(AppendWaveMarkers(memory, std::vector<TWaveMarker>{{1, {}, "again"}}));
  EXPECT_EQ(ReadWave(memory).Markers, (std::vector<TWaveMarker>{{1, {}, "again"}}));
  // Appending an empty set removes the marker chunks and restores the exact bytes written before.
  ASSERT_TRUE(AppendWaveMarkers(memory, std::vector<TWaveMarker>{}));
  EXPECT_EQ(memory.Bytes(), plain);

  // Other programs' chunks: a list before the cue chunk, labels of unknown ids, a cue chunk
  // too short for its count, a list chunk that runs past its list.
  const std::string head = Chunk("fmt ", Format(1, 2, 8000)) + Chunk("data", kFrames);
  // The label of id 9 has no cue point, so only id 7 becomes a marker, placed at frame 2 with the
  // text "seven".
  const std::string list =
      Chunk("LIST", "adtl" + Chunk("labl", Le(7, 4) + "seven") + Chunk("labl", Le(9, 4) + "x"));
  EXPECT_EQ(ReadWave(TMemoryStream(Riff(list + head + CueChunk({{7, 2}})))).Markers,
            (std::vector<TWaveMarker>{{2, {}, "seven"}}));
  // The cue chunk claims 3 points but its 24 bytes hold one. The reader returns no markers rather
  // than raising an error.
  EXPECT_TRUE(ReadWave(TMemoryStream(Riff(head + Chunk("cue ", Le(3, 4) + std::string(24, '\0')))))
                  .Markers.empty());
  // The second "labl" header claims 1000 bytes inside a LIST that holds only 8. The reader keeps
  // the "ok" label read before it, and cue point 8, which has no label, becomes a marker with
  // empty text.
  const std::string broken =
      Chunk("LIST", "adtl" + Chunk("labl", Le(7, 4) + "ok") + "labl" + Le(1000, 4) + Le(8, 4));
  EXPECT_EQ(ReadWave(TMemoryStream(Riff(head + CueChunk({{7, 1}, {8, 2}}) + broken))).Markers,
            (std::vector<TWaveMarker>{{1, {}, "ok"}, {2, {}, ""}}));
}

}  // namespace
}  // namespace korvane
