// Fuzzing target: a whole conversion of a file made of the input into a WAV file, whose
// header must then match the data in it.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Conversion.h"
#include "Exceptions.h"
#include "FormatSettings.h"
#include "FuzzCheck.h"
#include "TestWav.h"
#include "uEDFFile.h"

using namespace korvane;
using korvane::fuzzing::UseBytes;

namespace {

// A folder of this process for the WAV file, removed at exit.
const std::filesystem::path& WorkFolder() {
  static const std::filesystem::path folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "korvane-fuzz-XXXXXX").string();
    FUZZ_CHECK(::mkdtemp(pattern.data()) != nullptr);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(WorkFolder(), ignored);
    });
    return std::filesystem::path(pattern);
  }();
  return folder;
}

class PlanObserver : public IConversionObserver {
public:
  void Started(const TConversionPlan& plan) override {
    Plan = plan;
    HasStarted = true;
  }
  TConversionPlan Plan;
  bool HasStarted = false;
};

}  // namespace

// The last two bytes choose the run: the subsample factor, mono or stereo and the two
// signals; the bytes before them are the recording.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t choice1 = data[size - 2];
  const uint8_t choice2 = data[size - 1];
  const std::string bytes(reinterpret_cast<const char*>(data), size - 2);
  if (korvane::fuzzing::NamesSignalsItHasNoRoomFor(bytes)) return 0;
  static const ScopedFormatSettings invariant(FormatSettings::Invariant());

  TEDFFile file;
  UseBytes(file, bytes, false);
  try {
    file.SetActive(true);
  } catch (const EConvertError&) {
    return 0;  // an identification naming an impossible date
  }
  if (!file.IsValid()) return 0;

  const int32_t n = file.SignalCount();
  TConversionRequest settings;
  settings.WavFileName = (WorkFolder() / "out.edf").string();
  settings.ReplayRate = 44100;
  settings.SubSample = 1 + (choice1 & 0x0F);
  settings.Stereo = (choice1 & 0x10) != 0;
  settings.Channel1 = 1 + (choice2 & 0x0F) % n;
  settings.Channel2 = 1 + (choice2 >> 4) % n;
  settings.FilterOn = true;
  settings.Cutoff = (choice1 & 0x20) ? 0.01 : 0;

  const std::string wavName = ConversionWavFileName(settings.WavFileName);
  PlanObserver observer;
  bool failed = false;
  TConversionResult result = TConversionResult::NotValid;
  try {
    result = RunConversion(file, settings, observer);
  } catch (const Exception&) {
    failed = true;  // settings that do not convert, or a file too long for a WAV file
  }

  if (!observer.HasStarted) {
    FUZZ_CHECK(failed && !std::filesystem::exists(wavName));
    return 0;
  }
  // A run that began leaves a WAV file whose header counts exactly the samples in it.
  const testing::TWavContents wav = testing::ReadWav(wavName);
  FUZZ_CHECK(testing::WavConsistent(wav));
  const uint32_t channels = observer.Plan.Stereo ? 2 : 1;
  FUZZ_CHECK(wav.Channels == channels && wav.DataSize % (2 * channels) == 0);
  if (!failed && result == TConversionResult::Complete)
    FUZZ_CHECK(wav.DataSize == 2 * channels * static_cast<uint32_t>(observer.Plan.Frames));
  std::filesystem::remove(wavName);
  return 0;
}
