// RIFF/WAVE writer for 16-bit PCM samples with one or two channels.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "FileStream.h"

namespace korvane {

// The writer's own sample array type.
using TData = std::vector<std::int16_t>;

// The 44-byte header. In memory the tags are texts; on disk every integer is little-endian.
struct TWaveHeader {
  std::string RiffID;               // "RIFF"
  std::int32_t RiffSize = 0;        // DataSize + kWaveRiffOverhead
  std::string WaveID;               // "WAVE"
  std::string FmtID;                // "fmt "
  std::int32_t FmtSize = 0;         // 16
  std::uint16_t FormatTag = 0;      // 1: PCM
  std::uint16_t Channels = 0;       // 1 mono, 2 stereo
  std::int32_t SampleRate = 0;      // samples per second per channel
  std::int32_t BytesPerSecond = 0;  // Channels x 2 x SampleRate
  std::uint16_t BlockAlign = 0;     // Channels x 2
  std::uint16_t BitsPerSample = 0;  // 16
  std::string DataID;               // "data"
  std::int32_t DataSize = 0;        // 2 x sample count
};

inline constexpr std::size_t kWaveHeaderSize = 44;
// Bytes of one sample of one channel: 16-bit PCM.
inline constexpr std::int32_t kWaveSampleBytes = 2;
// What RiffSize counts besides the samples: "WAVE" (4), the fmt chunk (8 + 16) and the data
// chunk's header (8), all of the header after the RIFF size field itself.
inline constexpr std::int32_t kWaveRiffOverhead = 36;
// The most samples (all channels together) whose sizes fit the header's 32-bit fields.
inline constexpr std::int64_t kWaveMaxSamples =
    (std::int64_t{std::numeric_limits<std::int32_t>::max()} - kWaveRiffOverhead) / kWaveSampleBytes;

// The header as it is written to disk, field by field.
std::array<std::uint8_t, kWaveHeaderSize> EncodeWaveHeader(const TWaveHeader& header);

// Mends the sizes of a WAV file whose writer could not finish (its own write failed, as on a
// full disk): cuts the file to the whole frames of `channels` channels after the header and
// rewrites RiffSize and DataSize to the samples left. Returns false, changing nothing, when
// the file does not hold a whole header. Raises EFOpenError or EWriteError naming the file.
bool RepairWaveSizes(const std::string& fileName, std::uint16_t channels);
// The same for WAV bytes in any stream; raises what the stream raises.
bool RepairWaveSizes(TStream& stream, std::uint16_t channels);

// Writes a WAV file (or the same bytes into a stream, such as one in memory) block by block. The caller announces rate, channels and the total
// sample count (SetupHeader), stores samples by absolute index (SetSample, stereo samples
// interleaved, channel 1 first), writes every complete block (FlushBlock) and ends with
// Finish, which also repairs the header of a file that ended early.
//
// Only the samples not yet written are held in memory: Samples holds the samples from
// absolute index SamplesWritten() on.
class TWave {
public:
  TWave();
  ~TWave();  // closes the file; writes nothing
  TWave(const TWave&) = delete;
  TWave& operator=(const TWave&) = delete;

  const std::string& FileName() const { return m_FileName; }
  const TData& Samples() const { return m_Samples; }
  const TWaveHeader& Header() const { return m_Header; }
  bool HeaderPending() const { return m_HeaderPending; }
  bool DataPending() const { return m_DataPending; }
  std::int32_t BlocksWritten() const { return m_BlocksWritten; }
  // Samples written to the file so far (all channels).
  std::int64_t SamplesWritten() const { return m_SamplesWritten; }
  // A file or a stream is open.
  bool IsOpen() const;

