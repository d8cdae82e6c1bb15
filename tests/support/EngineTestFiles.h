// Small EDF files built field by field for the data file engine tests.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "FormatSettings.h"
#include "TestSupport.h"
#include "uEDF.h"

namespace korvane::testing {

// A valid EDF file: the field texts of the header and of each signal, and the data records.
// Every text may be changed before the bytes are made; the data area is laid out from
// `Layout` (samples per record of each signal) and `Records`, whatever the texts say.
struct EdfFile {
  std::array<std::string, kEDFFieldCount> Header;
  std::vector<std::array<std::string, kEDFFieldCount>> SignalFields;
  std::vector<int> Layout;
  int Records = 0;
  std::string Trailing;  // bytes after the last record

  // Signals with the given samples per record, `records` records of `duration` seconds.
  explicit EdfFile(std::vector<int> layout = {100, 100}, int records = 3,
                   std::string duration = "1")
      : Layout(std::move(layout)), Records(records) {
    const int ns = static_cast<int>(Layout.size());
    Header = {"0",
              "X F 02.MAY.1951 Test_Patient",
              "Startdate 02.MAR.2002 ADM-55 TECH1 AMP-3",
              "02.03.02",
              "10.20.30",
              std::to_string(256 * (ns + 1)),
              "EDF+C",
              std::to_string(records),
              std::move(duration),
              std::to_string(ns)};
    for (int i = 0; i < ns; ++i)
      SignalFields.push_back({"EEG " + std::to_string(i), "AgAgCl electrode", "uV", "-100", "100",
                              "-2048", "2047", "HP:0.1Hz",
                              std::to_string(Layout[static_cast<std::size_t>(i)]), ""});
  }

  // The sample of signal s, number j, in record r: every value differs from its neighbours.
  static int16_t Sample(int r, int s, int j) {
    return static_cast<int16_t>((r * 7919 + s * 104729 + j * 31 + 17) % 65536 - 32768);
  }

  // Field texts are replaced through these (assigning a literal straight into an array
  // element makes GCC 12 warn falsely about overlapping copies at -O3).
  EdfFile& Set(int field, std::string text) {
    Header[static_cast<std::size_t>(field)] = std::move(text);
    return *this;
  }
  EdfFile& SetSignal(int signal, int field, std::string text) {
    SignalFields[static_cast<std::size_t>(signal)][static_cast<std::size_t>(field)] =
        std::move(text);
    return *this;
  }

  std::string HeaderBytes() const {
    std::string bytes;
    for (int k = 0; k < kEDFFieldCount; ++k) bytes += Pad(Header[k], kEDFHeaderFields[k].Width);
    for (int k = 0; k < kEDFFieldCount; ++k)
      for (const auto& signal : SignalFields)
        bytes += Pad(signal[k], kEDFSignalHeaderFields[k].Width);
    return bytes;
  }

  std::string Bytes() const {
    std::string bytes = HeaderBytes();
    for (int r = 0; r < Records; ++r)
      for (std::size_t s = 0; s < Layout.size(); ++s)
        for (int j = 0; j < Layout[s]; ++j) {
          const auto v = static_cast<uint16_t>(Sample(r, static_cast<int>(s), j));
          bytes += static_cast<char>(v & 0xff);
          bytes += static_cast<char>(v >> 8);
        }
    return bytes + Trailing;
  }

  std::string Write(const std::filesystem::path& path) const {
    WriteFileBytes(path, Bytes());
    return path.string();
  }

  static std::string Pad(std::string text, int width) {
    text.resize(static_cast<std::size_t>(width), ' ');
    return text;
  }
};

// Regional settings that make the tests independent of the machine's locale and clock.
inline FormatSettings EngineTestSettings() {
  FormatSettings settings = FormatSettings::Invariant();
  settings.TwoDigitYearReference = 2020;
  return settings;
}

}  // namespace korvane::testing
