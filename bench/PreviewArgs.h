// The command line of the preview benchmarks: the recording and signal they time, and the
// rest for Google Benchmark.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace korvane::bench {

// Takes --recording=FILE and --signal=N (counted from 1; stored from 0) out of argv and
// returns the other arguments, the program name first. Prints the usage of `program` and
// returns nothing when no recording is given.
inline std::vector<char*> TakePreviewArgs(int argc, char** argv, const char* program,
                                          std::string& recording, int& signal) {
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--recording=", 12) == 0)
      recording = argv[i] + 12;
    else if (std::strncmp(argv[i], "--signal=", 9) == 0)
      signal = std::atoi(argv[i] + 9) - 1;
    else
      rest.push_back(argv[i]);
  }
  if (recording.empty()) {
    std::fprintf(stderr, "usage: %s --recording=FILE.edf [--signal=N] [benchmark options]\n",
                 program);
    rest.clear();
  }
  return rest;
}

}  // namespace korvane::bench
