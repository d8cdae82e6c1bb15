// Reads the samples of a 16-bit PCM WAV file, from a file or any stream (such as one in memory).
#include "WaveReader.h"

#include <array>
#include <bit>
#include <cstring>
#include <map>
#include <utility>
#include <vector>
#include <optional>

#include "uWav.h"

namespace korvane {

namespace {

// The "fmt " chunk's fields that matter for 16-bit PCM.
struct TWaveFormatChunk {
  std::uint16_t FormatTag = 0;
  std::uint16_t Channels = 0;
  std::uint32_t SampleRate = 0;
  std::uint32_t BytesPerSecond = 0;
  std::uint16_t BlockAlign = 0;
  std::uint16_t BitsPerSample = 0;
};

// Every chunk starts with a 4-byte id and a 4-byte little-endian size, which do not count toward
// that size.
constexpr std::int64_t kChunkHeaderBytes = 8;  // id and size
// The least fmt body accepted; extra bytes of a longer fmt chunk are never read.
constexpr std::uint32_t kFormatChunkBytes = 16;

std::uint32_t Little32(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

std::uint16_t Little16(const std::uint8_t* bytes) {
  return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

// The four raw bytes, kept as they are, so an id holding 0 bytes still compares at full length.
std::string Id(const std::uint8_t* bytes) {
  return std::string(reinterpret_cast<const char*>(bytes), 4);
}

// Reads exactly `count` bytes at `position`; the caller has checked that they are there.
void ReadExactly(const TStream& stream, std::int64_t position, void* buffer, std::size_t count) {
  // A short read means the stream ended before the bytes its sizes promised.
  if (stream.ReadAt(position, buffer, count) != count)
    throw EWaveFormat("The WAV data ends at byte " + std::to_string(stream.Size()) +
                      " inside a chunk");
}

TWaveFormatChunk ReadFormat(const TStream& stream, std::int64_t position, std::uint32_t size) {
  // Larger sizes pass; only the first 16 bytes are read.
  if (size < kFormatChunkBytes)
    throw EWaveFormat("The WAV format chunk holds " + std::to_string(size) +
                      " bytes, fewer than 16");
  std::array<std::uint8_t, kFormatChunkBytes> bytes{};
  ReadExactly(stream, position, bytes.data(), bytes.size());
  TWaveFormatChunk f;
  f.FormatTag = Little16(&bytes[0]);       // 1 = PCM
  f.Channels = Little16(&bytes[2]);        // interleaved in each frame
  f.SampleRate = Little32(&bytes[4]);      // frames per second
  f.BytesPerSecond = Little32(&bytes[8]);  // rate x frame size
  f.BlockAlign = Little16(&bytes[12]);     // bytes per frame
  f.BitsPerSample = Little16(&bytes[14]);  // 16
  if (f.FormatTag != 1)
    throw EWaveFormat("The WAV format " + std::to_string(f.FormatTag) + " is not PCM (1)");
  if (f.BitsPerSample != 16)
    throw EWaveFormat("The WAV samples have " + std::to_string(f.BitsPerSample) + " bits, not 16");
  if (f.Channels == 0) throw EWaveFormat("The WAV format has no channels");
  // The upper bound keeps the rate within the int32 SampleRate of TWaveSound.
  if (f.SampleRate == 0 || f.SampleRate > static_cast<std::uint32_t>(INT32_MAX))
    throw EWaveFormat("The WAV sample rate " + std::to_string(f.SampleRate) +
                      " Hz is out of range");
  // Computed in 64 bits so channels x 2 x rate cannot wrap. Stereo at 44100 Hz gives 4 bytes per
  // frame and a byte rate of 176400. A product past 32 bits can never equal the stored byte rate,
  // so it fails below.
  const std::uint64_t frameBytes = std::uint64_t{f.Channels} * kWaveSampleBytes;
  if (f.BlockAlign != frameBytes)
    throw EWaveFormat("The WAV frame size " + std::to_string(f.BlockAlign) + " is not " +
                      std::to_string(frameBytes) + " for " + std::to_string(f.Channels) +
                      " channels");
  if (f.BytesPerSecond != frameBytes * f.SampleRate)
    throw EWaveFormat("The WAV byte rate " + std::to_string(f.BytesPerSecond) + " is not " +
                      std::to_string(frameBytes * f.SampleRate) + " for " +
                      std::to_string(f.SampleRate) + " Hz");
  return f;
}

// The bytes of a chunk whose size was checked against the bytes present.
std::vector<std::uint8_t> ChunkBytes(const TStream& stream, std::int64_t body, std::uint32_t size) {
  // The caller has checked the size against the RIFF end, so this allocation is bounded by the
  // stream's length.
  std::vector<std::uint8_t> bytes(size);
  ReadExactly(stream, body, bytes.data(), bytes.size());
  return bytes;
}

// The cue points of a "cue " chunk: id and frame. A chunk too short for the count it gives
// is a marker list of another program's making gone wrong: it gives none.
std::vector<std::pair<std::uint32_t, std::uint32_t>> ReadCuePoints(
    const std::vector<std::uint8_t>& bytes) {
  // Each cue point holds six 32-bit fields: its id is at byte 0 and the frame used here at byte
  // 20.
  constexpr std::size_t kCuePointBytes = 24;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> points;
  if (bytes.size() < 4) return points;
  const std::uint32_t count = Little32(bytes.data());
  // Dividing avoids overflow in count x 24. A 52-byte chunk allows at most (52 - 4) / 24 = 2
  // points.
  if (count > (bytes.size() - 4) / kCuePointBytes) return points;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* point = bytes.data() + 4 + i * kCuePointBytes;
    points.emplace_back(Little32(point), Little32(point + 20));
  }
  return points;
}

// The labels and region lengths of a "LIST" chunk of type "adtl", by cue point id, up to a
// chunk inside it that does not fit.
void ReadAssociatedData(const std::vector<std::uint8_t>& bytes,
                        std::map<std::uint32_t, std::string>& labels,
                        std::map<std::uint32_t, std::uint32_t>& lengths) {
  // A LIST of any other type yields nothing.
  if (bytes.size() < 4 || Id(bytes.data()) != "adtl") return;
  // The loop walks the subchunks after "adtl". The check on the next offset keeps at within the
  // buffer, so this subtraction cannot wrap.
  for (std::size_t at = 4; bytes.size() - at >= kChunkHeaderBytes;) {
    const std::string id = Id(&bytes[at]);
    const std::uint32_t size = Little32(&bytes[at + 4]);
    const std::size_t body = at + kChunkHeaderBytes;
    // A subchunk that overruns ends the walk; entries read before it stay.
    if (size > bytes.size() - body) return;
    if (id == "labl" && size >= 4) {
      const auto* text = reinterpret_cast<const char*>(&bytes[body + 4]);
      // The text runs up to its first 0 byte, or to the chunk's end if it has none. A later labl
      // with the same id replaces an earlier one.
      labels[Little32(&bytes[body])] = std::string(text, strnlen(text, size - 4));
    } else if (id == "ltxt" && size >= 8) {
      // Only the id and the length are used; the purpose and language fields are ignored.
      lengths[Little32(&bytes[body])] = Little32(&bytes[body + 4]);
    }
    // Skips the pad after an odd body. If the pad is missing at the end, at lands one past the
    // buffer and the walk stops.
    at = body + size + (size & 1);
    if (at > bytes.size()) return;
  }
}

}  // namespace

TWaveSound ReadWave(const TStream& stream) {
  const std::int64_t size = stream.Size();
  std::array<std::uint8_t, 12> riff{};
  // Twelve bytes: "RIFF", the size and "WAVE".
  if (size < static_cast<std::int64_t>(riff.size()))
    throw EWaveFormat("The WAV data holds " + std::to_string(size) +
                      " bytes, too few for a RIFF header");
  ReadExactly(stream, 0, riff.data(), riff.size());
  if (Id(&riff[0]) != "RIFF" || Id(&riff[8]) != "WAVE")
    throw EWaveFormat("The bytes are not a RIFF/WAVE file");
  // The RIFF chunk: "WAVE" and the chunks after it. Bytes after it are not the file's.
  const std::int64_t riffEnd = kChunkHeaderBytes + std::int64_t{Little32(&riff[4])};
  // The RIFF end is checked against the stream, so each chunk check below also keeps reads inside
  // the stream.
  if (riffEnd > size)
    throw EWaveFormat("The RIFF size says " + std::to_string(riffEnd) + " bytes, the data holds " +
                      std::to_string(size));
  // A RIFF size below 4 cannot even hold "WAVE".
  if (riffEnd < static_cast<std::int64_t>(riff.size()))
    throw EWaveFormat("The RIFF size " + std::to_string(Little32(&riff[4])) + " is below 4");

  std::optional<TWaveFormatChunk> format;
  std::optional<TWaveSound> sound;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> cuePoints;
  std::map<std::uint32_t, std::string> labels;
  std::map<std::uint32_t, std::uint32_t> lengths;
  // The chunks after "WAVE" are walked in file order up to the RIFF end.
  for (std::int64_t at = static_cast<std::int64_t>(riff.size()); at < riffEnd;) {
    std::array<std::uint8_t, kChunkHeaderBytes> header{};
    if (riffEnd - at < kChunkHeaderBytes)
      throw EWaveFormat("The RIFF chunk ends inside a chunk header at byte " + std::to_string(at));
    ReadExactly(stream, at, header.data(), header.size());
    const std::string id = Id(&header[0]);
    const std::uint32_t chunkSize = Little32(&header[4]);
    const std::int64_t body = at + kChunkHeaderBytes;
    // Compared with what the RIFF chunk has left, which also bounds every allocation made for this
    // chunk.
    if (chunkSize > riffEnd - body)
      throw EWaveFormat("The \"" + id + "\" chunk at byte " + std::to_string(at) + " says " +
                        std::to_string(chunkSize) + " bytes, the RIFF chunk holds " +
                        std::to_string(riffEnd - body) + " after its header");
    if (id == "fmt ") {
      if (format) throw EWaveFormat("The WAV data has two format chunks");
      format = ReadFormat(stream, body, chunkSize);
    } else if (id == "data") {
      if (sound) throw EWaveFormat("The WAV data has two data chunks");
      if (!format) throw EWaveFormat("The WAV data chunk comes before the format chunk");
      // ReadFormat guarantees BlockAlign = channels x 2, never 0. With stereo, a 10-byte chunk is
      // rejected because 10 is not a multiple of 4.
      if (chunkSize % format->BlockAlign != 0)
        throw EWaveFormat("The WAV data chunk's " + std::to_string(chunkSize) +
                          " bytes are not whole frames of " + std::to_string(format->BlockAlign) +
                          " bytes");
      sound.emplace();
      sound->SampleRate = static_cast<std::int32_t>(format->SampleRate);
      sound->Channels = format->Channels;
      // The chunk holds whole frames of 2-byte samples, so this division is exact.
      sound->Samples.resize(chunkSize / kWaveSampleBytes);
      ReadExactly(stream, body, sound->Samples.data(), chunkSize);
      // The samples were copied in file order; on a big-endian host each one is rebuilt from its
      // two little-endian bytes.
      if constexpr (std::endian::native != std::endian::little) {
        for (std::int16_t& sample : sound->Samples) {
          const auto* bytes = reinterpret_cast<const std::uint8_t*>(&sample);
          sample = static_cast<std::int16_t>(Little16(bytes));
        }
      }
    } else if (id == "cue ") {
      // A later cue chunk replaces the points of an earlier one.
      cuePoints = ReadCuePoints(ChunkBytes(stream, body, chunkSize));
    } else if (id == "LIST") {
      // The maps gather labels and lengths from all "adtl" lists; a later entry for an id
      // overwrites an earlier one.
      ReadAssociatedData(ChunkBytes(stream, body, chunkSize), labels, lengths);
    }
    // A chunk of odd size is followed by a pad byte, unless the RIFF chunk ends there.
    at = body + chunkSize + (chunkSize & 1);
  }
  if (!format) throw EWaveFormat("The WAV data has no format chunk");
  if (!sound) throw EWaveFormat("The WAV data has no data chunk");
  // Markers come only from cue points. Labels and lengths without a matching id are dropped, and a
  // point without a label gets an empty one.
  for (const auto& [id, frame] : cuePoints) {
    TWaveMarker marker{frame, std::nullopt, {}};
    if (const auto label = labels.find(id); label != labels.end()) marker.Label = label->second;
    if (const auto length = lengths.find(id); length != lengths.end())
      marker.Length = length->second;
    sound->Markers.push_back(std::move(marker));
  }
  return std::move(*sound);
}

TWaveSound ReadWaveFile(const std::string& fileName) {
  const TFileStream stream(fileName, TFileMode::fmOpenReadShareDenyWrite);
  return ReadWave(stream);
}

}  // namespace korvane
