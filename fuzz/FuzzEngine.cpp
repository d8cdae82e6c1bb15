// Fuzzing target: the data file engine on a file made of the input, lenient and strict.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Exceptions.h"
#include "FuzzCheck.h"
#include "uDataFile.h"
#include "uEDFFile.h"

using namespace korvane;
using korvane::fuzzing::UseBytes;

namespace {

// Reads every record under the current selection and compares each loaded sample with the
// bytes of the file where the record layout puts it.
void ReadEveryRecord(TEDFFile& file, const std::string& bytes) {
  const int32_t records = file.FileInfo()->NrDataRecords();
  const bool anyLoaded = !file.Chunks().empty();
  const int64_t headerBytes = file.FileInfo()->HeaderBytes();
  const int64_t recordBytes = int64_t{2} * file.RecordSize();
  for (int32_t q = 0; q < records; ++q) {
    file.ReadRecord(q);
    FUZZ_CHECK(file.CurrentRecord() == q);
    if (!anyLoaded) continue;  // nothing selected: a read only moves CurrentRecord
    const std::shared_ptr<TDynSmallIntArray> data = file.Data();
    for (int i = 0; i < file.SignalCount(); ++i) {
      const TEDFSignalInfo& signal = file.Signals(i);
      if (signal.BufferOffset() < 0) continue;
      const int64_t n = signal.NrSamples();
      FUZZ_CHECK(signal.BufferOffset() + n <= static_cast<int64_t>(data->size()));
      const int64_t at = headerBytes + q * recordBytes + int64_t{2} * signal.RecordOffset();
      FUZZ_CHECK(at + 2 * n <= static_cast<int64_t>(bytes.size()));
      FUZZ_CHECK(std::memcmp(data->data() + signal.BufferOffset(), bytes.data() + at,
                             static_cast<size_t>(2 * n)) == 0);
    }
  }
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
  const int64_t recordBytes = int64_t{2} * file.RecordSize();
  FUZZ_CHECK(recordBytes > 0);
  FUZZ_CHECK(info.NrDataRecords() == (dataBytes > 0 ? dataBytes / recordBytes : 0));

  const int n = file.SignalCount();
  ReadEveryRecord(file, bytes);  // every signal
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
