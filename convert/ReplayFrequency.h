// The replay-frequency rules: sampling-frequency text, frequency presets and the replay frequency.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "FormatSettings.h"
#include "Types.h"

namespace korvane {

class TEDFFile;

// The highest replay frequency a WAV file is written with, in Hz.
inline constexpr double kMaxReplayFrequency = 50000.0;

// The frequency conversion presets, in the order of the window's list.
enum class TReplayPreset : int {
  EEGDefault = 0,
  EMGDefault = 1,
  To44100 = 2,
  To22050 = 3,
  To11025 = 4,
  UserDefined = 5,
};

inline constexpr std::array<std::string_view, 6> kReplayPresetCaptions{
    "EEG default", "EMG default", "To 44100 Hz", "To 22050 Hz", "To 11025 Hz", "User defined..."};

// The target replay frequency of a fixed-rate preset (44100, 22050 or 11025 Hz); none for
// the computed presets.
std::optional<double> PresetTargetFrequency(TReplayPreset preset);

// The acceleration a computed preset sets: "200" for "EEG default", "1" for "EMG default";
// none for the others.
std::optional<std::string> PresetAccelerationText(TReplayPreset preset);

// A sampling frequency as the window shows it: samples per data record divided by the
// record duration in extended precision, in the general format with 15 digits
// (256 samples per 1-second record give "256").
std::string SamplingFrequencyText(int32_t nrSamples, Extended sampleRecDuration,
                                  const FormatSettings& settings = DefaultFormatSettings());

// The same for signal `signal` (zero-based) of the open recording `file`: its rate as the
// window's sampling-frequency label shows it (empty for a record duration that is not positive).
std::string SamplingFrequencyText(const TEDFFile& file, int signal,
                                  const FormatSettings& settings = DefaultFormatSettings());

// Where a frequency of the recording sounds in the WAV file: f x R x k / fs, R the replay
// rate, k the subsample factor and fs the sampling frequency.
double SoundFrequency(double frequency, double replayRate, int32_t subSample,
                      double sampleFrequency);

// Reads a frequency text such as the window's sampling-frequency label holds (the locale's
// decimal separator, no thousands separator); none when it is not a number.
std::optional<double> ParseFrequencyText(const std::string& text,
                                         const FormatSettings& settings = DefaultFormatSettings());

// The result of the replay-frequency computation, as texts for the window's controls.
struct TReplayCalculation {
  // The replay frequency in the "%g" format; empty when the acceleration or the subsample
  // factor is not a positive number (or no 32-bit subsample factor can reach the limit).
  std::string ReplayText;
  // The subsample text afterwards: the decimal form of the (possibly raised) factor when a
  // replay frequency results, otherwise the text handed in, unchanged.
  std::string SubSampleText;
};

// Replay frequency = fs x acceleration / subsample factor, where the factor is raised to
// the smallest whole number not below the given one that keeps the frequency at or below
// 50000 Hz (compared in extended precision, exactly as a step-by-step search would).
// The acceleration text may use the locale's decimal separator or a full stop.
TReplayCalculation CalcReplayFrequency(const std::string& samplingFrequencyText,
                                       const std::string& accelerationText,
                                       const std::string& subSampleText,
                                       const FormatSettings& settings = DefaultFormatSettings());

// The texts a preset puts into the conversion details.
struct TPresetTexts {
  std::string AccelerationText;  // EdtFacc
  std::string SubSampleText;     // EdtSubSample
  std::string ReplayText;        // LblReplay
  bool Editable = false;         // acceleration and subsample boxes can be typed into
};

// Applies a preset for the sampling-frequency text fs: "EEG default" (acceleration 200) and
// "EMG default" (1) start from subsample factor 1 and compute the replay frequency; the
// fixed-rate presets show target / fs in the format "#####0.###", factor 1 and the target;
// "User defined..." keeps the given acceleration and subsample texts and computes.
TPresetTexts ApplyReplayPreset(TReplayPreset preset, const std::string& samplingFrequencyText,
                               const std::string& accelerationText,
                               const std::string& subSampleText,
                               const FormatSettings& settings = DefaultFormatSettings());

}  // namespace korvane
