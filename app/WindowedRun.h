// The conversion run over a time window of the recording, for the window's Convert and Play.
#pragma once

#include "Conversion.h"
#include "TimeWindow.h"

namespace korvane {

// RunConversion over the stretch `window` of the recording (all of it: the whole recording).
// Raises EConvertError for a window other than all of it while the run cannot take one.
TConversionResult RunConversionWindow(
    TEDFFile& file, const ConversionSettings& settings, const TTimeWindow& window,
    IConversionObserver& observer, const FormatSettings& formatSettings = DefaultFormatSettings());

}  // namespace korvane
