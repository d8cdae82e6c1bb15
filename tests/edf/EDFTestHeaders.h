// Raw header records built from field texts, shared by the header model tests.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "TestEdf.h"
#include "TestSettings.h"
#include "uEDF.h"

namespace korvane::testing {

using FieldChanges = std::vector<std::pair<int, std::string>>;

// The file the header records below are read from: two signals, 10 records of 30 s.
inline TTestEdfFile HeaderModelFile(const FieldChanges& changes = {},
                                    const FieldChanges& signalChanges = {}) {
  TTestEdfFile file({100, 100}, 10, "30");
  file.Set(efPatient, "X F 02.MAY.1951 Patient_A").Set(efReserved, "");
  file.SetSignal(0, esfSignalLabel, "EEG Fpz-Cz");
  for (const auto& [field, text] : changes) file.Set(field, text);
  for (const auto& [field, text] : signalChanges) file.SetSignal(0, field, text);
  return file;
}

// A valid file-level header with the given fields replaced (each padded to its width).
inline TEDFHeaderRec MakeHeaderRec(const FieldChanges& changes = {}) {
  return TEDFHeaderRec::FromBytes(HeaderModelFile(changes).HeaderBytes());
}

// A valid signal header: -100..100 uV over -2048..2047, 100 samples per record.
inline TEDFSignalHeaderRec MakeSignalRec(const FieldChanges& changes = {}) {
  return TEDFSignalHeaderRec::FromBytes(HeaderModelFile({}, changes).HeaderBytes(), 2, 0);
}

}  // namespace korvane::testing
