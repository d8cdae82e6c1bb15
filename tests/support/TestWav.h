// WAV files as the tests read them back: the header's fields and the samples after it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace korvane::testing {

struct TWavContents {
  std::string Bytes;  // the whole file
  uint32_t RiffSize = 0;
  uint16_t Channels = 0;
  uint32_t SampleRate = 0;
  uint32_t BytesPerSecond = 0;
  uint16_t BlockAlign = 0;
  uint16_t BitsPerSample = 0;
  uint32_t DataSize = 0;
  std::vector<int16_t> Samples;  // every whole 16-bit value after the 44-byte header
  bool TagsRight = false;        // "RIFF", "WAVE", "fmt " of 16 bytes, PCM, "data"
};

// The fields of a file's bytes; a file shorter than the header has only its Bytes.
TWavContents ParseWav(std::string bytes);
TWavContents ReadWav(const std::filesystem::path& path);

// The bytes after the header: the samples as written (empty for a file shorter than it).
std::string WavDataBytes(const TWavContents& wav);

// The header agrees with itself and with the file: a playable WAV file.
bool WavConsistent(const TWavContents& wav);

}  // namespace korvane::testing
