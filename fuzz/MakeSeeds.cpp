// Writes the small generated seed files of the fuzzing corpora into a folder: valid files of
// a few shapes, number formats other programs write, and the broken files of the tests.
#include <cstdio>
#include <filesystem>
#include <string>

#include "BrokenFiles.h"
#include "TestEdf.h"
#include "TestSupport.h"

using namespace korvane;
using korvane::testing::TTestEdfFile;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds FOLDER\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  int count = 0;
  const auto write = [&](const std::string& bytes) {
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
  for (const testing::BrokenFile& broken : testing::BrokenFiles())
    if (broken.Kind == testing::BrokenFile::TKind::File && !broken.Bytes.empty())
      write(broken.Bytes);
  std::printf("%d seed files in %s\n", count, folder.c_str());
  return 0;
}
