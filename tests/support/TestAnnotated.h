// EDF+ recordings with annotations, written by the tests: one signal of samples and one
// "EDF Annotations" signal whose records keep their own start times.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "TestEdf.h"

namespace korvane::testing {

// One annotation as the recording stores it.
struct StoredAnnotation {
  double Onset = 0;  // seconds after the recording's start
  std::optional<double> Duration;
  std::string Text;  // bytes as stored (not checked)
};

// A recording of `RecordStarts.size()` records of one signal (`SamplesPerRecord` samples,
// TTestEdfFile::Sample values unless `Sample` is set) and an annotation signal; record q starts
// RecordStarts[q] seconds after the recording's start and holds Annotations[q] (when given).
struct AnnotatedRecording {
  int32_t SamplesPerRecord = 10;
  std::string Duration = "1";  // the record duration's text
  std::vector<double> RecordStarts{0, 1, 2};
  std::vector<std::vector<StoredAnnotation>> Annotations;
  bool Discontinuous = true;  // Reserved "EDF+D", else "EDF+C"
};

// The time-stamped annotation list of one annotation ("+1.5\x15" "2\x14" "text\x14" "\0").
std::string AnnotationList(const StoredAnnotation& annotation);

// The recording as an TTestEdfFile (the annotation signal sized to its longest record's lists),
// and written to `path`, whose name is returned.
TTestEdfFile AnnotatedRecordingFile(const AnnotatedRecording& recording);
std::string WriteAnnotatedRecording(const std::filesystem::path& path,
                                    const AnnotatedRecording& recording);

}  // namespace korvane::testing
