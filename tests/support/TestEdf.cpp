// EDF files written by the tests, and the one way the tests open a recording.
#include "TestEdf.h"

#include <utility>

#include "TestSupport.h"

namespace korvane::testing {

// Resizing both cuts a longer text to the width and pads a shorter one with blanks, so every field
// comes out exactly `width` bytes; for example "EDF+C" at width 44 gains 39 blanks.
std::string PadField(std::string text, int width) {
  text.resize(static_cast<std::size_t>(width), ' ');
  return text;
}

// Header holds one text per main header field in the order of kEDFHeaderFields, because
// HeaderBytes pads Header[k] to the width of field k. Each signal gets one row of texts in the
// order of kEDFSignalHeaderFields.
TTestEdfFile::TTestEdfFile(std::vector<int> layout, int records, std::string duration)
    : Layout(std::move(layout)), Records(records) {
  // The signal count comes from the layout, so the header byte count, the signal count field and
  // the number of signal rows all agree with the data that Bytes writes.
  const int ns = static_cast<int>(Layout.size());
  // The header byte count is computed from ns, so it follows any layout. The record count text
  // matches the records Bytes writes until a test replaces it through Set.
  Header = {"0",
            "X F 02.MAY.1951 Test_Patient",
            "Startdate 02.MAR.2002 ADM-55 TECH1 AMP-3",
            "02.03.02",
            "10.20.30",
            std::to_string(EDFHeaderBytes(ns)),
            "EDF+C",
            std::to_string(records),
            std::move(duration),
            std::to_string(ns)};
  // Labels are numbered so that each signal's label differs. The samples-per-record text is taken
  // from Layout, the same numbers Bytes uses for the data area.
  for (int i = 0; i < ns; ++i)
    SignalFields.push_back({"EEG " + std::to_string(i), "AgAgCl electrode", "uV", "-100", "100",
                            "-2048", "2047", "HP:0.1Hz",
                            std::to_string(Layout[static_cast<std::size_t>(i)]), ""});
}

// Builds the EDF file first and then replaces only the texts that differ for BDF. Set and
// SetSignal return the file, so their calls can be chained.
TTestEdfFile TTestEdfFile::Bdf(std::vector<int> layout, int records, std::string duration) {
  TTestEdfFile file(std::move(layout), records, std::move(duration));
  file.Set(efVersion, std::string(kBDFVersion)).Set(efReserved, "BDF+C");
  for (std::size_t s = 0; s < file.SignalFields.size(); ++s)
    file.SetSignal(static_cast<int>(s), esfDigimin, "-8388608")
        .SetSignal(static_cast<int>(s), esfDigimax, "8388607");
  // Bytes decides between 2-byte and 3-byte samples on this field alone; changing the version text
  // without it would still write 16-bit data.
  file.SampleBytes = kBDFSampleBytes;
  return file;
}

// Depends only on r, s and j, so a test can recompute any stored value. For r = s = 0 and j = 0 it
// gives 17 - 32768 = -32751, and j = 1 gives -32720. The modulo keeps non-negative sums within
// -32768..32767.
int16_t TTestEdfFile::Sample(int r, int s, int j) {
  return static_cast<int16_t>((r * 7919 + s * 104729 + j * 31 + 17) % 65536 - 32768);
}

// Uses 64-bit products so large record or signal numbers do not overflow int. The result lies in
// -8388608..8388607; for r = s = j = 0 it is 17 - 8388608 = -8388591.
int32_t TTestEdfFile::Sample24(int r, int s, int j) {
  return static_cast<int32_t>(
      (int64_t{r} * 2750159 + int64_t{s} * 1299709 + int64_t{j} * 7919 + 17) % 16777216 - 8388608);
}

// `field` indexes Header and must be below kEDFFieldCount, as the ef constants are. Returning the
// file lets calls chain.
TTestEdfFile& TTestEdfFile::Set(int field, std::string text) {
  Header[static_cast<std::size_t>(field)] = std::move(text);
  return *this;
}

// `signal` must be below the number of signals given by the layout.
TTestEdfFile& TTestEdfFile::SetSignal(int signal, int field, std::string text) {
  SignalFields[static_cast<std::size_t>(signal)][static_cast<std::size_t>(field)] = std::move(text);
  return *this;
}

// The main fields come first. The signal fields follow grouped by field rather than by signal:
// every signal's label, then every transducer text, and so on.
std::string TTestEdfFile::HeaderBytes() const {
  std::string bytes;
  for (int k = 0; k < kEDFFieldCount; ++k)
    bytes += PadField(Header[static_cast<std::size_t>(k)], kEDFHeaderFields[k].Width);
  for (int k = 0; k < kEDFFieldCount; ++k)
    for (const auto& signal : SignalFields)
      bytes += PadField(signal[static_cast<std::size_t>(k)], kEDFSignalHeaderFields[k].Width);
  return bytes;
}

// The data area follows Layout and Records only, record by record and signal by signal, each
// sample low byte first. Changing a header text therefore never changes the data.
std::string TTestEdfFile::Bytes() const {
  std::string bytes = HeaderBytes();
  for (int r = 0; r < Records; ++r)
    for (std::size_t s = 0; s < Layout.size(); ++s)
      for (int j = 0; j < Layout[s]; ++j) {
        // With 3-byte samples the low 24 bits of the two's complement value are written; for
        // example, -1 becomes 0xFFFFFFFF and writes ff ff ff.
        if (SampleBytes == kBDFSampleBytes) {
          const auto v = static_cast<uint32_t>(Sample24At(r, static_cast<int>(s), j));
          bytes += static_cast<char>(v & 0xff);
          bytes += static_cast<char>((v >> 8) & 0xff);
          bytes += static_cast<char>((v >> 16) & 0xff);
        } else {
          // Converting to uint16_t first lets the shifts see the two's complement bits; for
          // example, -2 becomes 0xFFFE and writes fe ff.
          const auto v = static_cast<uint16_t>(SampleAt(r, static_cast<int>(s), j));
          bytes += static_cast<char>(v & 0xff);
          bytes += static_cast<char>(v >> 8);
        }
      }
  // Trailing lets a test put bytes after the last whole record.
  return bytes + Trailing;
}

// Returning the path as text suits calls that take a file name.
std::string TTestEdfFile::Write(const std::filesystem::path& path) const {
  WriteFileBytes(path, Bytes());
  return path.string();
}

// The layout is taken from each signal's samples per record. The patient and start time texts are
// then replaced, and Reserved is cleared, so the header no longer says "EDF+C".
TTestEdfFile TestRecordingFile(const TTestRecording& recording) {
  std::vector<int> layout;
  for (const TTestSignal& signal : recording.Signals) layout.push_back(signal.SamplesPerRecord);
  TTestEdfFile file(layout, recording.Records, recording.Duration);
  file.Set(efPatient, "X M 02.MAY.1951 Test_Patient")
      .Set(efStartTime, "10.11.12")
      .Set(efReserved, "");
  // RecordsText lets the header claim a record count that differs from the records actually
  // written.
  if (!recording.RecordsText.empty()) file.Set(efNrDataRecords, recording.RecordsText);
  for (std::size_t i = 0; i < recording.Signals.size(); ++i) {
    const TTestSignal& signal = recording.Signals[i];
    const int s = static_cast<int>(i);
    // Transducer and prefilter texts are cleared. Label and limits come from the test signal, with
    // units left as the constructor set them.
    file.SetSignal(s, esfSignalLabel, signal.Label)
        .SetSignal(s, esfTransducertype, "")
        .SetSignal(s, esfPhysimin, signal.PhysMin)
        .SetSignal(s, esfPhysimax, signal.PhysMax)
        .SetSignal(s, esfDigimin, signal.DigMin)
        .SetSignal(s, esfDigimax, signal.DigMax)
        .SetSignal(s, esfPrefilter, "");
  }
  // The signals are copied into the lambda, so the file's generator stays valid after `recording`
  // is gone.
  const std::vector<TTestSignal> signals = recording.Signals;
  file.Samples = [signals](int r, int s, int j) {
    const TTestSignal& signal = signals[static_cast<std::size_t>(s)];
    // Without a signal generator, the samples count up from 1 through the recording. For example,
    // with 4 samples per record, record 2 sample 1 is 2 * 4 + 1 + 1 = 10.
    return signal.Sample ? signal.Sample(r, j)
                         : static_cast<int16_t>(r * signal.SamplesPerRecord + j + 1);
  };
  return file;
}

void WriteTestRecording(const std::filesystem::path& path, const TTestRecording& recording) {
  TestRecordingFile(recording).Write(path);
}

// The name, strictness and mode are set before SetActive(true). The caller owns the returned file.
std::unique_ptr<TEDFFile> OpenEdf(const std::filesystem::path& path, bool strict, bool readOnly) {
  auto file = std::make_unique<TEDFFile>();
  file->SetFileName(path.string());
  file->SetStrict(strict);
  file->SetReadOnly(readOnly);
  file->SetActive(true);
  return file;
}

}  // namespace korvane::testing
