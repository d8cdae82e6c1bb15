// edf2wav --version: the program's version information, as the build defines it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string VersionOutput() {
  std::string output;
  FILE* pipe = popen("'" EDF2WAV_PATH "' --version", "r");
  if (!pipe) return output;
  char buffer[256];
  while (const size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0);
  return output;
}

TEST(Edf2WavVersionTest, ProductAndFileVersionThenLegalNotice) {
  EXPECT_EQ(VersionOutput(),
            "edf2wav (KORVANE 1.0.0.0) 1.0.0.16\nCopyright \u00a9 2026 the KORVANE team\n");
}

}  // namespace
