// Fuzzing target: the data file engine on a file made of the input, lenient and strict.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "Exceptions.h"
#include "FuzzCheck.h"
#include "uDataFile.h"
#include "uEDFFile.h"

using namespace korvane;
using korvane::fuzzing::UseBytes;

namespace {

// The sample of `sampleBytes` bytes (2 or 3, little-endian two's complement) at bytes[at].
int32_t SampleAt(const std::string& bytes, int64_t at, int sampleBytes) {
  const auto byte = [&](int64_t k) {
    return uint32_t{static_cast<uint8_t>(bytes[static_cast<size_t>(at + k)])};
  };
  if (sampleBytes == 2) return static_cast<int16_t>(static_cast<uint16_t>(byte(0) | byte(1) << 8));
  const uint32_t raw = byte(0) | byte(1) << 8 | byte(2) << 16;
  return raw >= 0x800000u ? static_cast<int32_t>(raw) - 0x1000000 : static_cast<int32_t>(raw);
}

// Reads every record under the current selection and compares each loaded sample with the
// bytes of the file where the record layout puts it: the 16-bit buffer of an EDF file, the
// 32-bit one of a BDF file.
void ReadEveryRecord(TEDFFile& file, const std::string& bytes) {
  const int32_t records = file.FileInfo()->NrDataRecords();
  const bool anyLoaded = !file.Chunks().empty();
  const int64_t headerBytes = file.FileInfo()->HeaderBytes();
  const int sampleBytes = file.SampleBytes();
  const bool bdf = file.FileType() == TDataFileType::BDF;
  FUZZ_CHECK(sampleBytes == (bdf ? 3 : 2));
  const int64_t recordBytes = int64_t{sampleBytes} * file.RecordSize();
  for (int32_t q = 0; q < records; ++q) {
    file.ReadRecord(q);
    FUZZ_CHECK(file.CurrentRecord() == q);
    if (!anyLoaded) continue;  // nothing selected: a read only moves CurrentRecord
    const std::shared_ptr<TDynSmallIntArray> data = bdf ? nullptr : file.Data();
    const std::shared_ptr<TDynIntegerArray> data24 = bdf ? file.Data24() : nullptr;
    const int64_t size =
        bdf ? static_cast<int64_t>(data24->size()) : static_cast<int64_t>(data->size());
    for (int i = 0; i < file.SignalCount(); ++i) {
      const TEDFSignalInfo& signal = file.Signals(i);
      if (signal.BufferOffset() < 0) continue;
      const int64_t n = signal.NrSamples();
      FUZZ_CHECK(signal.BufferOffset() + n <= size);
      const int64_t at =
          headerBytes + q * recordBytes + int64_t{sampleBytes} * signal.RecordOffset();
      FUZZ_CHECK(at + sampleBytes * n <= static_cast<int64_t>(bytes.size()));
      if (!bdf) {
        FUZZ_CHECK(std::memcmp(data->data() + signal.BufferOffset(), bytes.data() + at,
                               static_cast<size_t>(2 * n)) == 0);
        continue;
      }
      for (int64_t j = 0; j < n; ++j)
        FUZZ_CHECK((*data24)[static_cast<size_t>(signal.BufferOffset() + j)] ==
                   SampleAt(bytes, at + 3 * j, 3));
    }
  }
}

// Whole records read at once into 32-bit samples (both kinds of file) equal the file's bytes.
void ReadWholeRecordsWidened(TEDFFile& file, const std::string& bytes) {
  const int32_t records = file.FileInfo()->NrDataRecords();
  const int32_t count = records < 3 ? records : 3;
  const auto perRecord = static_cast<size_t>(file.RecordSize());
  std::vector<int32_t> samples(static_cast<size_t>(count) * perRecord);
  file.ReadWholeRecords(0, count, std::span<int32_t>(samples));
  const int64_t headerBytes = file.FileInfo()->HeaderBytes();
  for (size_t k = 0; k < samples.size(); ++k)
    FUZZ_CHECK(samples[k] == SampleAt(bytes,
                                      headerBytes + static_cast<int64_t>(k) * file.SampleBytes(),
                                      file.SampleBytes()));
}

void Exercise(TEDFFile& file, const std::string& bytes) {
  const bool valid = file.IsValid();
  const TEDFFileInfo& info = *file.FileInfo();
  if (!file.Valid()) {
    FUZZ_CHECK(!valid && file.RecordSize() == 0 && info.NrDataRecords() == 0);
    FUZZ_CHECK(file.Chunks().empty());
    return;
  }
  // The record count is the complete records the file holds.
  const int64_t dataBytes = static_cast<int64_t>(bytes.size()) - info.HeaderBytes();
  const int64_t recordBytes = int64_t{file.SampleBytes()} * file.RecordSize();
  FUZZ_CHECK(recordBytes > 0);
  FUZZ_CHECK(info.NrDataRecords() == (dataBytes > 0 ? dataBytes / recordBytes : 0));

  const int n = file.SignalCount();
  ReadEveryRecord(file, bytes);  // every signal
  ReadWholeRecordsWidened(file, bytes);
  // The buffer of the other width is refused.
  try {
    if (file.FileType() == TDataFileType::BDF)
      (void)file.Data();
    else
      (void)file.Data24();
    FUZZ_CHECK(false);
  } catch (const EDataFileSampleSize&) {
  }
  const auto selectOnly = [&](std::vector<int> chosen) {
    for (int i = 0; i < n; ++i) file.Signals(i).SetSelected(false);
    for (int i : chosen) file.Signals(i).SetSelected(true);
    ReadEveryRecord(file, bytes);
  };
  selectOnly({n - 1});
  if (n > 2) selectOnly({n / 2, 0});
  selectOnly({});
  try {
    file.ReadRecord(info.NrDataRecords());
    FUZZ_CHECK(false);  // one past the last record
  } catch (const EDataFileReadData&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  if (korvane::fuzzing::NamesSignalsItHasNoRoomFor(bytes)) return 0;
  // Opened as the window opens files, or (inputs of odd length) strictly; then checked
  // again under the other rule.
  const bool strict = size % 2 == 1;
  TEDFFile file;
  UseBytes(file, bytes, strict);
  try {
    file.SetActive(true);
    Exercise(file, bytes);
    // (The size rules measure the loaded record: with nothing selected they would raise.)
    for (int i = 0; i < file.SignalCount(); ++i) file.Signals(i).SetSelected(true);
    file.SetStrict(!strict);
    (void)file.IsValid();
    if (file.Valid()) ReadEveryRecord(file, bytes);
  } catch (const EConvertError&) {
    // an identification naming an impossible date
  }
  return 0;
}
