// The conversion run over a time window of the recording, for the window's Convert and Play.
#include "WindowedRun.h"

#include "Exceptions.h"

namespace korvane {

TConversionResult RunConversionWindow(TEDFFile& file, const ConversionSettings& settings,
                                      const TTimeWindow& window, IConversionObserver& observer,
                                      const FormatSettings& formatSettings) {
  if (!window.All())
    throw EConvertError("This version converts whole recordings only: clear the time window");
  return RunConversion(file, settings, observer, formatSettings);
}

}  // namespace korvane
