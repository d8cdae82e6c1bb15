// The segment of a stretch's spectrum: its default length and its limit.
#pragma once

#include <cstdint>

namespace korvane {

// The segment length of a stretch's spectrum when none is given, in seconds.
inline constexpr double kDefaultSpectrumSegmentSeconds = 2;
// The longest segment a spectrum takes, in samples (its FFT then needs some 200 MiB).
inline constexpr int64_t kMaxSpectrumSegmentSamples = int64_t{1} << 24;

}  // namespace korvane
