// Writes the small generated seed files of the fuzzing corpora into a folder: valid files of
// a few shapes, number formats other programs write, recordings full of annotations, and the
// broken files of the tests.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BrokenFiles.h"
#include "TestAnnotated.h"
#include "TestEdf.h"
#include "TestSupport.h"

using namespace korvane;
using korvane::testing::AnnotatedRecording;
using korvane::testing::StoredAnnotation;
using korvane::testing::TTestEdfFile;

namespace {

// The longest input the fuzzing runs take; a longer seed would be cut.
constexpr std::size_t kMaxInput = 4096;

// The recording as BDF+: the same annotation bytes, three to a sample, in a signal labelled
// "BDF Annotations".
TTestEdfFile AnnotatedBdf(const AnnotatedRecording& recording) {
  TTestEdfFile bdf = testing::AnnotatedRecordingFile(recording);
  const auto edfSamples = bdf.Samples;  // the annotation bytes, two to a sample
  const int annotationBytes = 2 * bdf.Layout[1];
  bdf.Layout[1] = (annotationBytes + 2) / 3;
  bdf.Set(efVersion, std::string(kBDFVersion))
      .Set(efReserved, recording.Discontinuous ? "BDF+D" : "BDF+C")
      .SetSignal(0, esfDigimin, "-8388608")
      .SetSignal(0, esfDigimax, "8388607")
      .SetSignal(1, esfSignalLabel, "BDF Annotations")
      .SetSignal(1, esfNrSamples, std::to_string(bdf.Layout[1]));
  bdf.SampleBytes = kBDFSampleBytes;
  bdf.Samples24 = [edfSamples, annotationBytes](int r, int s, int j) {
    if (s == 0) return TTestEdfFile::Sample24(r, s, j);
    int32_t value = 0;
    for (int b = 2; b >= 0; --b) {
      const int at = 3 * j + b;
      const auto pair = static_cast<uint16_t>(at < annotationBytes ? edfSamples(r, 1, at / 2) : 0);
      value = value << 8 | ((at % 2 ? pair >> 8 : pair) & 0xFF);
    }
    return value;
  };
  return bdf;
}

// Recordings whose annotations are what clip names, marker labels and the label track are
// made of: separators, control characters, dots, long texts, UTF-8 good and broken; onsets
// before the recording, in its gaps, at and after its end.
std::vector<AnnotatedRecording> AnnotatedRecordings() {
  const std::string longText(200, 'x');
  std::string longUtf8;  // 100 characters, 200 bytes
  for (int i = 0; i < 100; ++i) longUtf8 += "\xC3\xA9";
  AnnotatedRecording paths;
  paths.SamplesPerRecord = 8;
  paths.RecordStarts = {0, 1, 2.5, 4, 7.25};
  paths.Annotations = {
      {{0, 0.5, "../../etc/passwd"}, {0.25, std::nullopt, "a\\b/c:d*e?f\"g<h>i|j"}},
      {{1.5, 2, ".hidden"}, {1.75, std::nullopt, ".."}, {1.8, std::nullopt, "."}},
      {{-3, 4, "across the start"}, {-2, 1, "before the start"}, {3.2, std::nullopt, "in a gap"}},
      {{4.5, 10, "to past the end"}, {8.25, std::nullopt, "at the end"}},
      {{9, 1, "after the end"}, {8, 0, "___"}, {7.9, std::nullopt, "CON"}},
  };
  AnnotatedRecording texts;
  texts.SamplesPerRecord = 6;
  texts.RecordStarts = {0, 2, 3};
  texts.Annotations = {
      {{0.1, std::nullopt, "\x01\x1F tab\there\nline\rend\x7F"}, {0.2, 0.3, longText}},
      {{2.1, std::nullopt, longUtf8},
       {2.2, 0.5, "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xF0\x9F\x8E\xB5 Schlaf"}},
      {{3.1, std::nullopt, "\xFF\xFE\xC0\xAF broken"},
       {3.2, 0.1, "\xE2\x80\xA8\xC2\x85\xC2\xA0\xEF\xBF\xBD"},
       {3.3, std::nullopt, "Event"},
       {3.9, 2, "event"}},
  };
  AnnotatedRecording many;  // continuous, an annotation every few samples
  many.SamplesPerRecord = 4;
  many.Duration = "0.5";
  many.RecordStarts = {0, 0.5, 1, 1.5};
  many.Discontinuous = false;
  for (int q = 0; q < 4; ++q) {
    many.Annotations.emplace_back();
    for (int i = 0; i < 8; ++i)
      many.Annotations.back().push_back({0.5 * q + 0.0625 * i,
                                         i % 3 ? std::optional<double>(0.125 * i) : std::nullopt,
                                         "E" + std::to_string(8 * q + i)});
  }
  return {paths, texts, many};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds FOLDER\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  int count = 0;
  const auto write = [&](const std::string& bytes) {
    if (bytes.size() > kMaxInput) {
      std::fprintf(stderr, "fuzz_seeds: seed %d has %zu bytes, more than the fuzzing takes\n",
                   count + 1, bytes.size());
      std::exit(1);
    }
    testing::WriteFileBytes(folder / ("seed-" + std::to_string(++count)), bytes);
  };

  write(TTestEdfFile({4, 2}, 3).Bytes());
  write(TTestEdfFile({1}, 1).Bytes());
  write(TTestEdfFile({10, 10, 10}, 2, "0.5").Bytes());
  write(TTestEdfFile({3, 5, 3, 1}, 2, "1.000301").Bytes());
  write(TTestEdfFile({8}, 2).Set(efNrDataRecords, "-1").Bytes());
  write(TTestEdfFile({4, 4}, 2, "0,5").SetSignal(0, esfPhysimin, "-100,5").Bytes());
  write(TTestEdfFile({4, 4}, 2, "1").SetSignal(1, esfPhysimax, "1.000,5").Bytes());
  write(
      TTestEdfFile({4}, 2).Set(efNrDataRecords, " 2").SetSignal(0, esfDigimin, "-2048.0").Bytes());
  write(TTestEdfFile({6}, 2)
            .SetSignal(0, esfPhysimin, "100")
            .SetSignal(0, esfPhysimax, "-100")
            .Bytes());
  // 24-bit files: BDF+, plain BDF, an annotation signal, the extremes of the 24-bit range,
  // and each kind of file labelled as the other.
  write(TTestEdfFile::Bdf({4, 2}, 3).Bytes());
  write(TTestEdfFile::Bdf({3, 1}, 2, "0.5").Set(efReserved, "24BIT").Bytes());
  {
    TTestEdfFile bdf = TTestEdfFile::Bdf({6, 12}, 2);
    bdf.Set(efReserved, "BDF+D").SetSignal(1, esfSignalLabel, "BDF Annotations");
    bdf.Samples24 = [](int r, int s, int j) {
      if (s == 0) return j % 2 ? 8388607 : -8388608;
      // "+r^^|" as 3-byte samples: bytes 0x2B '0'+r 0x14 | 0x14 0x00 0x00 | zeros
      if (j == 0) return 0x14302B + (r << 8);
      if (j == 1) return 0x000014;
      return 0;
    };
    write(bdf.Bytes());
  }
  write(TTestEdfFile::Bdf({4}, 2).SetSignal(0, esfDigimin, "-65536.0").Bytes());
  {
    TTestEdfFile edfAsBdf({4, 2}, 3);  // 16-bit data under the BDF version field
    edfAsBdf.Set(efVersion, std::string(kBDFVersion));
    write(edfAsBdf.Bytes());
    TTestEdfFile bdfAsEdf =
        TTestEdfFile::Bdf({4, 2}, 3);  // 24-bit data under the EDF version field
    bdfAsEdf.Set(efVersion, "0");
    write(bdfAsEdf.Bytes());
  }
  // Recordings full of annotations, EDF+ and BDF+, each with a few choices of a run after it:
  // the fuzzing targets take their settings from an input's last bytes (markers, a label
  // track, clips of various pads and lengths).
  for (const AnnotatedRecording& recording : AnnotatedRecordings()) {
    for (TTestEdfFile file : {testing::AnnotatedRecordingFile(recording), AnnotatedBdf(recording)})
      for (const char* choices : {"\x60\x40\x00", "\x32\xC1\x10", "\x4B\x5E\x93"}) {
        file.Trailing = std::string(choices, 3);
        write(file.Bytes());
      }
  }
  for (const testing::BrokenFile& broken : testing::BrokenFiles())
    if (broken.Kind == testing::BrokenFile::TKind::File && !broken.Bytes.empty())
      write(broken.Bytes);
  std::printf("%d seed files in %s\n", count, folder.c_str());
  return 0;
}
