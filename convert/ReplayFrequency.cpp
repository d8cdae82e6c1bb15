// The replay-frequency rules: sampling-frequency text, frequency presets and the replay frequency.
#include "ReplayFrequency.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "NumberText.h"
#include "SysUtils.h"
#include "uEDF.h"
#include "udStr.h"

namespace korvane {

std::optional<double> PresetTargetFrequency(TReplayPreset preset) {
  switch (preset) {
    case TReplayPreset::To44100: return 44100.0;
    case TReplayPreset::To22050: return 22050.0;
    case TReplayPreset::To11025: return 11025.0;
    // The computed presets and User defined have no target.
    default: return std::nullopt;
  }
}

std::optional<std::string> PresetAccelerationText(TReplayPreset preset) {
  switch (preset) {
    case TReplayPreset::EEGDefault: return "200";
    case TReplayPreset::EMGDefault: return "1";
    default: return std::nullopt;
  }
}

std::string SamplingFrequencyText(int32_t nrSamples, Extended sampleRecDuration,
                                  const FormatSettings& settings) {
  // Written as !(x > 0) so that a NaN duration also yields empty text.
  if (!(sampleRecDuration > 0)) return {};
  return FloatToStr(static_cast<Extended>(nrSamples) / sampleRecDuration, settings);
}

std::string SamplingFrequencyText(const TEDFFile& file, int signal,
                                  const FormatSettings& settings) {
  return SamplingFrequencyText(file.Signals(signal).NrSamples(),
                               file.FileInfo()->SampleRecDuration(), settings);
}

double SoundFrequency(double frequency, double replayRate, int32_t subSample,
                      double sampleFrequency) {
  // Example: 10 Hz in a 256 Hz recording replayed at rate 200 with factor 1 sounds at 10 x 200 x 1
  // / 256 = 7.8125 Hz.
  return frequency * replayRate * subSample / sampleFrequency;
}

std::optional<double> ParseFrequencyText(const std::string& text, const FormatSettings& settings) {
  try {
    // A text the conversion rejects with EConvertError gives none instead of an exception.
    return static_cast<double>(StrToFloatSep(text, settings.DecimalSeparator, '\0'));
  } catch (const EConvertError&) {
    return std::nullopt;
  }
}

TReplayCalculation CalcReplayFrequency(const std::string& samplingFrequencyText,
                                       const std::string& accelerationText,
                                       const std::string& subSampleText,
                                       const FormatSettings& settings) {
  // Every failure returns an empty replay text with the subsample text unchanged.
  const TReplayCalculation none{std::string(), subSampleText};

  const double acceleration = ReadNumberText(accelerationText, settings).value_or(0.0);
  const int32_t first = ReadWholeNumberText(subSampleText).value_or(0);
  // An unreadable acceleration or factor becomes 0 here and fails the positive test.
  if (!(acceleration > 0) || first <= 0) return none;

  const std::optional<double> fs = ParseFrequencyText(samplingFrequencyText, settings);
  if (!fs) return none;

  // The product and the quotient stay in extended precision, as the limit test sees them.
  const Extended product = static_cast<Extended>(*fs) * static_cast<Extended>(acceleration);
  const auto tooHigh = [product](int64_t n) {
    return product / static_cast<Extended>(n) > static_cast<Extended>(kMaxReplayFrequency);
  };

  // The quotient falls as n grows, so the smallest n can be found from an estimate and
  // corrected by single steps; the result equals that of stepping up from the given factor.
  const Extended estimate = product / static_cast<Extended>(kMaxReplayFrequency);
  // An estimate at or above the int32 maximum, or infinite or NaN, means no 32-bit factor can
  // suffice.
  if (!(estimate < static_cast<Extended>(std::numeric_limits<int32_t>::max()))) return none;
  // The start lies just below the estimate and never below the given factor; the two loops then
  // correct rounding in either direction to the smallest passing n.
  int64_t n = std::max<int64_t>(first, static_cast<int64_t>(std::floor(estimate)) - 1);
  while (n > first && !tooHigh(n - 1)) --n;
  // Example: fs 256 and acceleration 200 give product 51200 and estimate 1.024; n starts at max(1,
  // 0) = 1, 51200 > 50000, so n becomes 2 and the result is "25600" with factor "2".
  while (tooHigh(n)) {
    // Stops before the factor would leave the 32-bit range.
    if (n >= std::numeric_limits<int32_t>::max()) return none;
    ++n;
  }

  return {FormatG(product / static_cast<Extended>(n), settings), IntToStr(n)};
}

TPresetTexts ApplyReplayPreset(TReplayPreset preset, const std::string& samplingFrequencyText,
                               const std::string& accelerationText,
                               const std::string& subSampleText, const FormatSettings& settings) {
  TPresetTexts texts;
  switch (preset) {
    case TReplayPreset::EEGDefault:
    case TReplayPreset::EMGDefault: {
      // Both computed presets always have an acceleration text, so the dereference holds; the
      // factor restarts at 1 whatever the box held.
      texts.AccelerationText = *PresetAccelerationText(preset);
      const TReplayCalculation calc =
          CalcReplayFrequency(samplingFrequencyText, texts.AccelerationText, "1", settings);
      texts.SubSampleText = calc.SubSampleText;
      texts.ReplayText = calc.ReplayText;
      break;
    }
    case TReplayPreset::To44100:
    case TReplayPreset::To22050:
    case TReplayPreset::To11025: {
      const double target = *PresetTargetFrequency(preset);
      // When fs does not parse, the acceleration text stays empty while the factor and the target
      // are still shown.
      if (const std::optional<double> fs = ParseFrequencyText(samplingFrequencyText, settings))
        texts.AccelerationText = FormatFloat(
            "#####0.###", static_cast<Extended>(target) / static_cast<Extended>(*fs), settings);
      texts.SubSampleText = std::string("1");
      texts.ReplayText = FormatG(target, settings);
      break;
    }
    case TReplayPreset::UserDefined: {
      const TReplayCalculation calc =
          CalcReplayFrequency(samplingFrequencyText, accelerationText, subSampleText, settings);
      texts.AccelerationText = accelerationText;
      texts.SubSampleText = calc.SubSampleText;
      texts.ReplayText = calc.ReplayText;
      // Only this preset leaves the boxes editable; the others keep the default false.
      texts.Editable = true;
      break;
    }
  }
  // A value outside the enumeration matches no case and returns all texts empty and not editable.
  return texts;
}

}  // namespace korvane
