// Tests of edf2wav on the real 24-bit recordings (BDF, BDF+): every signal converts to its
// samples' top 16 bits, read here from the file's bytes, and the listing shows the format
// and the 24-bit ranges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "FixtureHeaders.h"
#include "Sha256.h"
#include "TestSupport.h"
#include "TestWav.h"

namespace korvane {
namespace {

using testing::ChildOutcome;
using testing::FixturePath;
using testing::ReadFileBytes;
using testing::ReadWav;
using testing::RunEdf2Wav;
using testing::Sha256Hex;
using testing::TTempDir;
using testing::TWavContents;
using testing::WavConsistent;

// Trims trailing spaces only. For an all-space label, find_last_not_of gives npos, npos + 1 wraps
// to 0, and the whole text is erased.
std::string Trimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// Signal `signal`'s samples over the complete records, read from the file's bytes: 3 bytes
// a sample, little-endian two's complement.
std::vector<int32_t> SamplesFromTheBytes(const std::string& bytes, const nlohmann::json& facts,
                                         size_t signal) {
  const nlohmann::json& signals = facts["signals"];
  // The header is 256 bytes plus 256 bytes per signal.
  const size_t headerBytes = 256 * (signals.size() + 1);
  size_t recordSamples = 0, offset = 0;
  // recordSamples totals the samples of all signals in one record; offset counts those of the
  // signals before `signal`.
  for (size_t s = 0; s < signals.size(); ++s) {
    if (s == signal) offset = recordSamples;
    recordSamples += signals[s]["samples_per_record"].get<size_t>();
  }
  const auto n = signals[signal]["samples_per_record"].get<size_t>();
  std::vector<int32_t> samples;
  for (int r = 0; r < facts["records_in_file"].get<int>(); ++r)
    for (size_t j = 0; j < n; ++j) {
      // Example: two signals of 256 and 128 samples, signal 1, record 2, j = 5: 768 + 3 × (2 × 384
      // + 256 + 5) = 3855.
      const size_t at = headerBytes + 3 * (static_cast<size_t>(r) * recordSamples + offset + j);
      const auto byte = [&](size_t k) {
        return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + k]));
      };
      const uint32_t value = byte(0) | byte(1) << 8 | byte(2) << 16;
      // Shifting left by 8 and then arithmetically right by 8 sign-extends the 24-bit value. Bytes
      // FF FF FF give -1; 00 00 80 gives -8388608.
      samples.push_back(static_cast<int32_t>(value << 8) >> 8);
    }
  return samples;
}

TEST(BdfCliTest, EverySignalOfTheFixturesConvertsToItsTopSixteenBits) {
  TTempDir dir;
  const std::string wav = (dir / "out.wav").string();
  // Each fixture name maps to facts read from its description: signals, records and hashes.
  for (const auto& [fixture, facts] : testing::FixtureBdf().items()) {
    const std::string input = FixturePath(fixture).string();
    const std::string bytes = ReadFileBytes(FixturePath(fixture));
    // The defaults (filter on, EEG preset) convert signal 1.
    const ChildOutcome defaults = RunEdf2Wav({"-q", "-f", "-o", wav, input});
    EXPECT_EQ(defaults.Status, 0) << fixture << ": " << defaults.Err;
    EXPECT_TRUE(WavConsistent(ReadWav(wav))) << fixture;

    for (size_t s = 0; s < facts["signals"].size(); ++s) {
      SCOPED_TRACE(fixture + ", signal " + std::to_string(s + 1));
      const std::vector<int32_t> samples = SamplesFromTheBytes(bytes, facts, s);
      // The bytes are read here as the published hash says.
      std::string le;
      for (const int32_t x : samples)
        for (int k = 0; k < 4; ++k) le += static_cast<char>(static_cast<uint32_t>(x) >> (8 * k));
      ASSERT_EQ(Sha256Hex(le), facts["signals"][s]["sha256_int32le"].get<std::string>());

      // The high-pass is off, so each sample only loses its low 8 bits.
      const ChildOutcome run = RunEdf2Wav({"--no-highpass", "-p", "44100", "-q", "-f", "-c",
                                           std::to_string(s + 1), "-o", wav, input});
      ASSERT_EQ(run.Status, 0) << run.Err;
      const std::string label = Trimmed(facts["signals"][s]["label"].get<std::string>());
      // Annotation signals still convert, but the program warns that they hold text.
      if (label == "BDF Annotations" || label == "EDF Annotations")
        EXPECT_NE(run.Err.find("is an \"" + label + "\" signal: it holds text"), std::string::npos)
            << run.Err;
      else
        EXPECT_EQ(run.Err, "");
      std::vector<int16_t> expected(samples.size());
      std::transform(samples.begin(), samples.end(), expected.begin(), [](int32_t x) {
        // Divides by 256 and rounds to the nearest value, ties to even. 8388607 / 256 ≈ 32767.996
        // rounds to 32768 and is clamped to 32767; -8388608 gives -32768.
        return static_cast<int16_t>(std::clamp(std::nearbyint(x / 256.0), -32768.0, 32767.0));
      });
      const TWavContents contents = ReadWav(wav);
      EXPECT_TRUE(WavConsistent(contents));
      EXPECT_EQ(contents.Samples, expected);
    }
  }
}

TEST(BdfCliTest, ListShowsTheFormatAndTheTwentyFourBitRanges) {
  struct Case {
    const char* fixture;
    const char* format;
  } cases[] = {
      {"bdfjl_Newtest17-256.bdf", "BDF"},        // Reserved "24BIT"
      {"pyedflib_test_generator.bdf", "BDF+C"},  // Reserved "BDF+C"
      {"edfreaderR_bdfPlusD.bdf", "BDF+D"},      // Reserved "EDF+D" in a BDF file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const std::string input = FixturePath(c.fixture).string();
    const ChildOutcome text = RunEdf2Wav({"--list", input});
    ASSERT_EQ(text.Status, 0) << text.Err;
    EXPECT_NE(text.Out.find(std::string("\nFormat            ") + c.format + "\n"),
              std::string::npos)
        << text.Out;
    // A listing row showing the full 24-bit digital range.
    EXPECT_NE(text.Out.find(" -8388608 .. 8388607  yes\n"), std::string::npos) << text.Out;

    const ChildOutcome json = RunEdf2Wav({"--list", "--json", input});
    ASSERT_EQ(json.Status, 0) << json.Err;
    const nlohmann::json description = nlohmann::json::parse(json.Out);
    EXPECT_EQ(description["format"], c.format);
    EXPECT_EQ(description["valid"], true);
    // The first signal's digital range as given in the JSON listing.
    EXPECT_EQ(description["signals"][0]["digmin"], -8388608);
    EXPECT_EQ(description["signals"][0]["digmax"], 8388607);
  }
  // An EDF recording says so, and the BDF+ annotations are listed.
  const ChildOutcome edf =
      RunEdf2Wav({"--list", FixturePath("pyedflib_test_generator.edf").string()});
  EXPECT_NE(edf.Out.find("\nFormat            EDF+C\n"), std::string::npos) << edf.Out;
  const ChildOutcome annotations =
      RunEdf2Wav({"--list", FixturePath("pyedflib_test_generator.bdf").string()});
  EXPECT_NE(annotations.Out.find("\nAnnotations       "), std::string::npos);
  // The absence of "none (no" means the BDF+ file's annotations were found and listed.
  EXPECT_EQ(annotations.Out.find("none (no"), std::string::npos) << annotations.Out;
}

}  // namespace
}  // namespace korvane