  // Creates the file (replacing an existing one). ".wav" is appended when Name does not
  // contain ".wav" anywhere (case-sensitive). Opening the name already open does nothing.
  // Raises EFCreateError naming the file and the reason; the writer then has no file.
  void OpenFile(const std::string& Name);
  // OpenFile under exactly Name, with no ".wav" appended: for a name the user gave as it is.
  void OpenFileAsNamed(const std::string& Name);
  // Writes into `stream` instead of a file, from its first byte on: the stream is emptied
  // first, as a created file is, and holds the same bytes the file would. The stream is the
  // caller's and must outlive the writing; Finish (or the writer's end) lets go of it.
  // FileName() is then empty.
  void OpenStream(TStream& stream);
  // Hands the samples to `samples` instead of writing WAV bytes (a sound played from memory):
  // emptied first, it ends up holding the samples the file's data would, in the machine's
  // byte order, and no header. The vector is the caller's and must outlive the writing;
  // Finish (or the writer's end) lets go of it.
  void OpenSamples(std::vector<std::int16_t>& samples);
  // Fills the header for SampleCount samples of all channels together (a stereo file of
  // n frames has 2n samples) and starts an empty buffer; nothing is written yet.
  // Raises ERangeError "WAV data size out of range" when SampleCount is negative or its
  // byte size does not fit the header's 32-bit sizes.
  void SetupHeader(std::int32_t SampleRate, std::uint16_t Channels, std::int32_t SampleCount);
  // Stores sample Index (0 .. SampleCount - 1, not yet written). Outside that range:
  // ERangeError "Index out of range".
  void SetSample(std::int32_t Index, std::int16_t Value) {
    const std::int64_t position = static_cast<std::int64_t>(Index) - m_SamplesWritten;
    if (position < 0 || Index >= m_SampleCount) RaiseIndexOutOfRange();
    if (position >= static_cast<std::int64_t>(m_Samples.size())) GrowBuffer(position);
    m_Samples[static_cast<std::size_t>(position)] = Value;
    if (position >= m_StoredEnd) m_StoredEnd = position + 1;
    m_DataPending = true;
  }
  // Stores Values as the samples from Index on: the same as SetSample for each of them,
  // checked once for the whole run.
  void SetSamples(std::int32_t Index, std::span<const std::int16_t> Values);
  // Writes the header if it is pending, then (when a sample was stored since the last
  // block) the next SampleCount samples as one block; samples never stored are written
  // as 0. Raises ERangeError "Index out of range" when the block would pass the announced
  // total, EWriteError naming the file when a write fails, and EInvalidOperation when no
  // file is open.
  void FlushBlock(std::int32_t SampleCount);
  // Ends the file: writes the header if it is still pending and the stored samples not
  // yet written (up to the last one stored, whole frames only). When the file then holds
  // fewer samples than announced (a run that ended early), the header's RiffSize and
  // DataSize are rewritten to the samples in the file, so the file stays playable. Closes
  // the file. Does nothing when no file is open. Raises EWriteError naming the file.
  void Finish();
  // The header in memory has the four tags, consistent sizes, PCM, 1 or 2 channels,
  // 16 bits and a rate of at least 1 Hz.
  bool IsValid() const;

private:
  [[noreturn]] static void RaiseIndexOutOfRange();
  void GrowBuffer(std::int64_t position);
  void WriteHeader();
  void WriteBlock(std::int64_t ByteCount);
  void RequireOpen() const;

  std::string m_FileName;
  TData m_Samples;
  TWaveHeader m_Header;
  std::unique_ptr<TFileStream> m_File;  // the file the writer opened, if any
  TStream* m_Stream = nullptr;          // where the bytes go: m_File or the caller's stream
  std::vector<std::int16_t>* m_SampleSink = nullptr;  // or where the samples go
  bool m_HeaderPending = false;
  bool m_DataPending = false;
  std::int32_t m_BlocksWritten = 0;
  // Announced sample count, samples in the file, and stored extent of m_Samples.
  std::int64_t m_SampleCount = 0;
  std::int64_t m_SamplesWritten = 0;
  std::int64_t m_StoredEnd = 0;
};

}  // namespace korvane
