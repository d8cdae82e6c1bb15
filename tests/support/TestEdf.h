// EDF files written by the tests, field by field from the header field table, and the one
// way the tests open a recording.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "uEDF.h"

namespace korvane::testing {

// A field text cut or padded with blanks to the field's width, as a header writer leaves it.
std::string PadField(std::string text, int width);

// A valid EDF file: the field texts of the header and of each signal, and the data records.
// Every text may be changed before the bytes are made; the data area is laid out from
// `Layout` (samples per record of each signal) and `Records`, whatever the texts say.
struct TTestEdfFile {
  std::array<std::string, kEDFFieldCount> Header;
  std::vector<std::array<std::string, kEDFFieldCount>> SignalFields;
  std::vector<int> Layout;
  int Records = 0;
  std::string Trailing;  // bytes after the last record
  // Sample j of signal s in record r; Sample when empty.
  std::function<int16_t(int r, int s, int j)> Samples;
  // Bytes a sample takes in the data area: 2 (EDF) or 3 (BDF), whatever the Version says.
  int SampleBytes = kEDFSampleBytes;
  // With 3-byte samples: sample j of signal s in record r (its low 24 bits are written);
  // when empty, Samples widened when that is set, else Sample24.
  std::function<int32_t(int r, int s, int j)> Samples24;

  // Signals with the given samples per record, `records` records of `duration` seconds.
  explicit TTestEdfFile(std::vector<int> layout = {100, 100}, int records = 3,
                        std::string duration = "1");
  // The same as a BDF+ file: Version 0xFF "BIOSEMI", Reserved "BDF+C", digital limits
  // -8388608 and 8388607, 3-byte samples.
  static TTestEdfFile Bdf(std::vector<int> layout = {100, 100}, int records = 3,
                          std::string duration = "1");

  // Every value differs from its neighbours.
  static int16_t Sample(int r, int s, int j);
  int16_t SampleAt(int r, int s, int j) const {
    return Samples ? Samples(r, s, j) : Sample(r, s, j);
  }
  // Every value differs from its neighbours and the 24 bits are used through their range.
  static int32_t Sample24(int r, int s, int j);
  int32_t Sample24At(int r, int s, int j) const {
    return Samples24 ? Samples24(r, s, j) : Samples ? Samples(r, s, j) : Sample24(r, s, j);
  }
  // Sample j of signal s in record r as the data area holds it (2 or 3 bytes).
  int32_t StoredSample(int r, int s, int j) const {
    return SampleBytes == kBDFSampleBytes ? Sample24At(r, s, j) : SampleAt(r, s, j);
  }

  // Field texts are replaced through these (assigning a literal straight into an array
  // element makes GCC 12 warn falsely about overlapping copies at -O3).
  TTestEdfFile& Set(int field, std::string text);
  TTestEdfFile& SetSignal(int signal, int field, std::string text);

  std::string HeaderBytes() const;
  std::string Bytes() const;
  // Writes the bytes to `path` and returns its name.
  std::string Write(const std::filesystem::path& path) const;
};

// One signal of a conversion test recording.
struct TTestSignal {
  std::string Label = "EEG";
  int32_t SamplesPerRecord = 4;
  std::string PhysMin = "-3276.8";
  std::string PhysMax = "3276.7";
  std::string DigMin = "-32768";
  std::string DigMax = "32767";
  // Sample j of record q; q * SamplesPerRecord + j + 1 when empty.
  std::function<int16_t(int32_t q, int32_t j)> Sample;
};

// A small recording described by what the conversion tests vary.
struct TTestRecording {
  std::vector<TTestSignal> Signals{TTestSignal{}};
  int32_t Records = 3;
  std::string Duration = "1";
  std::string RecordsText;  // the header's record count; the real count when empty
};

// The recording as an TTestEdfFile, and written to `path`.
TTestEdfFile TestRecordingFile(const TTestRecording& recording);
void WriteTestRecording(const std::filesystem::path& path, const TTestRecording& recording);

// The recording at `path` opened as the window opens files: lenient unless `strict`, and
// only for reading unless `readOnly` is false.
std::unique_ptr<TEDFFile> OpenEdf(const std::filesystem::path& path, bool strict = false,
                                  bool readOnly = true);

}  // namespace korvane::testing
