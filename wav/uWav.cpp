// RIFF/WAVE writer for 16-bit PCM samples with one or two channels.
#include "uWav.h"

#include <algorithm>
#include <bit>
#include <cerrno>

#include "Exceptions.h"

namespace korvane {

namespace {

// Appends the header's bytes field by field.
class THeaderWriter {
public:
  // Keeps a reference to the caller's array, which must outlive the writer; writing starts at byte
  // 0.
  explicit THeaderWriter(std::array<std::uint8_t, kWaveHeaderSize>& out) : m_Out(out) {}

  // The first ByteCount characters of Text, padded with zero bytes.
  void WriteText(const std::string& Text, std::size_t ByteCount) {
    // Text longer than ByteCount is cut; shorter text, including an empty one, is filled with 0
    // bytes.
    for (std::size_t i = 0; i < ByteCount; ++i) {
      m_Out[m_Next++] = i < Text.size() ? static_cast<std::uint8_t>(Text[i]) : 0;
    }
  }

  // The low ByteCount bytes (2 or 4) of Value, little-endian.
  void WriteNumber(std::uint32_t Value, std::size_t ByteCount) {
    // Each call moves the write position by ByteCount, so the calls in EncodeWaveHeader must
    // follow the field order exactly.
    for (std::size_t i = 0; i < ByteCount; ++i) {
      m_Out[m_Next++] = static_cast<std::uint8_t>(Value >> (8 * i));
    }
  }

  std::size_t Written() const { return m_Next; }

private:
  std::array<std::uint8_t, kWaveHeaderSize>& m_Out;
  std::size_t m_Next = 0;
};

// Channels x 2 x SampleRate, wrapping in 32 bits as the header field does.
std::int32_t WrappedBytesPerSecond(std::uint16_t channels, std::int32_t sampleRate) {
  // Stereo at 44100 Hz gives 176400. A product past 32 bits keeps its low 32 bits, and the cast
  // may turn it negative.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(channels) *
                                   static_cast<std::uint32_t>(kWaveSampleBytes) *
                                   static_cast<std::uint32_t>(sampleRate));
}

// Byte offsets of the two size fields in the header.
constexpr std::int64_t kRiffSizeOffset = 4;
constexpr std::int64_t kDataSizeOffset = 40;

// Writes `value` little-endian into the 32-bit field at `offset`.
void WriteSizeField(TStream& stream, std::int64_t offset, std::int64_t value) {
  // Only the low 32 bits of value go into the field.
  const auto v = static_cast<std::uint32_t>(value);
  const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                                 static_cast<std::uint8_t>(v >> 16),
                                 static_cast<std::uint8_t>(v >> 24)};
  stream.WriteAt(offset, bytes, sizeof bytes);
}

}  // namespace

// The field widths add up to exactly 44 bytes: nine 4-byte fields and four 2-byte ones.
std::array<std::uint8_t, kWaveHeaderSize> EncodeWaveHeader(const TWaveHeader& h) {
  std::array<std::uint8_t, kWaveHeaderSize> bytes{};
  THeaderWriter w(bytes);
  w.WriteText(h.RiffID, 4);                                        //  0: "RIFF"
  w.WriteNumber(static_cast<std::uint32_t>(h.RiffSize), 4);        //  4: file size - 8
  w.WriteText(h.WaveID, 4);                                        //  8: "WAVE"
  w.WriteText(h.FmtID, 4);                                         // 12: "fmt "
  w.WriteNumber(static_cast<std::uint32_t>(h.FmtSize), 4);         // 16: format chunk size, 16
  w.WriteNumber(h.FormatTag, 2);                                   // 20: 1 = PCM
  w.WriteNumber(h.Channels, 2);                                    // 22: 1 mono, 2 stereo
  w.WriteNumber(static_cast<std::uint32_t>(h.SampleRate), 4);      // 24: frames per second
  w.WriteNumber(static_cast<std::uint32_t>(h.BytesPerSecond), 4);  // 28: rate x frame size
  w.WriteNumber(h.BlockAlign, 2);                                  // 32: bytes per frame
  w.WriteNumber(h.BitsPerSample, 2);                               // 34: 16
  w.WriteText(h.DataID, 4);                                        // 36: "data"
  w.WriteNumber(static_cast<std::uint32_t>(h.DataSize), 4);        // 40: sample bytes that follow
  return bytes;
}

