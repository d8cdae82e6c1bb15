// EDF+ recordings with annotations, written by the tests.
#include "TestAnnotated.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <memory>

namespace korvane::testing {

namespace {

// A number as an annotation list writes it: shortest form, a sign in front of an onset.
std::string Number(double value) {
  char buffer[64];
  // to_chars with no format writes the shortest text that reads back as the same double: 1.5 gives
  // "1.5", 2.0 gives "2". 64 bytes holds any such text.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string Onset(double value) {
  std::string text;
  // Zero also gets '+', giving "+0"; a negative value keeps the '-' written by to_chars.
  if (value >= 0) text += '+';
  text += Number(value);
  return text;
}

}  // namespace

// 0x15 separates onset from duration, 0x14 ends the onset part and then the text, and a NUL ends
// the list: onset 3, no duration, text "a" gives "+3\x14a\x14\0".
std::string AnnotationList(const StoredAnnotation& annotation) {
  std::string bytes = Onset(annotation.Onset);
  if (annotation.Duration) {
    bytes += '\x15';
    bytes += Number(*annotation.Duration);
  }
  bytes += '\x14';
  bytes += annotation.Text;
  bytes += '\x14';
  bytes += '\0';
  return bytes;
}

TTestEdfFile AnnotatedRecordingFile(const AnnotatedRecording& recording) {
  const auto records = static_cast<int>(recording.RecordStarts.size());
  auto lists = std::make_shared<std::vector<std::string>>();
  std::size_t longest = 0;
  for (int q = 0; q < records; ++q) {
    // The time-keeping list first, then the record's annotations.
    std::string bytes = Onset(recording.RecordStarts[static_cast<std::size_t>(q)]);
    // The time-keeping list has empty text: record start 2 gives "+2\x14\x14\0".
    bytes += "\x14\x14";
    bytes += '\0';
    // Records past the end of Annotations hold only their time-keeping list.
    if (static_cast<std::size_t>(q) < recording.Annotations.size())
      for (const StoredAnnotation& a : recording.Annotations[static_cast<std::size_t>(q)])
        bytes += AnnotationList(a);
    longest = std::max(longest, bytes.size());
    lists->push_back(std::move(bytes));
  }
  // Two bytes per 16-bit sample plus two spare samples: a longest list of 9 bytes gives 9/2+2 = 6
  // samples, 12 bytes, so at least 3 zero bytes follow.
  const int annotationSamples = static_cast<int>(longest / 2 + 2);
  TTestEdfFile edf({recording.SamplesPerRecord, annotationSamples}, records, recording.Duration);
  edf.Set(efReserved, recording.Discontinuous ? "EDF+D" : "EDF+C");
  edf.SetSignal(0, esfSignalLabel, "EEG");
  edf.SetSignal(1, esfSignalLabel, "EDF Annotations");
  // The lists are held by a shared_ptr so the lambda stored in the returned file keeps them alive
  // after this function returns and in any copy of the file.
  edf.Samples = [lists](int r, int s, int j) -> int16_t {
    if (s == 0) return TTestEdfFile::Sample(r, s, j);
    const std::string& text = (*lists)[static_cast<std::size_t>(r)];
    const auto byte = [&text](std::size_t at) {
      return at < text.size() ? static_cast<uint8_t>(text[at]) : uint8_t{0};
    };
    const std::size_t at = 2 * static_cast<std::size_t>(j);
    // Little-endian: the byte at 2j is the low byte. Past a list's end, byte gives 0, so shorter
    // records are filled with NULs.
    return static_cast<int16_t>(byte(at) | (byte(at + 1) << 8));
  };
  return edf;
}

std::string WriteAnnotatedRecording(const std::filesystem::path& path,
                                    const AnnotatedRecording& recording) {
  return AnnotatedRecordingFile(recording).Write(path);
}

}  // namespace korvane::testing
