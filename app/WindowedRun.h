// The conversion run over a time window of the recording, for the window's Convert and Play.
#pragma once

#include <optional>
#include <string>

#include "Conversion.h"
#include "TimeWindow.h"

namespace korvane {

// RunConversion over the stretch `window` of the recording (all of it: the whole recording),
// whatever time window texts `settings` hold; it reads ahead where the machine has a core to
// spare. With `output` the WAV bytes go into that stream (Play's sound, in memory) instead of
// the file `settings` name.
TConversionResult RunConversionWindow(
    TEDFFile& file, const ConversionSettings& settings, const TTimeWindow& window,
    IConversionObserver& observer, const FormatSettings& formatSettings = DefaultFormatSettings(),
    TStream* output = nullptr);

// Seconds as a time text the run reads back to the same number ("2.5", "86400.125"); empty for
// none.
std::string WindowTimeText(const std::optional<double>& seconds);

}  // namespace korvane
