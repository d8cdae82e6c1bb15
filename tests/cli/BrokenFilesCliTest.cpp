// edf2wav on broken files: the engine's verdict or a clear error, one line, never a hang,
// never unbounded memory, and a WAV file only for a recording that converts.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "BrokenFiles.h"
#include "ChildProcess.h"
#include "TestEdf.h"
#include "TestWav.h"
#include "TestSupport.h"

namespace korvane {
namespace {

using testing::BrokenFile;
using testing::ChildLimits;
using testing::ChildOutcome;
using testing::TTempDir;

ChildLimits Limits() {
  ChildLimits limits;
  limits.TimeoutSeconds = 60;
  // Far more than a conversion of these files needs, far less than a header's numbers
  // could ask for.
  if (!testing::UnderAddressSanitizer()) limits.Memory = rlim_t{512} << 20;
  return limits;
}

TEST(BrokenFilesCliTest, EachFileConvertsOrFailsWithOneClearLine) {
  TTempDir dir;
  int number = 0;
  for (const BrokenFile& broken : testing::BrokenFiles()) {
    SCOPED_TRACE(broken.Name);
    const std::string stem = "case" + std::to_string(++number);
    const std::string input = broken.Make(dir / (stem + ".edf"));
    const std::filesystem::path wav = dir / (stem + ".wav");
    for (bool strict : {false, true}) {
      SCOPED_TRACE(strict ? "--strict" : "lenient");
      std::vector<std::string> arguments = {"-q", input};
      if (strict) arguments.insert(arguments.begin(), "--strict");
      const ChildOutcome run = testing::RunEdf2Wav(arguments, Limits());
      ASSERT_FALSE(run.TimedOut);
      const bool valid = strict ? broken.ValidStrict : broken.Valid;
      if (broken.OpenFails || !valid) {
        EXPECT_EQ(run.Status, 1) << run.Err;
        EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
        EXPECT_NE(run.Err.find(broken.OpenFails ? "Cannot open file"
                                                : "The selected file is not a valid EDF file"),
                  std::string::npos)
            << run.Err;
        EXPECT_FALSE(std::filesystem::exists(wav));
      } else {
        EXPECT_EQ(run.Status, 0) << run.Err;
        const testing::TWavContents contents = testing::ReadWav(wav);
        EXPECT_TRUE(testing::WavConsistent(contents));
        EXPECT_EQ(contents.Samples.size(), static_cast<size_t>(4 * broken.Records));
        std::filesystem::remove(wav);
      }
    }

    // The description is well-formed JSON (text fields of any bytes included).
    const ChildOutcome list = testing::RunEdf2Wav({"--list", "--json", input}, Limits());
    ASSERT_FALSE(list.TimedOut);
    if (broken.OpenFails) {
      EXPECT_EQ(list.Status, 1);
      continue;
    }
    EXPECT_EQ(list.Status, 0) << list.Err;
    const nlohmann::json description = nlohmann::json::parse(list.Out, nullptr, false);
    ASSERT_FALSE(description.is_discarded()) << list.Out;
    EXPECT_EQ(description.value("valid", !broken.Valid), broken.Valid);
  }
}

}  // namespace
}  // namespace korvane
