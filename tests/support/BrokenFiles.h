// Small broken EDF files, each with the verdict the data file engine gives it: the cases that
// the robustness tests run through the engine and edf2wav, and seeds for fuzzing.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "TestEdf.h"
#include "TestSupport.h"
#include "uEDF.h"

namespace korvane::testing {

struct BrokenFile {
  enum class TKind { File, Folder, Pipe };

  std::string Name;  // what is wrong with it
  std::string Bytes;
  TKind Kind = TKind::File;
  // The verdict: the open itself fails (the name is not a file to read), or the engine
  // opens it and says whether it is valid, leniently and strictly.
  bool OpenFails = false;
  bool Valid = false;
  bool ValidStrict = false;
  std::string Status = "-";  // FileStatus after the lenient IsValid
  int32_t Records = 0;       // NrDataRecords after the lenient open

  // Makes the file (or folder, or FIFO) under path; returns path as text.
  std::string Make(const std::filesystem::path& path) const {
    switch (Kind) {
      case TKind::Folder: std::filesystem::create_directory(path); break;
      case TKind::Pipe: ::mkfifo(path.c_str(), 0644); break;
      case TKind::File: WriteFileBytes(path, Bytes); break;
    }
    return path.string();
  }
};

// Text with bytes above 127, control characters, an escape sequence and a NUL inside.
inline std::string UnprintableText(const std::string& start) {
  return start + "\xC3\xA9\xFF\x01\x1B[31m\x7F" + std::string(1, '\0') + "x\t\xB0";
}

// Every case, built from one small valid file of two signals (4 and 2 samples per record,
// three records of one second).
inline std::vector<BrokenFile> BrokenFiles() {
  const auto base = [] { return TTestEdfFile({4, 2}, 3, "1"); };
  const std::string valid = base().Bytes();
  const std::string header = base().HeaderBytes();
  const std::string invalid = "esHeaderInvalid";
  const std::string signalInvalid = "esSignalHeaderInvalid";
  using K = BrokenFile::TKind;
  std::vector<BrokenFile> cases = {
      {"zero-length", "", K::File, false, false, false, invalid, 0},
      {"cut inside the file-level header", valid.substr(0, 100), K::File, false, false, false,
       invalid, 0},
      {"one byte short of the file-level header", valid.substr(0, 255), K::File, false, false,
       false, invalid, 0},
      {"cut inside the signal headers", valid.substr(0, 256 + 300), K::File, false, false, false,
       signalInvalid, 0},
      {"header only, no records", header, K::File, false, true, false, "esFileSizeMismatch", 0},
      {"NrSignals 0", base().Set(efNrSignals, "0").Set(efHeaderBytes, "256").Bytes(), K::File,
       false, false, false, signalInvalid, 0},
      {"NrSignals -1", base().Set(efNrSignals, "-1").Set(efHeaderBytes, "0").Bytes(), K::File,
       false, false, false, invalid, 0},
      // The field is four characters wide: 99999 is cut to 9999 signals that are not there.
      {"NrSignals 99999", base().Set(efNrSignals, "99999").Set(efHeaderBytes, "2560000").Bytes(),
       K::File, false, false, false, signalInvalid, 0},
      {"NrSamples 0", base().SetSignal(0, esfNrSamples, "0").Bytes(), K::File, false, false, false,
       signalInvalid, 0},
      {"NrSamples 2147483647", base().SetSignal(0, esfNrSamples, "2147483647").Bytes(), K::File,
       false, false, false, "esRecordTooLarge", 0},
      {"NrSamples 2147483647 twice, a sum beyond 32 bits",
       base()
           .SetSignal(0, esfNrSamples, "2147483647")
           .SetSignal(1, esfNrSamples, "2147483647")
           .Bytes(),
       K::File, false, false, false, "esRecordTooLarge", 0},
      {"HeaderBytes that disagrees with NrSignals", base().Set(efHeaderBytes, "1024").Bytes(),
       K::File, false, false, false, invalid, 0},
      {"record count above the records held", base().Set(efNrDataRecords, "5").Bytes(), K::File,
       false, true, false, "esFileSizeMismatch", 3},
      {"record count below the records held", base().Set(efNrDataRecords, "1").Bytes(), K::File,
       false, true, false, "esFileSizeMismatch", 3},
      {"record count of 99999999", base().Set(efNrDataRecords, "99999999").Bytes(), K::File, false,
       true, false, "esFileSizeMismatch", 3},
      {"record count -1", base().Set(efNrDataRecords, "-1").Bytes(), K::File, false, true, true,
       "esNoRecordCount", 3},
      {"a trailing partial record", valid + std::string("\x01\x02\x03\x04\x05", 5), K::File, false,
       true, false, "esFileSizeMismatch", 3},
      {"a control character in a number field", base().Set(efNrDataRecords, "3\x7F").Bytes(),
       K::File, false, false, false, invalid, 0},
      {"a folder", "", K::Folder, true},
      {"a FIFO", "", K::Pipe, true},
  };
  // Lenient reading takes any byte in a text field; the strict rule takes printable ASCII.
  TTestEdfFile texts = base();
  for (int field : {efPatient, efRecording, efReserved})
    texts.Set(field, UnprintableText(field == efPatient ? "X F 02.MAY.1951 " : "Startdate "));
  for (int signal : {0, 1})
    for (int field : {esfSignalLabel, esfTransducertype, esfPhysidim, esfPrefilter, esfReserved})
      texts.SetSignal(signal, field, UnprintableText(""));
  cases.push_back({"non-ASCII and control characters in every text field", texts.Bytes(), K::File,
                   false, true, false, "-", 3});
  return cases;
}

}  // namespace korvane::testing
