// WAV files as the tests read them back.
#include "TestWav.h"

#include "TestSupport.h"

namespace korvane::testing {

namespace {

// A 12-byte RIFF header, a 24-byte fmt chunk and an 8-byte data chunk header.
constexpr std::size_t kHeaderBytes = 44;

// Reads `count` bytes from `at`, least significant first, by shifting in from the highest byte
// down. For example, bytes 10 27 give 0x2710 = 10000. The caller keeps `at + count` within the
// bytes.
uint32_t LittleEndian(const std::string& bytes, std::size_t at, int count) {
  uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i)
    value = value << 8 | static_cast<uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
  return value;
}

}  // namespace

TWavContents ParseWav(std::string bytes) {
  TWavContents wav;
  wav.Bytes = std::move(bytes);
  const std::string& b = wav.Bytes;
  // A short file keeps zero fields, and the offsets read below stay within the 44 header bytes.
  if (b.size() < kHeaderBytes) return wav;
  const auto u32 = [&](std::size_t at) { return LittleEndian(b, at, 4); };
  const auto u16 = [&](std::size_t at) { return static_cast<uint16_t>(LittleEndian(b, at, 2)); };
  // The checks cover the tags at fixed offsets, an fmt chunk of 16 bytes and format 1, PCM.
  wav.TagsRight = b.compare(0, 4, "RIFF") == 0 && b.compare(8, 8, "WAVEfmt ") == 0 &&
                  b.compare(36, 4, "data") == 0 && u32(16) == 16 && u16(20) == 1;
  wav.RiffSize = u32(4);
  wav.Channels = u16(22);
  wav.SampleRate = u32(24);
  wav.BytesPerSecond = u32(28);
  wav.BlockAlign = u16(32);
  wav.BitsPerSample = u16(34);
  wav.DataSize = u32(40);
  // The `at + 1 < size` test reads only whole 16-bit values, so an odd last byte is left out.
  // Channels stay interleaved in file order.
  for (std::size_t at = kHeaderBytes; at + 1 < b.size(); at += 2)
    wav.Samples.push_back(static_cast<int16_t>(u16(at)));
  return wav;
}

TWavContents ReadWav(const std::filesystem::path& path) { return ParseWav(ReadFileBytes(path)); }

std::string WavDataBytes(const TWavContents& wav) {
  return wav.Bytes.size() < kHeaderBytes ? std::string() : wav.Bytes.substr(kHeaderBytes);
}

// For example, mono at 8000 Hz needs BlockAlign 2 and BytesPerSecond 16000. TagsRight is false for
// a file shorter than the header, and it is tested first, so the unsigned subtraction is never
// reached for one.
bool WavConsistent(const TWavContents& wav) {
  // RiffSize also counts "WAVE", the fmt chunk and the data chunk's header: 36 bytes.
  return wav.TagsRight && wav.RiffSize == wav.DataSize + 36 &&
         wav.DataSize == wav.Bytes.size() - kHeaderBytes && wav.BitsPerSample == 16 &&
         wav.BlockAlign == wav.Channels * 2 &&
         wav.BytesPerSecond == wav.SampleRate * wav.BlockAlign && wav.SampleRate >= 1;
}

}  // namespace korvane::testing
