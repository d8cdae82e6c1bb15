// What the fuzzing targets share: a check that stops the run, and an engine on bytes in memory.
#pragma once

#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "MemoryStream.h"
#include "uEDFFile.h"

namespace korvane::fuzzing {

// A broken promise of the code under test: the fuzzer records the input as a crash.
#define FUZZ_CHECK(condition)                                                            \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (false)

// Per-input work stays small: a header that names far more signals than the input holds
// headers for only makes that many unparsed signal models (a case the tests hold), and
// thousands of them slow every execution down.
inline bool NamesSignalsItHasNoRoomFor(const std::string& bytes) {
  if (bytes.size() < 256) return false;
  int32_t count = 0;
  for (size_t i = 252; i < 256; ++i)
    if (bytes[i] >= '0' && bytes[i] <= '9') count = count * 10 + (bytes[i] - '0');
  return count > static_cast<int32_t>(bytes.size() / 256) + 16;
}

// Makes `file` read `bytes` as its file, opened read-only under the given rule.
inline void UseBytes(TEDFFile& file, const std::string& bytes, bool strict) {
  file.SetFileName("fuzz.edf");
  file.SetReadOnly(true);
  file.SetStrict(strict);
  file.SetStreamOpener([&bytes](const std::string& name, TFileMode) {
    return std::make_unique<TMemoryStream>(bytes, name);
  });
}

}  // namespace korvane::fuzzing
