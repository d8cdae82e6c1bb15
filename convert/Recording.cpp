// The recording of a run as both doors open and check it.
#include "Recording.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "ConversionRequest.h"
#include "SysUtils.h"
#include "uEDF.h"
#include "uEDFAnnotations.h"

namespace korvane {

// The name, strictness and read-only flag are all set before SetActive(true); should any of these
// calls raise, the unique_ptr frees the object as the exception leaves.
std::unique_ptr<TEDFFile> OpenRecording(const std::string& fileName, bool strict) {
  auto file = std::make_unique<TEDFFile>();
  file->SetFileName(fileName);
  file->SetStrict(strict);
  file->SetReadOnly(true);
  file->SetActive(true);
  return file;
}

bool RecordingFileExists(const std::string& fileName) {
  std::error_code error;
  // The error_code overload does not throw, so a name that cannot be examined counts as absent,
  // and an empty name is refused before the file system is asked.
  return !fileName.empty() && std::filesystem::is_regular_file(fileName, error);
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  // With an error_code, equivalent returns false instead of throwing when either path is missing
  // or cannot be compared.
  return std::filesystem::equivalent(a, b, error);
}

std::string HeaderTextUtf8(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out += c;
    } else {
      // A byte from 0x80 up becomes two UTF-8 bytes: 0xE9 gives 0xC0|3 = 0xC3, then 0x80|0x29 =
      // 0xA9.
      out += static_cast<char>(0xC0 | (byte >> 6));
      out += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return out;
}

std::vector<int32_t> SignalsOfRequest(const TEDFFile& file, const TConversionRequest& request) {
  std::vector<int32_t> signals;
  // In mono the second slot is 0, which the range check drops along with any signal outside
  // 1..SignalCount.
  for (const int32_t signal : {request.Channel1, request.Stereo ? request.Channel2 : 0})
    if (signal >= 1 && signal <= file.SignalCount()) signals.push_back(signal);
  return signals;
}

std::vector<int32_t> ChosenAnnotationSignals(const TEDFFile& file,
                                             const TConversionRequest& request) {
  std::vector<int32_t> found;
  for (const int32_t signal : SignalsOfRequest(file, request)) {
    // A stereo request that names one signal twice reports it once; IsAnnotationSignal is given
    // the zero-based index.
    if (std::find(found.begin(), found.end(), signal) != found.end()) continue;
    if (IsAnnotationSignal(file, signal - 1)) found.push_back(signal);
  }
  return found;
}

std::string AnnotationSignalText(int32_t signal, std::string_view label) {
  return "Signal " + IntToStr(signal) + " is an \"" + std::string(label) +
         "\" signal: it holds text and the times of the records, not samples, and sounds like "
         "noise";
}

std::string AnnotationSignalText(const TEDFFile& file, int32_t signal) {
  // The BDF label is used only for a BDF file whose trimmed label matches it; every other signal
  // is named with the EDF label.
  const bool bdfLabel = file.FileType() == TDataFileType::BDF &&
                        Trim(file.Signals(signal - 1).SignalLabel()) == kBDFAnnotationsLabel;
  return AnnotationSignalText(signal, bdfLabel ? kBDFAnnotationsLabel : kEDFAnnotationsLabel);
}

}  // namespace korvane
