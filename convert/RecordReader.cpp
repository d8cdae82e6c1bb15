// Reading the samples of chosen signals out of consecutive data records.
#include "RecordReader.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "uDataFile.h"
#include "uEDFFile.h"

namespace korvane {

TRecordReader::TRecordReader(TEDFFile& file, std::vector<int> signals, int64_t skipBytesWorthARead)
    : m_File(file), m_Signals(std::move(signals)), m_Wide(file.FileType() == TDataFileType::BDF) {
  const size_t count = m_Signals.size();
  m_Samples.resize(count);
  m_Offsets.resize(count);
  m_RecordOffsets.resize(count);
  for (size_t i = 0; i < count; ++i) m_Samples[i] = file.Signals(m_Signals[i]).NrSamples();
  try {
    if (m_Wide)
      m_Data24 = file.Data24();
    else
      m_Data = file.Data();
  } catch (...) {
    m_LayoutError = std::current_exception();
    return;
  }
  for (size_t i = 0; i < count; ++i) {
    const TEDFSignalInfo& signal = file.Signals(m_Signals[i]);
    m_Offsets[i] = signal.BufferOffset();
    m_RecordOffsets[i] = signal.RecordOffset();
  }
  // Where the bytes a record read needs end, from the record's start.
  const int64_t sampleBytes = file.SampleBytes();
  int64_t loadedBytes = 0;
  for (const TReadWriteDataChunk& chunk : file.Chunks()) {
    m_NeededBytes = (int64_t{chunk.RecordOffset} + chunk.Count) * sampleBytes;
    loadedBytes += int64_t{chunk.Count} * sampleBytes;
  }
  m_HeaderBytes = file.FileInfo()->HeaderBytes();
  m_RecordSamples = file.RecordSize();
  m_RecordBytes = int64_t{m_RecordSamples} * sampleBytes;
  // When a record holds less than a read is worth besides the loaded samples, whole records
  // are read a span at a time and the chosen samples taken from them, instead of one read
  // a record.
  if (m_RecordBytes > 0 && m_RecordBytes - loadedBytes < skipBytesWorthARead &&
      2 * m_RecordBytes <= kSpanBytes) {
    m_SpanRecords = static_cast<int32_t>(kSpanBytes / m_RecordBytes);
    const size_t spanSamples =
        static_cast<size_t>(m_SpanRecords) * static_cast<size_t>(m_RecordSamples);
    if (m_Wide)
      m_Span24.resize(spanSamples);
    else
      m_Span.resize(spanSamples);
  }
}

// Defined here, so that its code comes with the reader's and not with its users'.
TRecordReader::~TRecordReader() = default;

int64_t TRecordReader::LastRecordHeld() const {
  const int64_t room = m_File.FileSize() - m_HeaderBytes - m_NeededBytes;
  return room < 0 || m_RecordBytes <= 0 ? -1 : room / m_RecordBytes;
}

void TRecordReader::CheckHeld(int32_t record, int32_t span) {
  if (record <= m_CheckedThrough) return;
  const int64_t held = LastRecordHeld();
  if (held < record) throw EDataFileReadData();
  m_CheckedThrough = std::min<int64_t>(held, int64_t{record} + std::max(span, 1) - 1);
}

void TRecordReader::Read(int32_t first, int32_t count, std::span<int16_t* const> out) {
  if (m_Wide && !m_LayoutError) throw EDataFileSampleSize(24);
  ReadAs<int16_t>(first, count, out, m_Data, m_Span);
}

void TRecordReader::Read(int32_t first, int32_t count, std::span<int32_t* const> out) {
  if (!m_Wide && !m_LayoutError) throw EDataFileSampleSize(16);
  ReadAs<int32_t>(first, count, out, m_Data24, m_Span24);
}

template <typename TSample>
void TRecordReader::ReadAs(int32_t first, int32_t count, std::span<TSample* const> out,
                           const std::shared_ptr<std::vector<TSample>>& data,
                           std::vector<TSample>& span) {
  if (m_LayoutError) {
    // As reading record by record: the record's own checks come before the buffer's.
    if (count > 0) m_File.ReadRecord(first);
    std::rethrow_exception(m_LayoutError);
  }
  const size_t signals = m_Signals.size();
  if (m_SpanRecords == 0 || count == 1) {
    for (int32_t i = 0; i < count; ++i) {
      m_File.ReadRecord(first + i);
      for (size_t s = 0; s < signals; ++s) {
        const auto n = static_cast<size_t>(m_Samples[s]);
        if (n > 0)
          std::memcpy(out[s] + static_cast<size_t>(i) * n, data->data() + m_Offsets[s],
                      n * sizeof(TSample));
      }
    }
    return;
  }
  for (int32_t done = 0; done < count;) {
    const int32_t n = std::min(count - done, m_SpanRecords);
    m_File.ReadWholeRecords(first + done, n, std::span<TSample>(span));
    for (int32_t i = 0; i < n; ++i) {
      const TSample* record =
          span.data() + static_cast<size_t>(i) * static_cast<size_t>(m_RecordSamples);
      for (size_t s = 0; s < signals; ++s) {
        const auto samples = static_cast<size_t>(m_Samples[s]);
        if (samples > 0)
          std::memcpy(out[s] + static_cast<size_t>(done + i) * samples, record + m_RecordOffsets[s],
                      samples * sizeof(TSample));
      }
    }
    done += n;
  }
}

}  // namespace korvane
