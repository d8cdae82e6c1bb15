// Reads the samples of a 16-bit PCM WAV file, from a file or any stream (such as one in memory).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Exceptions.h"
#include "FileStream.h"
#include "WaveMarkers.h"

namespace korvane {

// Bytes that are not a 16-bit PCM WAV file; the message says what is wrong, with the numbers
// involved.
class EWaveFormat : public Exception {
  using Exception::Exception;
};

// What a WAV file holds: its rate, its channels and the samples of its data chunk, frame by
// frame with the channels interleaved (channel 1 first).
struct TWaveSound {
  std::int32_t SampleRate = 0;  // frames per second
  std::uint16_t Channels = 0;
  std::vector<std::int16_t> Samples;
  // The cue points in the order of the "cue " chunk, each with the "labl" text (up to its 0
  // byte) and the "ltxt" length of its id from a "LIST" "adtl" chunk; empty without them.
  std::vector<TWaveMarker> Markers;

  // Frames: samples of one channel.
  std::int64_t Frames() const {
    return Channels > 0 ? static_cast<std::int64_t>(Samples.size()) / Channels : 0;
  }
};

// Reads a RIFF/WAVE file as the writer makes it and as other programs do: the "RIFF" header,
// then chunks of an id and a size, each padded to an even size. The "fmt " chunk must come
// before the "data" chunk, be the only one, and describe 16-bit PCM with a frame size and byte
// rate that agree with its channels and rate; the data chunk must hold whole frames. Chunks of
// other kinds are skipped wherever they stand; a "cue " chunk and "LIST" chunks of type "adtl"
// give the markers (labels and regions of other ids, other "LIST" types, a cue chunk too short
// for its count and the rest of a list after a chunk that does not fit in it are skipped). Every size is checked
// against the bytes present before anything is allocated; bytes after the RIFF chunk are
// ignored. Raises EWaveFormat for bytes that break these rules and what the stream raises
// for a failed read.
TWaveSound ReadWave(const TStream& stream);
// ReadWave of a file, opened read-only; raises EFOpenError naming the file as well.
TWaveSound ReadWaveFile(const std::string& fileName);

}  // namespace korvane
