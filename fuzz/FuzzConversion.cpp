// Fuzzing target: a whole conversion of a file made of the input into a WAV file, at the
// level and with the markers and label track the input asks for. The WAV header must then
// count exactly the data in the file, the markers lie inside the sound and the label track
// parse.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "Conversion.h"
#include "EventMarks.h"
#include "Exceptions.h"
#include "FormatSettings.h"
#include "FuzzCheck.h"
#include "FuzzOutput.h"
#include "TestWav.h"
#include "uEDFFile.h"

using namespace korvane;
using namespace korvane::fuzzing;

namespace {

// Also keeps the plan and the clipped frames the run tells.
class RunObserver : public TCancelAtObserver {
public:
  using TCancelAtObserver::TCancelAtObserver;

  void Started(const TConversionPlan& plan) override {
    Plan = plan;
    HasStarted = true;
  }
  void Clipped(std::span<const int64_t> perChannel) override {
    ClippedFrames.assign(perChannel.begin(), perChannel.end());
  }

  TConversionPlan Plan;
  bool HasStarted = false;
  std::vector<int64_t> ClippedFrames;
};

// The levels the input picks: each limit, values inside and values just beyond the limits
// (which the run must refuse).
constexpr TLevelMode kLevelModes[4] = {TLevelMode::AsRecorded, TLevelMode::Gain,
                                       TLevelMode::Normalise, TLevelMode::Gain};
constexpr double kGainsDb[8] = {kMinGainDb, -12.5, 0, 6.02, 20, kMaxGainDb, 60.5, -40.5};
constexpr double kPeaksDbfs[8] = {kMinPeakDbfs,
                                  -12,
                                  kDefaultPeakDbfs,
                                  -0.1,
                                  kMaxPeakDbfs,
                                  0.5,
                                  -30.5,
                                  std::numeric_limits<double>::quiet_NaN()};
// After how many records a run is cancelled: never, or after the first, second or fifth.
constexpr int kCancelAt[4] = {0, 1, 2, 5};

}  // namespace

// The last two bytes choose the run: the subsample factor (bits 0-3 of the second last), mono
// or stereo (bit 4), the cutoff (bit 5), and the two signals (the last byte). With bit 6 of
// the second last set, the third last byte chooses more: the level (bits 0-1: as recorded, a
// gain, normalised), the gain or peak (bits 2-4), markers (bit 5) and a label track (bit 6);
// its bit 7 and bit 7 of the second last cancel the run after some records. The bytes before
// the choices are the recording. (Inputs whose second last byte has bit 6 clear keep the run
// they chose before the level and the markers came in.)
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t choice1 = data[size - 2];
  const uint8_t choice2 = data[size - 1];
  const bool more = (choice1 & 0x40) != 0 && size >= 3;
  const uint8_t choice0 = more ? data[size - 3] : 0;
  const std::string bytes(reinterpret_cast<const char*>(data), size - (more ? 3 : 2));
  if (NamesSignalsItHasNoRoomFor(bytes)) return 0;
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
  settings.Level.Mode = kLevelModes[choice0 & 0x03];
  settings.Level.GainDb = kGainsDb[(choice0 >> 2) & 0x07];
  settings.Level.PeakDbfs = kPeaksDbfs[(choice0 >> 2) & 0x07];
  settings.Markers = (choice0 & 0x20) != 0;
  settings.LabelTrack = (choice0 & 0x40) != 0;
  const int cancel = (choice0 >> 7) | (more ? (choice1 >> 7) << 1 : 0);

  const std::string wavName = ConversionWavFileName(settings.WavFileName);
  const std::string labelsName = LabelTrackFileName(wavName);
  RunObserver observer(kCancelAt[cancel]);
  bool failed = false;
  TConversionResult result = TConversionResult::NotValid;
  try {
    result = RunConversion(file, settings, observer);
  } catch (const Exception&) {
    failed = true;  // settings that do not convert, or a file too long for a WAV file
  }

  if (!observer.HasStarted) {
    FUZZ_CHECK(failed && !std::filesystem::exists(wavName) && !std::filesystem::exists(labelsName));
    return 0;
  }
  const TConversionPlan& plan = observer.Plan;
  if (!std::filesystem::exists(wavName)) {
    // Only a normalised run cancelled while it looked for the peak makes no WAV file.
    FUZZ_CHECK(!failed && result == TConversionResult::Cancelled &&
               plan.Level.Mode == TLevelMode::Normalise && !std::filesystem::exists(labelsName));
    return 0;
  }
  // A run that began leaves a WAV file whose header counts exactly the samples in it, and
  // markers after them only when asked for.
  const uint16_t channels = plan.Stereo ? 2 : 1;
  const TWrittenWav wav = ReadWrittenWav(wavName, channels);
  if (!settings.Markers) FUZZ_CHECK(testing::WavConsistent(wav.Header));
  if (!failed && result == TConversionResult::Complete) FUZZ_CHECK(wav.Frames == plan.Frames);
  FUZZ_CHECK(wav.Frames <= plan.Frames);
  CheckMarkersInside(wav.Sound.Markers, wav.Frames);
  for (const int64_t clipped : observer.ClippedFrames) FUZZ_CHECK(clipped <= wav.Frames);

  if (!failed) {
    FUZZ_CHECK(std::filesystem::exists(labelsName) == settings.LabelTrack);
    if (settings.LabelTrack) {
      const std::vector<TLabelLine> lines = ReadLabelTrack(labelsName, wav.Frames, plan.SampleRate);
      if (settings.Markers) CheckLabelsMatchMarkers(lines, wav.Sound.Markers, plan.SampleRate);
    }
  }

  // Normalised, one sample a frame: the largest sample lies at the peak asked for (a group
  // of several samples may hold some at the 16-bit limits before they are summed).
  if (!failed && result == TConversionResult::Complete &&
      plan.Level.Mode == TLevelMode::Normalise && plan.SubSample == 1) {
    int largest = 0;
    for (const int16_t sample : wav.Sound.Samples) largest = std::max(largest, std::abs(sample));
    const double peak = 32767.0 * std::pow(10.0, plan.Level.PeakDbfs / 20);
    FUZZ_CHECK(largest == 0 || std::abs(largest - peak) <= 1);
  }
  ClearWorkFolder();
  return 0;
}
