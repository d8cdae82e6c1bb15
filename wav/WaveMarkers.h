// Markers in a WAV file: a "cue " chunk with one cue point per marker and a "LIST" chunk of
// type "adtl" with each one's label ("labl") and, for a marker with a length, its region
// ("ltxt"), after the data chunk where players that do not know them skip them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "FileStream.h"

namespace korvane {

// One marker: a frame of the data chunk, a label and, for a region, its length in frames.
struct TWaveMarker {
  std::uint32_t Frame = 0;
  std::optional<std::uint32_t> Length;  // frames; absent for a point
  std::string Label;                    // UTF-8

  bool operator==(const TWaveMarker&) const = default;
};

// The two chunks for `markers`, each with its id and size: "cue " (cue point n, from 1, at its
// marker's frame in the data chunk) and "LIST" "adtl" holding for cue point n a "labl" (the
// label, a 0 byte inside it ending it early, NUL-terminated, padded to an even size) and, for a
// marker with a length, an "ltxt" of purpose "rgn " with the length. Nothing for no markers.
std::vector<std::uint8_t> EncodeWaveMarkers(std::span<const TWaveMarker> markers);

// Appends the chunks of `markers` after the data chunk of the WAV bytes in `stream` as TWave
// writes them (the 44-byte header, the data chunk last) and makes the RIFF size count them.
// A marker may stand at the frame count (the end of the sound, after the last frame); those
// after it are left out, lengths cut to it. Returns
// false, changing nothing, when the stream does not hold such a file or the chunks would make
// it too large for the RIFF size; raises what the stream raises.
bool AppendWaveMarkers(TStream& stream, std::span<const TWaveMarker> markers);

}  // namespace korvane
