// Small EDF recordings written by the tests, and a reader of the WAV files they convert to.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace korvane::testing {

// One signal of a test recording.
struct TestSignal {
  std::string Label = "EEG";
  int32_t SamplesPerRecord = 4;
  std::string PhysMin = "-3276.8";
  std::string PhysMax = "3276.7";
  std::string DigMin = "-32768";
  std::string DigMax = "32767";
  // Sample j of record q; by default q * SamplesPerRecord + j + 1.
  std::function<int16_t(int32_t q, int32_t j)> Sample;
};

struct TestRecording {
  std::vector<TestSignal> Signals{TestSignal{}};
  int32_t Records = 3;
  std::string Duration = "1";
  std::string RecordsText;  // the header's record count; the real count when empty
};

inline std::string HeaderField(const std::string& text, size_t width) {
  std::string field = text.substr(0, width);
  field.resize(width, ' ');
  return field;
}

inline int16_t TestSampleValue(const TestSignal& signal, int32_t q, int32_t j) {
  return signal.Sample ? signal.Sample(q, j)
                       : static_cast<int16_t>(q * signal.SamplesPerRecord + j + 1);
}

// Writes the recording as an EDF file: header, then the records of 16-bit little-endian
// samples.
inline void WriteTestRecording(const std::filesystem::path& path, const TestRecording& rec) {
  const size_t ns = rec.Signals.size();
  std::string bytes;
  bytes += HeaderField("0", 8);
  bytes += HeaderField("X M 02.MAY.1951 Test_Patient", 80);
  bytes += HeaderField("Startdate 02.MAR.2002 ADM-55 TECH1 AMP-3", 80);
  bytes += HeaderField("02.03.02", 8);
  bytes += HeaderField("10.11.12", 8);
  bytes += HeaderField(std::to_string(256 * (ns + 1)), 8);
  bytes += HeaderField("", 44);
  bytes += HeaderField(rec.RecordsText.empty() ? std::to_string(rec.Records) : rec.RecordsText, 8);
  bytes += HeaderField(rec.Duration, 8);
  bytes += HeaderField(std::to_string(ns), 4);
  const auto each = [&](auto text, size_t width) {
    for (const TestSignal& s : rec.Signals) bytes += HeaderField(text(s), width);
  };
  each([](const TestSignal& s) { return s.Label; }, 16);
  each([](const TestSignal&) { return std::string(); }, 80);
  each([](const TestSignal&) { return std::string("uV"); }, 8);
  each([](const TestSignal& s) { return s.PhysMin; }, 8);
  each([](const TestSignal& s) { return s.PhysMax; }, 8);
  each([](const TestSignal& s) { return s.DigMin; }, 8);
  each([](const TestSignal& s) { return s.DigMax; }, 8);
  each([](const TestSignal&) { return std::string(); }, 80);
  each([](const TestSignal& s) { return std::to_string(s.SamplesPerRecord); }, 8);
  each([](const TestSignal&) { return std::string(); }, 32);
  for (int32_t q = 0; q < rec.Records; ++q) {
    for (const TestSignal& s : rec.Signals) {
      for (int32_t j = 0; j < s.SamplesPerRecord; ++j) {
        const uint16_t v = static_cast<uint16_t>(TestSampleValue(s, q, j));
        bytes += static_cast<char>(v & 0xFF);
        bytes += static_cast<char>(v >> 8);
      }
    }
  }
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A WAV file as read back: the header's fields and the samples after the 44-byte header.
struct WavContents {
  std::string Bytes;
  uint32_t RiffSize = 0;
  uint16_t Channels = 0;
  uint32_t SampleRate = 0;
  uint32_t BytesPerSecond = 0;
  uint16_t BlockAlign = 0;
  uint16_t BitsPerSample = 0;
  uint32_t DataSize = 0;
  std::vector<int16_t> Samples;
  bool TagsRight = false;
};

inline WavContents ReadWav(const std::filesystem::path& path) {
  WavContents wav;
  std::ifstream in(path, std::ios::binary);
  wav.Bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (wav.Bytes.size() < 44) return wav;
  const auto u32 = [&](size_t at) {
    uint32_t v;
    std::memcpy(&v, wav.Bytes.data() + at, 4);
    return v;
  };
  const auto u16 = [&](size_t at) {
    uint16_t v;
    std::memcpy(&v, wav.Bytes.data() + at, 2);
    return v;
  };
  wav.TagsRight = wav.Bytes.compare(0, 4, "RIFF") == 0 &&
                  wav.Bytes.compare(8, 8, "WAVEfmt ") == 0 &&
                  wav.Bytes.compare(36, 4, "data") == 0 && u32(16) == 16 && u16(20) == 1;
  wav.RiffSize = u32(4);
  wav.Channels = u16(22);
  wav.SampleRate = u32(24);
  wav.BytesPerSecond = u32(28);
  wav.BlockAlign = u16(32);
  wav.BitsPerSample = u16(34);
  wav.DataSize = u32(40);
  wav.Samples.resize((wav.Bytes.size() - 44) / 2);
  // An empty vector may have no storage at all, and memcpy must not see a null pointer.
  if (!wav.Samples.empty())
    std::memcpy(wav.Samples.data(), wav.Bytes.data() + 44, wav.Samples.size() * 2);
  return wav;
}

// The header agrees with itself and with the file: a playable WAV file.
inline bool WavConsistent(const WavContents& wav) {
  return wav.TagsRight && wav.RiffSize == wav.DataSize + 36 &&
         wav.DataSize == wav.Bytes.size() - 44 && wav.BitsPerSample == 16 &&
         wav.BlockAlign == wav.Channels * 2 &&
         wav.BytesPerSecond == wav.SampleRate * wav.BlockAlign && wav.SampleRate >= 1;
}

}  // namespace korvane::testing
