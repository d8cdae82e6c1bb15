// Markers in a WAV file: the "cue " chunk and the "LIST" "adtl" chunk after the data chunk.
#include "WaveMarkers.h"

#include <algorithm>
#include <array>
#include <limits>

#include "uWav.h"

namespace korvane {

namespace {

// Little-endian, low byte first: 0x01020304 goes out as 04 03 02 01, the order RIFF stores its
// sizes and fields in.
void Put32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

void Put16(std::vector<std::uint8_t>& bytes, std::uint16_t value) {
  bytes.push_back(static_cast<std::uint8_t>(value));
  bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

// Only the four characters go out, never the literal's terminating NUL.
void PutId(std::vector<std::uint8_t>& bytes, const char (&id)[5]) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(id[i]));
}

// Writes the size of the chunk whose header starts at `header` and pads it to an even size.
void EndChunk(std::vector<std::uint8_t>& bytes, std::size_t header) {
  // The size counts only the body after the 8-byte id and size, and goes into the placeholder left
  // after the id. The pad byte is pushed afterwards, so it is not counted. A "labl" with its id,
  // the text "ab" and its 0 byte has size 7 and then gets one pad byte.
  const auto size = static_cast<std::uint32_t>(bytes.size() - header - 8);
  for (int i = 0; i < 4; ++i)
    bytes[header + 4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(size >> (8 * i));
  if (size % 2 != 0) bytes.push_back(0);
}

std::uint32_t Read32(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// TWave's header layout: BlockAlign at byte 32, the data size at 40, the samples from 44.
constexpr std::int64_t kHeaderBytes = 44;

}  // namespace

std::vector<std::uint8_t> EncodeWaveMarkers(std::span<const TWaveMarker> markers) {
  std::vector<std::uint8_t> bytes;
  // With no markers nothing is produced, so a file gets no empty chunks.
  if (markers.empty()) return bytes;
  PutId(bytes, "cue ");
  // Placeholder for the size, filled by EndChunk once the cue points are in.
  Put32(bytes, 0);
  Put32(bytes, static_cast<std::uint32_t>(markers.size()));
  for (std::size_t i = 0; i < markers.size(); ++i) {
    // Ids start at 1, and the "labl" and "ltxt" below reuse i + 1 so a reader can match them to
    // this point.
    Put32(bytes, static_cast<std::uint32_t>(i + 1));  // the cue point's id
    Put32(bytes, markers[i].Frame);                   // its place in play order
    PutId(bytes, "data");                             // the chunk it points into
    Put32(bytes, 0);                                  // chunk start: no wave list
    Put32(bytes, 0);                                  // block start: uncompressed
    Put32(bytes, markers[i].Frame);                   // the frame in the data chunk
  }
  // Each cue point takes 24 bytes, so the size is 4 + 24n and never odd; two markers give 52.
  EndChunk(bytes, 0);

  // Start of the LIST chunk, kept so its size can be filled in after all subchunks and their pads.
  const std::size_t list = bytes.size();
  PutId(bytes, "LIST");
  Put32(bytes, 0);
  PutId(bytes, "adtl");
  for (std::size_t i = 0; i < markers.size(); ++i) {
    const auto id = static_cast<std::uint32_t>(i + 1);
    const std::size_t label = bytes.size();
    PutId(bytes, "labl");
    Put32(bytes, 0);
    Put32(bytes, id);
    const std::string& text = markers[i].Label;
    // The label stops at its first 0 byte; the byte pushed next ends it in the file.
    bytes.insert(bytes.end(), text.begin(), std::find(text.begin(), text.end(), '\0'));
    bytes.push_back(0);
    EndChunk(bytes, label);
    if (!markers[i].Length) continue;
    const std::size_t region = bytes.size();
    PutId(bytes, "ltxt");
    Put32(bytes, 0);
    Put32(bytes, id);
    // The ltxt body is id, length, purpose and four 16-bit fields: 20 bytes, even, so it needs no
    // pad.
    Put32(bytes, *markers[i].Length);  // frames
    PutId(bytes, "rgn ");              // purpose: a region
    for (int field = 0; field < 4; ++field)
      Put16(bytes, 0);  // country, language, dialect, code page
    EndChunk(bytes, region);
  }
  // The LIST size covers "adtl" and every subchunk with its pad.
  EndChunk(bytes, list);
  return bytes;
}

bool AppendWaveMarkers(TStream& stream, std::span<const TWaveMarker> markers) {
  std::array<std::uint8_t, kHeaderBytes> header{};
  // A stream holding fewer than the 44 header bytes is rejected before anything is written.
  if (stream.Size() < kHeaderBytes ||
      stream.ReadAt(0, header.data(), header.size()) != header.size())
    return false;
  const auto id = [&header](std::size_t at, std::string_view expected) {
    return std::string_view(reinterpret_cast<const char*>(&header[at]), 4) == expected;
  };
  // Fixed offsets: only the layout TWave writes passes, a 16-byte fmt chunk with the data chunk
  // straight after it.
  if (!id(0, "RIFF") || !id(8, "WAVE") || !id(12, "fmt ") || !id(36, "data")) return false;
  const std::int64_t dataBytes = Read32(&header[40]);
  // BlockAlign, bytes per frame; 0 is rejected below because it would divide by zero.
  const std::int64_t frameBytes = static_cast<std::int64_t>(header[32] | header[33] << 8);
  const std::int64_t dataEnd = kHeaderBytes + dataBytes;
  // A stream shorter than the declared data is not a finished file.
  if (frameBytes <= 0 || stream.Size() < dataEnd) return false;
  // Rounded down: 10 data bytes with 4-byte frames give 2 frames.
  const std::int64_t frames = dataBytes / frameBytes;

  std::vector<TWaveMarker> kept;
  for (const TWaveMarker& marker : markers) {
    if (marker.Frame > frames) continue;  // the frame count itself is the end of the sound
    TWaveMarker m = marker;
    if (m.Length)
      m.Length = static_cast<std::uint32_t>(std::min<std::int64_t>(*m.Length, frames - m.Frame));
    kept.push_back(std::move(m));
  }
  const std::vector<std::uint8_t> bytes = EncodeWaveMarkers(kept);
  // An odd data chunk is followed by a pad byte, so 7 data bytes put the new chunks at 44 + 7 + 1
  // = 52.
  const std::int64_t padded = dataEnd + (dataBytes & 1);
  const std::int64_t end = padded + static_cast<std::int64_t>(bytes.size());
  // This is checked before any size change or write, so a false return leaves the stream as it
  // was.
  if (end - 8 > std::numeric_limits<std::int32_t>::max()) return false;
  // Cuts whatever follows the data chunk and its pad, such as chunks from an earlier call, before
  // the new chunks go in.
  stream.SetSize(padded);
  if (!bytes.empty()) stream.WriteAt(padded, bytes.data(), bytes.size());
  // The RIFF size counts everything after the RIFF id and the size field itself.
  const auto riffSize = static_cast<std::uint32_t>(end - 8);
  const std::uint8_t size[4] = {
      static_cast<std::uint8_t>(riffSize), static_cast<std::uint8_t>(riffSize >> 8),
      static_cast<std::uint8_t>(riffSize >> 16), static_cast<std::uint8_t>(riffSize >> 24)};
  stream.WriteAt(4, size, sizeof size);
  return true;
}

}  // namespace korvane
