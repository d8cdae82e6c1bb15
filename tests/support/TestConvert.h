// A whole conversion run as the GoogleTest programs make one: open the recording, run, read
// the WAV file back. Header only: only the programs that link the conversion use it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "Conversion.h"
#include "TestEdf.h"
#include "TestWav.h"
#include "uEDFFile.h"

namespace korvane::testing {

// Converts the recording at `recording`, which must open as valid, as `request` asks; the run
// must end with `expected`. Returns the WAV file the run wrote (named as the request names
// it), read back.
inline TWavContents Convert(const std::filesystem::path& recording,
                            const TConversionRequest& request, IConversionObserver& observer,
                            TConversionThreads threads = TConversionThreads::Sequential,
                            TConversionResult expected = TConversionResult::Complete) {
  const auto file = OpenEdf(recording);
  EXPECT_TRUE(file->IsValid()) << recording;
  EXPECT_EQ(RunConversion(*file, request, observer, threads), expected);
  return ReadWav(RunWavFileName(request));
}

// The same, telling nothing to anyone.
inline TWavContents Convert(const std::filesystem::path& recording,
                            const TConversionRequest& request,
                            TConversionThreads threads = TConversionThreads::Sequential) {
  IConversionObserver quiet;
  return Convert(recording, request, quiet, threads);
}

}  // namespace korvane::testing