bool RepairWaveSizes(const std::string& fileName, std::uint16_t channels) {
  TFileStream stream(fileName, TFileMode::fmOpenReadWriteExclusive);
  return RepairWaveSizes(stream, channels);
}

bool RepairWaveSizes(TStream& stream, std::uint16_t channels) {
  const auto headerBytes = static_cast<std::int64_t>(kWaveHeaderSize);
  const std::int64_t size = stream.Size();
  // A stream shorter than a header is left untouched.
  if (size < headerBytes) return false;
  const std::int64_t frameBytes =
      std::int64_t{kWaveSampleBytes} * std::max<std::int64_t>(channels, 1);
  // Rounded down to whole frames. With 1001 bytes in stereo, (1001 - 44) / 4 x 4 = 956, and the
  // file is cut to 1000.
  const std::int64_t dataBytes = (size - headerBytes) / frameBytes * frameBytes;
  stream.SetSize(headerBytes + dataBytes);
  // The RIFF size is the data plus the 36 header bytes after the size field, as SetupHeader
  // computes it.
  WriteSizeField(stream, kRiffSizeOffset, dataBytes + kWaveRiffOverhead);
  WriteSizeField(stream, kDataSizeOffset, dataBytes);
  return true;
}

TWave::TWave() = default;

TWave::~TWave() = default;

// Either output counts: a stream (a file or the caller's stream) or a sample vector.
bool TWave::IsOpen() const { return m_Stream != nullptr || m_SampleSink != nullptr; }

void TWave::RaiseIndexOutOfRange() { throw ERangeError("Index out of range"); }

void TWave::RequireOpen() const {
  if (!IsOpen()) throw EInvalidOperation("No WAV file is open");
}

void TWave::OpenFile(const std::string& Name) {
  // The search is case-sensitive and matches anywhere, so "take.wav.bak" is opened as given.
  OpenFileAsNamed(Name.find(".wav") == std::string::npos ? Name + ".wav" : Name);
}

void TWave::OpenFileAsNamed(const std::string& name) {
  // Reopening the open file keeps it as it is. Finish releases m_File, so the same name opened
  // after Finish creates the file anew.
  if (name == m_FileName && m_File) return;
  // The pointers are cleared before the file is released, so neither one can point at a closed
  // stream. If creation then raises, the writer is left with no output.
  m_Stream = nullptr;
  m_SampleSink = nullptr;
  m_File.reset();
  m_FileName = name;
  m_File = std::make_unique<TFileStream>(name, TFileMode::fmCreate);
  m_Stream = m_File.get();
}

void TWave::OpenStream(TStream& stream) {
  m_Stream = nullptr;
  m_SampleSink = nullptr;
  m_File.reset();
  m_FileName.clear();
  // Emptied like a newly created file, so header and samples land at the same offsets.
  stream.SetSize(0);
  m_Stream = &stream;
}

void TWave::OpenSamples(std::vector<std::int16_t>& samples) {
  m_Stream = nullptr;
  m_File.reset();
  m_FileName.clear();
  // No header ever reaches this vector; WriteHeader writes only to a stream.
  samples.clear();
  m_SampleSink = &samples;
}

