// Fuzzing target: the header models parse any bytes as a file-level header and signal headers.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Exceptions.h"
#include "FuzzCheck.h"
#include "uEDFHeader.h"

using namespace korvane;

namespace {

// Values a program would ask of a parsed file-level header.
void Touch(TEDFFileInfo& info) {
  if (info.IsValid()) {
    try {
      (void)info.EndDateTime();
      (void)info.GetEndDateTimeHP();
    } catch (const Exception&) {
      // an end beyond the calendar
    }
  }
  (void)info.GetStartDateTimeHP();
  // Stored texts never end in a blank (codes 0 to 32).
  for (const std::string* text :
       {&info.Version(), &info.Patient(), &info.Recording(), &info.Reserved()})
    FUZZ_CHECK(text->empty() || static_cast<unsigned char>(text->back()) > ' ');
}

void Touch(const TEDFSignalInfo& signal) {
  for (const std::string* text : {&signal.SignalLabel(), &signal.Transducertype(),
                                  &signal.Physidim(), &signal.Prefilter(), &signal.Reserved()})
    FUZZ_CHECK(text->empty() || static_cast<unsigned char>(text->back()) > ' ');
  const bool valid = signal.IsValid();
  if (valid) FUZZ_CHECK(signal.NrSamples() > 0 && signal.Digimin() < signal.Digimax());
  // Valid digital limits lie in the range of the file type's samples.
  const TDataFileType type = signal.FileType();
  if (signal.GetFieldValid(esfDigimin))
    FUZZ_CHECK(signal.Digimin() >= DigitalLowest(type) && signal.Digimin() <= DigitalHighest(type));
  if (signal.GetFieldValid(esfDigimax))
    FUZZ_CHECK(signal.Digimax() >= DigitalLowest(type) && signal.Digimax() <= DigitalHighest(type));
  if (signal.GainValid()) FUZZ_CHECK(signal.Digimin() != signal.Digimax());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const TEDFHeaderRec header = TEDFHeaderRec::FromBytes(bytes);

  int32_t nrSignals = 0;
  TDataFileType type = TDataFileType::EDF;
  for (bool strict : {false, true}) {
    TEDFFileInfo info;
    info.SetStrict(strict);
    try {
      info.SetHeaderRecord(header);
      Touch(info);
      // The number format a lenient open may detect: a decimal comma, a grouping point.
      info.SetDecimalSeparator(',');
      info.SetThousandSeparator('.');
      info.Reparse();
      Touch(info);
    } catch (const Exception&) {
      // an identification naming an impossible date
    }
    if (!strict && info.GetFieldValid(efNrSignals)) nrSignals = info.NrSignals();
    // The Version field (0xFF "BIOSEMI" or not) says how wide the samples are.
    type = info.FileType();
    FUZZ_CHECK(info.GetFieldValid(efVersion) ==
               (type == TDataFileType::BDF || info.Version() == kEDFVersion));
  }

  // The signals the header names, as far as the bytes hold their headers; without a
  // number, as many as the bytes hold.
  const auto held = static_cast<int32_t>(std::min<size_t>(size / 256, 10000)) - 1;
  if (nrSignals <= 0 || nrSignals > held) nrSignals = held;
  for (int32_t i = 0; i < nrSignals; ++i) {
    const TEDFSignalHeaderRec rec = TEDFSignalHeaderRec::FromBytes(bytes, nrSignals, i);
    for (bool strict : {false, true}) {
      TEDFSignalInfo signal;
      signal.SetFileType(type);
      signal.SetStrict(strict);
      signal.SetHeaderRecord(rec);
      Touch(signal);
      signal.SetDecimalSeparator(',');
      signal.SetThousandSeparator('.');
      signal.Reparse();
      Touch(signal);
    }
  }
  return 0;
}
