// The conversion run over a time window of the recording, for the window's Convert and Play.
#include "WindowedRun.h"

#include <charconv>

namespace korvane {

std::string WindowTimeText(const std::optional<double>& seconds) {
  if (!seconds) return {};
  // The shortest plain decimal that reads back to the same number, with a full stop, which the
  // time texts take in every locale.
  char text[400];
  const auto [end, error] =
      std::to_chars(text, text + sizeof text, *seconds, std::chars_format::fixed);
  return error == std::errc() ? std::string(text, end) : std::string();
}

TConversionResult RunConversionWindow(TEDFFile& file, const ConversionSettings& settings,
                                      const TTimeWindow& window, IConversionObserver& observer,
                                      const FormatSettings& formatSettings, TStream* output) {
  ConversionSettings windowed = settings;
  windowed.WindowStartText = WindowTimeText(window.Start);
  windowed.WindowLengthText = WindowTimeText(window.Length);
  return RunConversion(file, windowed, observer, formatSettings, DefaultConversionThreads(),
                       output);
}

}  // namespace korvane