void TWave::SetupHeader(std::int32_t SampleRate, std::uint16_t Channels, std::int32_t SampleCount) {
  // kWaveMaxSamples keeps DataSize = 2 x count and RiffSize = DataSize + 36 within int32.
  if (SampleCount < 0 || SampleCount > kWaveMaxSamples) {
    throw ERangeError("WAV data size out of range");
  }
  TWaveHeader& h = m_Header;
  // 1000 samples give DataSize 2000 and RiffSize 2036.
  h.DataSize = kWaveSampleBytes * SampleCount;
  h.RiffSize = h.DataSize + kWaveRiffOverhead;
  h.RiffID = "RIFF";
  h.WaveID = "WAVE";
  h.FmtID = "fmt ";
  h.DataID = "data";
  h.FmtSize = 16;
  h.FormatTag = 1;
  h.Channels = Channels;
  h.SampleRate = SampleRate;
  h.BytesPerSecond = WrappedBytesPerSecond(Channels, SampleRate);
  h.BlockAlign = static_cast<std::uint16_t>(Channels * kWaveSampleBytes);
  h.BitsPerSample = 16;
  // Everything is reset for a new file. The header is written only at the first FlushBlock or
  // Finish.
  m_SampleCount = SampleCount;
  m_SamplesWritten = 0;
  m_StoredEnd = 0;
  m_Samples.clear();
  m_HeaderPending = true;
}

void TWave::SetSamples(std::int32_t Index, std::span<const std::int16_t> Values) {
  if (Values.empty()) return;
  // The buffer starts at the first unwritten sample: with 4096 written, Index 5000 lands at 904.
  const std::int64_t position = static_cast<std::int64_t>(Index) - m_SamplesWritten;
  const std::int64_t end = position + static_cast<std::int64_t>(Values.size());
  // The whole run must lie between the written samples and the announced total.
  if (position < 0 ||
      static_cast<std::int64_t>(Index) + static_cast<std::int64_t>(Values.size()) > m_SampleCount)
    RaiseIndexOutOfRange();
  // GrowBuffer takes the last position needed, not the count.
  if (end > static_cast<std::int64_t>(m_Samples.size())) GrowBuffer(end - 1);
  std::copy(Values.begin(), Values.end(), m_Samples.begin() + position);
  if (end > m_StoredEnd) m_StoredEnd = end;
  m_DataPending = true;
}

void TWave::GrowBuffer(std::int64_t position) {
  // Grow geometrically, but never beyond the samples still to come.
  const std::int64_t remaining = m_SampleCount - m_SamplesWritten;
  std::int64_t size = std::max<std::int64_t>(static_cast<std::int64_t>(m_Samples.size()) * 2, 4096);
  size = std::min(std::max(size, position + 1), remaining);
  m_Samples.resize(static_cast<std::size_t>(size), 0);
}

void TWave::FlushBlock(std::int32_t SampleCount) {
  RequireOpen();
  // The header goes first, and WriteHeader resets the block count.
  if (m_HeaderPending) WriteHeader();
  // If nothing was stored since the last block, no block is written at all, whatever SampleCount
  // is.
  if (!m_DataPending) return;
  if (SampleCount < 0 || SampleCount > m_SampleCount - m_SamplesWritten) RaiseIndexOutOfRange();
  // Places never stored hold 0, because the buffer is always zero-filled.
  WriteBlock(kWaveSampleBytes * static_cast<std::int64_t>(SampleCount));
  ++m_BlocksWritten;
  m_DataPending = false;
}

void TWave::Finish() {
  if (!IsOpen()) return;
  if (m_HeaderPending) WriteHeader();
  if (m_Header.Channels > 0) {
    // The samples stored after the last block, cut to whole frames.
    std::int64_t tail = m_StoredEnd;
    // Drops a partial last frame. In stereo, with 100 written and 7 stored, 107 % 2 = 1 leaves 6.
    // The min keeps tail from going negative when an odd block left the written count off a frame
    // boundary.
    const std::int64_t excess = (m_SamplesWritten + tail) % m_Header.Channels;
    tail -= std::min(excess, tail);
    if (tail > 0) WriteBlock(kWaveSampleBytes * tail);
  }
  // Only a stream has a header to mend. An empty RiffID means SetupHeader was never called. The
  // cast cannot overflow, since the samples written never exceed kWaveMaxSamples.
  if (m_Stream && !m_Header.RiffID.empty() && m_SamplesWritten < m_SampleCount) {
    // Ended early: the header declares the samples actually in the file.
    m_Header.DataSize = static_cast<std::int32_t>(kWaveSampleBytes * m_SamplesWritten);
    m_Header.RiffSize = m_Header.DataSize + kWaveRiffOverhead;
    const auto bytes = EncodeWaveHeader(m_Header);
    m_Stream->WriteAt(0, bytes.data(), bytes.size());
  }
  m_DataPending = false;
  m_Stream = nullptr;
  m_SampleSink = nullptr;
  // Only the writer's own file is closed; the caller's stream or vector is just let go.
  m_File.reset();
}

// Checks only the header in memory. Unlike SetupHeader, it also requires 1 or 2 channels.
bool TWave::IsValid() const {
  const TWaveHeader& h = m_Header;
  if (h.RiffID != "RIFF" || h.WaveID != "WAVE" || h.FmtID != "fmt " || h.DataID != "data") {
    return false;
  }
  return static_cast<std::int64_t>(h.RiffSize) ==
             static_cast<std::int64_t>(h.DataSize) + kWaveRiffOverhead &&
         h.FmtSize == 16 && h.FormatTag == 1 && (h.Channels == 1 || h.Channels == 2) &&
         h.SampleRate >= 1 &&
         static_cast<std::int64_t>(h.BytesPerSecond) ==
             static_cast<std::int64_t>(h.Channels) * kWaveSampleBytes * h.SampleRate &&
         h.BlockAlign == h.Channels * kWaveSampleBytes && h.BitsPerSample == 16;
}

void TWave::WriteHeader() {
  // The header goes to the start of the file, the blocks after it.
  if (m_Stream) {
    // In sample-vector mode nothing is written, but the header still stops being pending.
    const auto bytes = EncodeWaveHeader(m_Header);
    m_Stream->WriteAt(0, bytes.data(), bytes.size());
  }
  m_BlocksWritten = 0;
  m_HeaderPending = false;
}

void TWave::WriteBlock(std::int64_t ByteCount) {
  const std::int64_t count = ByteCount / kWaveSampleBytes;
  // A block longer than the stored samples is padded with 0.
  if (static_cast<std::int64_t>(m_Samples.size()) < count) {
    m_Samples.resize(static_cast<std::size_t>(count), 0);
  }
  // Samples follow the 44-byte header in order: with 1000 written, the next block starts at byte
  // 2044.
  const std::int64_t position =
      static_cast<std::int64_t>(kWaveHeaderSize) + kWaveSampleBytes * m_SamplesWritten;
  if (m_SampleSink) {
    m_SampleSink->insert(m_SampleSink->end(), m_Samples.begin(), m_Samples.begin() + count);
  } else if constexpr (std::endian::native == std::endian::little) {
    m_Stream->WriteAt(position, m_Samples.data(), static_cast<std::size_t>(ByteCount));
  } else {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(ByteCount));
    for (std::int64_t i = 0; i < count; ++i) {
      const auto v = static_cast<std::uint16_t>(m_Samples[static_cast<std::size_t>(i)]);
      bytes[static_cast<std::size_t>(2 * i)] = static_cast<std::uint8_t>(v);
      bytes[static_cast<std::size_t>(2 * i + 1)] = static_cast<std::uint8_t>(v >> 8);
    }
    m_Stream->WriteAt(position, bytes.data(), bytes.size());
  }
  m_SamplesWritten += count;
  // Samples stored beyond the block move to the front; every place not stored is 0.
  const std::int64_t storedEnd = m_StoredEnd;
  // The stored samples beyond the block: if 5000 were stored and 4096 written, 904 move to the
  // front.
  const std::int64_t remaining = std::max<std::int64_t>(storedEnd - count, 0);
  const auto first = m_Samples.begin();
  if (remaining > 0) std::copy(first + count, first + storedEnd, first);
  // Clears the old places up to the previous stored end, so later blocks read 0 where nothing new
  // was stored.
  std::fill(first + remaining, first + std::max(storedEnd, std::int64_t{0}), std::int16_t{0});
  m_StoredEnd = remaining;
}

}  // namespace korvane
