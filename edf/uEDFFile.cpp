// The EDF data file engine: opens, checks, reads, creates and writes EDF and EDF+ files.
#include "uEDFFile.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <optional>

#include "Exceptions.h"
#include "SysUtils.h"
#include "uDataFile.h"
#include "udDisk.h"
#include "udStr.h"

// Samples are stored little-endian and copied between file and buffer as raw bytes.
static_assert(std::endian::native == std::endian::little,
              "the record buffer is filled straight from the file's little-endian samples");

namespace korvane {

namespace {

constexpr std::string_view kUnitName = "uEDF";
constexpr std::string_view kNotOpenText = "Data file is not open";

// A record whose byte count does not fit 32 bits cannot be laid out.
constexpr int64_t kMaxLayoutRecordBytes = INT32_MAX;
// Largest record laid out for a file that holds no complete record: such a file gives no
// measure of its own, and the header alone must not ask for an arbitrary buffer.
constexpr int64_t kMaxRecordBytesWithoutData = int64_t{16} << 20;

constexpr std::string_view kStatusNames[kEDFFileStatusCount] = {
    "esHeaderInvalid",  "esSignalHeaderInvalid", "esNoRecordCount",
    "esRecordTooLarge", "esRecordTooShort",      "esFileSizeMismatch",
};

// A valid field's text padded or cut to its width. A field that is not valid keeps the text
// the file held (blanks where it held none, as in a new file): a header written back never
// blanks out what the model could not read.
std::string FieldText(bool valid, const std::string& text, const std::string& asRead, int width) {
  return valid ? PadRight(text, width) : PadRight(asRead, width);
}

// Zero bytes for the gaps of an appended record.
constexpr std::size_t kZeroBlockBytes = 12288;
const unsigned char kZeroBlock[kZeroBlockBytes] = {};

// A 24-bit little-endian two's complement sample as a 32-bit integer.
inline int32_t Sample24(const unsigned char* bytes) {
  const uint32_t raw = uint32_t{bytes[0]} | (uint32_t{bytes[1]} << 8) | (uint32_t{bytes[2]} << 16);
  return static_cast<int32_t>(raw << 8) >> 8;  // the top bit of the 24 is the sign
}

// Samples of `Bytes` bytes (2 or 3, little-endian) as 32-bit integers.
template <int Bytes>
void WidenSamples(const unsigned char* __restrict bytes, int32_t* __restrict out,
                  std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if constexpr (Bytes == 3) {
      out[i] = Sample24(bytes + 3 * i);
    } else {
      out[i] = static_cast<int16_t>(
          static_cast<uint16_t>(bytes[2 * i] | (static_cast<unsigned>(bytes[2 * i + 1]) << 8)));
    }
  }
}

// The `count` samples of `Bytes` bytes that lie packed at the end of the storage of
// out[0..count) become out's 32-bit values, in place. A block is copied aside before it is
// widened; its values reach at most the bytes of itself and of the blocks before it, never
// those of a later block.
template <int Bytes>
void WidenInPlace(int32_t* out, std::size_t count) {
  constexpr std::size_t kBlock = 4096;
  unsigned char block[Bytes * kBlock];
  const unsigned char* packed =
      reinterpret_cast<const unsigned char*>(out) + (sizeof(int32_t) - Bytes) * count;
  for (std::size_t done = 0; done < count; done += kBlock) {
    const std::size_t n = std::min(kBlock, count - done);
    std::memcpy(block, packed + Bytes * done, Bytes * n);
    WidenSamples<Bytes>(block, out + done, n);
  }
}

// Where the packed samples of a record go in a buffer of `count` 32-bit samples before they
// are widened (see WidenInPlace).
template <int Bytes>
unsigned char* PackedArea(int32_t* out, std::size_t count) {
  return reinterpret_cast<unsigned char*>(out) + (sizeof(int32_t) - Bytes) * count;
}

// 32-bit samples as 24-bit little-endian ones (the low 24 bits of each; WriteRecord has
// refused any value those do not hold).
void NarrowTo24(const int32_t* samples, std::size_t count, std::vector<unsigned char>& bytes) {
  bytes.resize(3 * count);
  for (std::size_t i = 0; i < count; ++i) {
    const auto v = static_cast<uint32_t>(samples[i]);
    bytes[3 * i] = static_cast<unsigned char>(v & 0xFF);
    bytes[3 * i + 1] = static_cast<unsigned char>((v >> 8) & 0xFF);
    bytes[3 * i + 2] = static_cast<unsigned char>((v >> 16) & 0xFF);
  }
}

// The number of data records the header declares (-1 for none), when its text is a number.
std::optional<int64_t> DeclaredRecordCount(const TCustomEDFFileInfo& info) {
  int64_t declared = 0;
  if (!TryStrToInt64(Trim(info.RawHeader().NrDataRecords), declared)) return std::nullopt;
  return declared;
}

}  // namespace

// ---- TEDFFileStatusSet ------------------------------------------------------------------

std::string_view EDFFileStatusName(TEDFFileStatus status) {
  return status < kEDFFileStatusCount ? kStatusNames[status] : std::string_view("?");
}

std::vector<std::string_view> TEDFFileStatusSet::Names() const {
  std::vector<std::string_view> names;
  for (int k = 0; k < kEDFFileStatusCount; ++k)
    if (Has(static_cast<TEDFFileStatus>(k))) names.push_back(kStatusNames[k]);
  return names;
}

std::string TEDFFileStatusSet::ToString() const {
  if (Empty()) return "-";
  std::string text;
  for (std::string_view name : Names()) {
    if (!text.empty()) text += ", ";
    text += name;
  }
  return text;
}

// ---- TCustomEDFFile: set-up -------------------------------------------------------------

TCustomEDFFile::TCustomEDFFile() = default;

TCustomEDFFile::~TCustomEDFFile() {
  try {
    Close();
  } catch (...) {
    // A header that cannot be written back must not escape a destructor.
  }
  // A file abandoned while being created, or whose header could not be written, is released too.
  ReleaseStream();
}

void TCustomEDFFile::SetFileName(const std::string& value) {
  if (m_Active || m_Creating) throw EDataFileIsOpen();
  m_FileName = value;
  m_Compressed = IsFileCompressed(value);
}

void TCustomEDFFile::SetReadOnly(bool value) {
  if (m_Active || m_Creating) throw EDataFileIsOpen();
  m_ReadOnly = value;
}

void TCustomEDFFile::SetStrict(bool value) {
  m_Strict = value;
  if (!(m_Active || m_Creating)) return;
  if (m_FileInfo) m_FileInfo->SetStrict(value);
  for (auto& signal : m_Signals) signal->SetStrict(value);
  m_Valid = HeaderValid() && SignalsValid();
  // A file that was opened invalid has no record size; once the new rule makes it valid it
  // gets the one an open would have given it, or its records would be counted as none and
  // the size rules could not be checked.
  if (m_Active && m_Valid && m_RecordSize <= 0 && !CalcRecordSize(FileSize())) {
    m_Valid = false;
    m_FileStatus.Add(esRecordTooLarge);
  }
  KeepRecordCount();
}

void TCustomEDFFile::SetDecimalSeparator(char value) {
  m_DecimalSeparator = value;
  if (!m_FileInfo) return;
  m_FileInfo->SetDecimalSeparator(value);
  m_FileInfo->Reparse();
  for (auto& signal : m_Signals) {
    signal->SetDecimalSeparator(value);
    signal->Reparse();
  }
  KeepRecordCount();
}

void TCustomEDFFile::SetThousandSeparator(char value) {
  m_ThousandSeparator = value;
  if (!m_FileInfo) return;
  m_FileInfo->SetThousandSeparator(value);
  m_FileInfo->Reparse();
  for (auto& signal : m_Signals) {
    signal->SetThousandSeparator(value);
    signal->Reparse();
  }
  KeepRecordCount();
}

void TCustomEDFFile::SetActive(bool value) {
  if (value && !m_Active) {
    Open();
  } else if (!value && m_Active) {
    Close();
  }
}

void TCustomEDFFile::SetCreating(bool value) { m_Creating = value; }

// ---- Validity and modification ----------------------------------------------------------

bool TCustomEDFFile::HeaderValid() const {
  return (m_Active || m_Creating) && m_FileInfo && m_FileInfo->IsValid();
}

bool TCustomEDFFile::SignalsValid() const {
  if (!(m_Active || m_Creating) || m_Signals.empty()) return false;
  return std::all_of(m_Signals.begin(), m_Signals.end(),
                     [](const auto& signal) { return signal->IsValid(); });
}

bool TCustomEDFFile::HeaderModified() const {
  return (m_Active || m_Creating) && m_FileInfo && m_FileInfo->Modified();
}

bool TCustomEDFFile::SignalsModified() const {
  if (!(m_Active || m_Creating)) return false;
  return std::any_of(m_Signals.begin(), m_Signals.end(),
                     [](const auto& signal) { return signal->Modified(); });
}

bool TCustomEDFFile::Modified() const { return HeaderModified() || SignalsModified(); }

bool TCustomEDFFile::IsValid() {
  if (m_Active) return m_Valid;
  if (m_Creating) return HeaderValid() && SignalsValid();
  try {
    Open();
  } catch (...) {
    Close();
    throw;
  }
  const bool valid = m_Valid;
  Close();
  return valid;
}

// ---- Models -----------------------------------------------------------------------------

TEDFSignalInfo& TCustomEDFFile::Signals(int index) const {
  if (index < 0 || index >= SignalCount())
    throw ERangeError("List index out of bounds (" + std::to_string(index) + ")");
  return *m_Signals[static_cast<std::size_t>(index)];
}

std::unique_ptr<TEDFSignalInfo> TCustomEDFFile::MakeSignalModel() {
  auto signal = std::make_unique<TEDFSignalInfo>();
  signal->SetFileType(m_FileType);
  signal->SetStrict(m_Strict);
  signal->SetOnSelectionChange([this](TCustomEDFSignalInfo& sender) { SelectionChanged(&sender); });
  return signal;
}

void TCustomEDFFile::AppendSignal(std::unique_ptr<TEDFSignalInfo> signal) {
  m_Signals.push_back(std::move(signal));
}

int64_t TCustomEDFFile::FileSize() const {
  Assert(m_Stream != nullptr, kNotOpenText, kUnitName);
  return m_Stream->Size();
}

std::unique_ptr<TStream> TCustomEDFFile::OpenStream(TFileMode mode) const {
  if (m_StreamOpener) return m_StreamOpener(m_FileName, mode);
  return std::make_unique<TFileStream>(m_FileName, mode);
}

void TCustomEDFFile::ReleaseStream() noexcept { m_Stream.reset(); }

// ---- Open and close ---------------------------------------------------------------------

void TCustomEDFFile::Open() {
  if (m_Active) return;
  if (m_Creating) {
    // A new file is always made empty: whatever could not be deleted before is replaced.
    if (!m_Stream) m_Stream = OpenStream(TFileMode::fmCreate);
    return;
  }
  if (m_ReadOnly) {
    m_Stream = OpenStream(TFileMode::fmOpenReadShareDenyWrite);
  } else if (FileExists(m_FileName)) {
    m_Stream = OpenStream(TFileMode::fmOpenReadWriteExclusive);
  } else {
    m_Stream = OpenStream(TFileMode::fmCreate);
  }

  try {
    m_Active = true;
    m_Valid = false;
    m_RecordSize = 0;
    DropLayout();
    const int64_t fileSize = m_Stream->Size();
    ReadFileHeader(fileSize);
    ReadSignalHeaders(fileSize);

    m_Valid = HeaderValid() && SignalsValid();
    if (m_Valid) {
      m_FileStatus = {};
    } else if (HeaderValid()) {
      m_FileStatus = {esSignalHeaderInvalid};
    } else {
      m_FileStatus = {esHeaderInvalid};
    }
    if (!m_Valid && !m_Strict && DetectNumberFormat()) m_Valid = HeaderValid() && SignalsValid();

    if (m_Valid && !CalcRecordSize(fileSize)) {
      // The header asks for a record larger than the engine lays out for this file.
      m_Valid = false;
      m_FileStatus.Add(esRecordTooLarge);
    }
    if (!m_Valid) {
      m_RecordSize = 0;
      DropLayout();
      m_FileInfo->StoreNrDataRecords(0);
      return;
    }
    m_FileInfo->StoreNrDataRecords(CountRecords(fileSize));
    SelectionChanged(this);
  } catch (...) {
    // A header read that fails half-way must not be written back over the file.
    m_Active = false;
    m_Valid = false;
    ReleaseStream();
    throw;
  }
}

void TCustomEDFFile::Close() {
  if (!m_Active) return;
  // A modified header goes back also when some fields are not valid: those keep the text
  // the file held, so the valid changes are not lost. A file opened for reading cannot be
  // written at all.
  if (Modified() && !m_ReadOnly) WriteHeader();
  ReleaseStream();
  m_Active = false;
}

void TCustomEDFFile::ReadFileHeader(int64_t fileSize) {
  m_FileInfo = CreateFileInfo();
  m_FileInfo->SetStrict(m_Strict);
  m_CurrentRecord = -1;
  m_FileType = TDataFileType::EDF;

  TEDFHeaderRec rec;
  if (fileSize >= kEDFHeaderSize) {
    std::string bytes(kEDFHeaderSize, ' ');
    if (m_Stream->ReadAt(0, bytes.data(), bytes.size()) == bytes.size())
      rec = TEDFHeaderRec::FromBytes(bytes);
  }
  m_FileInfo->SetHeaderRecord(rec);
  // The Version field says how wide the samples are; the signal models made next check
  // their digital limits against that width.
  m_FileType = m_FileInfo->FileType();

  if (m_FileInfo->GetFieldValid(efNrSignals)) {
    const int64_t headerBytes = EDFHeaderBytes(m_FileInfo->NrSignals());
    m_FileInfo->SetDataExists(fileSize > headerBytes);
  } else {
    m_FileInfo->SetDataExists(false);
  }
}

void TCustomEDFFile::ReadSignalHeaders(int64_t fileSize) {
  m_Signals.clear();
  if (!m_FileInfo->GetFieldValid(efNrSignals)) return;
  // The field is four characters wide, so a file names at most 9999 signals.
  const int32_t count = m_FileInfo->NrSignals();
  if (count <= 0) return;
  m_Signals.reserve(static_cast<std::size_t>(count));
  for (int32_t i = 0; i < count; ++i) AppendSignal(MakeSignalModel());

  const int64_t headerBytes = EDFHeaderBytes(count);
  if (fileSize < headerBytes) return;  // the models stay unparsed and invalid

  m_CurrentRecord = -1;
  std::string header(static_cast<std::size_t>(headerBytes), ' ');
  const std::size_t got = m_Stream->ReadAt(0, header.data(), header.size());
  if (got != header.size()) return;  // the file shrank meanwhile
  for (int32_t i = 0; i < count; ++i) {
    TEDFSignalInfo& signal = *m_Signals[static_cast<std::size_t>(i)];
    signal.SetHeaderRecord(TEDFSignalHeaderRec::FromBytes(header, count, i));
    signal.SetDataExists(m_FileInfo->DataExists());
  }
}

bool TCustomEDFFile::DetectNumberFormat() {
  const bool durationInvalid = !m_FileInfo->GetFieldValid(efSampleRecDuration);
  bool needed = durationInvalid;
  for (const auto& signal : m_Signals)
    needed = needed || !signal->GetFieldValid(esfPhysimin) || !signal->GetFieldValid(esfPhysimax);
  if (!needed) return false;

  char decimal = '\0';
  char thousand = '\0';
  try {
    bool found = false;
    for (bool force : {false, true}) {
      auto offer = [&](const std::string& text) {
        if (!found) found = DetectSeparators(text, decimal, thousand, force);
      };
      if (durationInvalid) offer(m_FileInfo->RawHeader().SampleRecDuration);
      for (const auto& signal : m_Signals) {
        if (!signal->GetFieldValid(esfPhysimin)) offer(signal->RawHeader().Physimin);
        if (!signal->GetFieldValid(esfPhysimax)) offer(signal->RawHeader().Physimax);
      }
      if (found) break;
    }
  } catch (const EConvertError&) {
    return false;  // the texts are no numbers of any format; the file stays invalid
  }
  SetDecimalSeparator(decimal);
  SetThousandSeparator(thousand);
  return true;
}

bool TCustomEDFFile::CalcRecordSize(int64_t fileSize) {
  DropLayout();
  m_RecordSize = 0;
  int64_t samples = 0;
  for (const auto& signal : m_Signals) samples += signal->NrSamples();
  const int64_t recordBytes = samples * SampleBytes();
  if (samples <= 0 || recordBytes > kMaxLayoutRecordBytes) return false;
  if (fileSize >= 0) {
    const int64_t dataBytes = fileSize - m_FileInfo->HeaderBytes();
    if (recordBytes > dataBytes && recordBytes > kMaxRecordBytesWithoutData) return false;
  }
  m_RecordSize = static_cast<int32_t>(samples);
  return true;
}

void TCustomEDFFile::DropLayout() {
  m_CurrentRecord = -1;
  m_Buffer.reset();
  m_Buffer24.reset();
  m_Chunks.clear();
}

int32_t TCustomEDFFile::CountRecords(int64_t fileSize) const {
  if (m_RecordSize <= 0) return 0;
  const int64_t dataBytes = fileSize - m_FileInfo->HeaderBytes();
  if (dataBytes <= 0) return 0;
  const int64_t records = dataBytes / m_RecordSize / SampleBytes();
  return static_cast<int32_t>(std::min<int64_t>(records, INT32_MAX));
}

void TCustomEDFFile::KeepRecordCount() {
  if (!m_Active || !m_FileInfo || !m_Stream) return;
  m_FileInfo->StoreNrDataRecords(m_Valid ? CountRecords(m_Stream->Size()) : 0);
}

// ---- Record layout and reading ----------------------------------------------------------

void TCustomEDFFile::SelectionChanged(const void* /*sender*/) {
  DropLayout();
  if (!m_Valid || m_RecordSize <= 0) return;

  int64_t recordOffset = 0;
  int64_t bufferOffset = 0;
  bool runOpen = false;
  TReadWriteDataChunk run;
  std::vector<TReadWriteDataChunk> chunks;
  for (auto& signal : m_Signals) {
    const int64_t samples = signal->NrSamples();
    if (samples <= 0 || recordOffset + samples > m_RecordSize) {
      // The signals no longer add up to the record laid out at Open: no layout.
      for (auto& s : m_Signals) s->SetBufferOffset(-1);
      return;
    }
    signal->SetRecordOffset(static_cast<int32_t>(recordOffset));
    if (signal->Selected() || m_Compressed) {
      signal->SetBufferOffset(static_cast<int32_t>(bufferOffset));
      if (runOpen) {
        run.Count += static_cast<int32_t>(samples);
      } else {
        run = {static_cast<int32_t>(recordOffset), static_cast<int32_t>(bufferOffset),
               static_cast<int32_t>(samples)};
        runOpen = true;
      }
      bufferOffset += samples;
    } else {
      signal->SetBufferOffset(-1);
      if (runOpen) chunks.push_back(run);
      runOpen = false;
    }
    recordOffset += samples;
  }
  if (runOpen) chunks.push_back(run);
  if (bufferOffset > 0) {
    if (m_FileType == TDataFileType::BDF)
      m_Buffer24 = std::make_shared<TDynIntegerArray>(static_cast<std::size_t>(bufferOffset));
    else
      m_Buffer = std::make_shared<TDynSmallIntArray>(static_cast<std::size_t>(bufferOffset));
  }
  m_Chunks = std::move(chunks);
}

std::shared_ptr<TDynSmallIntArray> TCustomEDFFile::Data() {
  if (m_FileType == TDataFileType::BDF) throw EDataFileSampleSize(24);
  if (!m_Buffer) SelectionChanged(this);
  if (!m_Buffer) throw EDataFileBufferAllocation();
  return m_Buffer;
}

std::shared_ptr<TDynIntegerArray> TCustomEDFFile::Data24() {
  if (m_FileType != TDataFileType::BDF) throw EDataFileSampleSize(16);
  if (!m_Buffer24) SelectionChanged(this);
  if (!m_Buffer24) throw EDataFileBufferAllocation();
  return m_Buffer24;
}

int64_t TCustomEDFFile::LoadedSamples() {
  return m_FileType == TDataFileType::BDF ? static_cast<int64_t>(Data24()->size())
                                          : static_cast<int64_t>(Data()->size());
}

int64_t TCustomEDFFile::RecordStart(int32_t index) const {
  return int64_t{m_FileInfo->HeaderBytes()} + int64_t{index} * m_RecordSize * SampleBytes();
}

void TCustomEDFFile::ReadRecord(int32_t index) {
  // Misuse is reported even when the record asked for is the one already loaded.
  if (!m_Active) throw EDataFileHeaderInvalid();
  if (index < 0 || index >= m_FileInfo->NrDataRecords()) throw EDataFileReadData();
  if (index == m_CurrentRecord) return;
  if (m_Chunks.empty() || !(m_Buffer || m_Buffer24)) {
    m_CurrentRecord = index;
    return;
  }
  const int64_t start = RecordStart(index);
  if (m_FileType == TDataFileType::BDF) {
    // The chunks' bytes are read packed into the end of the second array and widened
    // there in place; the array becomes the buffer only when every read is complete.
    const std::size_t count = m_Buffer24->size();
    m_ReadBuffer24.resize(count);
    unsigned char* packed = PackedArea<kBDFSampleBytes>(m_ReadBuffer24.data(), count);
    for (const TReadWriteDataChunk& chunk : m_Chunks) {
      const std::size_t bytes = static_cast<std::size_t>(chunk.Count) * kBDFSampleBytes;
      const std::size_t got =
          m_Stream->ReadAt(start + int64_t{chunk.RecordOffset} * kBDFSampleBytes,
                           packed + std::size_t{kBDFSampleBytes} * chunk.BufferOffset, bytes);
      if (got != bytes) throw EDataFileReadData();
    }
    WidenInPlace<kBDFSampleBytes>(m_ReadBuffer24.data(), count);
    m_Buffer24->swap(m_ReadBuffer24);
    m_CurrentRecord = index;
    return;
  }
  // The chunks fill the whole buffer. They are read into a second array that becomes the
  // buffer only when every read is complete, so a file that shrank since it was opened
  // leaves the buffer and CurrentRecord as they were.
  m_ReadBuffer.resize(m_Buffer->size());
  int16_t* samples = m_ReadBuffer.data();
  for (const TReadWriteDataChunk& chunk : m_Chunks) {
    const std::size_t bytes = static_cast<std::size_t>(chunk.Count) * kEDFSampleBytes;
    const std::size_t got = m_Stream->ReadAt(start + int64_t{chunk.RecordOffset} * kEDFSampleBytes,
                                             samples + chunk.BufferOffset, bytes);
    if (got != bytes) throw EDataFileReadData();
  }
  m_Buffer->swap(m_ReadBuffer);
  m_CurrentRecord = index;
}

std::size_t TCustomEDFFile::WholeRecordBytes(int32_t first, int32_t count,
                                             std::size_t outSize) const {
  if (!m_Active || m_Stream == nullptr) throw EDataFileHeaderInvalid();
  if (first < 0 || count < 0 || count > m_FileInfo->NrDataRecords() - first)
    throw EDataFileReadData();
  const auto samples = static_cast<std::size_t>(count) * static_cast<std::size_t>(m_RecordSize);
  Assert(outSize >= samples, "Buffer too small for the records", kUnitName);
  return samples * static_cast<std::size_t>(SampleBytes());
}

void TCustomEDFFile::ReadWholeRecords(int32_t first, int32_t count, std::span<int16_t> out) const {
  if (m_FileType == TDataFileType::BDF) throw EDataFileSampleSize(24);
  const std::size_t bytes = WholeRecordBytes(first, count, out.size());
  if (m_Stream->ReadAt(RecordStart(first), out.data(), bytes) != bytes) throw EDataFileReadData();
}

void TCustomEDFFile::ReadWholeRecords(int32_t first, int32_t count, std::span<int32_t> out) const {
  const std::size_t bytes = WholeRecordBytes(first, count, out.size());
  const std::size_t samples = bytes / static_cast<std::size_t>(SampleBytes());
  // One read into the end of `out`, then widened in place.
  if (m_FileType == TDataFileType::BDF) {
    unsigned char* packed = PackedArea<kBDFSampleBytes>(out.data(), samples);
    if (m_Stream->ReadAt(RecordStart(first), packed, bytes) != bytes) throw EDataFileReadData();
    WidenInPlace<kBDFSampleBytes>(out.data(), samples);
  } else {
    unsigned char* packed = PackedArea<kEDFSampleBytes>(out.data(), samples);
    if (m_Stream->ReadAt(RecordStart(first), packed, bytes) != bytes) throw EDataFileReadData();
    WidenInPlace<kEDFSampleBytes>(out.data(), samples);
  }
}

// ---- Creating and writing ---------------------------------------------------------------

void TCustomEDFFile::CreateNew(int32_t numberOfSignals, bool overwrite) {
  Assert(numberOfSignals >= 1, "Number of signals should be > 0", kUnitName);
  if (m_Active) throw EDataFileIsOpen();
  if (Trim(m_FileName).empty()) throw EDataFile();
  const bool exists = FileExists(m_FileName);
  if (exists && !overwrite) throw EDataFileExists();

  // A creation abandoned before its header was committed gives up its file.
  ReleaseStream();
  // A file another stream holds cannot be deleted; creating it then reports that it is in use.
  if (exists && !IsFileInUse(m_FileName)) DeleteFile(m_FileName);
  m_ReadOnly = false;
  m_Valid = false;
  m_FileStatus = {};
  m_RecordSize = 0;
  DropLayout();
  m_FileType = TDataFileType::EDF;  // new files are EDF files
  m_FileInfo = CreateFileInfo();
  m_Signals.clear();
  SetCreating(true);
}

void TCustomEDFFile::WriteHeader() {
  const bool headerModified = HeaderModified();
  const bool signalsModified = SignalsModified();
  if ((headerModified || signalsModified) && m_ReadOnly && m_Active) throw EDataFileReadOnly();
  if (headerModified) WriteFileHeader();
  if (signalsModified) WriteSignalHeaders();
  if (m_Creating && IsValid()) {
    SetCreating(false);
    m_Active = true;
    m_Valid = true;
    CalcRecordSize(-1);  // the caller's own layout: only the 32-bit limit applies
    m_FileInfo->SetNrDataRecords(0);
  }
}

void TCustomEDFFile::WriteFileHeader() {
  Assert(m_Stream != nullptr, kNotOpenText, kUnitName);
  m_CurrentRecord = -1;
  const TCustomEDFFileInfo& info = *m_FileInfo;
  std::string header;
  header.reserve(kEDFHeaderSize);
  try {
    auto field = [&](int index, const std::string& text) {
      header += FieldText(info.GetFieldValid(index), text, info.RawHeader().Field(index),
                          kEDFHeaderFields[index].Width);
    };
    auto valid = [&](int index) { return info.GetFieldValid(index); };
    field(efVersion, info.Version());
    field(efPatient, info.GetPatient());
    field(efRecording, info.GetRecording());
    field(efStartDate, valid(efStartDate) ? FormatDateTime("dd.mm.yy", info.StartDate()) : "");
    field(efStartTime, valid(efStartTime) ? FormatDateTime("hh.nn.ss", info.StartTime()) : "");
    field(efHeaderBytes, IntToStr(info.HeaderBytes()));
    field(efReserved, info.Reserved());
    // An open file that is not valid has had no records counted: its header's count stays.
    if (m_Active && !m_Valid)
      header += PadRight(info.RawHeader().NrDataRecords, kEDFHeaderFields[efNrDataRecords].Width);
    else
      field(efNrDataRecords, IntToStr(info.NrDataRecords()));
    field(efSampleRecDuration,
          valid(efSampleRecDuration)
              ? FloatToWidth(info.SampleRecDuration(), kEDFHeaderFields[efSampleRecDuration].Width,
                             info.DecimalSeparator(), info.ThousandSeparator())
              : "");
    field(efNrSignals, IntToStr(info.NrSignals()));
  } catch (...) {
    // The fields before the one that could not be written reach the file.
    m_Stream->WriteAt(0, header.data(), header.size());
    throw;
  }
  m_Stream->WriteAt(0, header.data(), header.size());
  m_FileInfo->ClearModified();
}

void TCustomEDFFile::WriteSignalHeaders() {
  Assert(m_Stream != nullptr, kNotOpenText, kUnitName);
  m_CurrentRecord = -1;
  std::string header;
  header.reserve(m_Signals.size() * kEDFSignalHeaderSize);
  try {
    for (int index = 0; index < kEDFFieldCount; ++index) {
      const int width = kEDFSignalHeaderFields[index].Width;
      for (const auto& signal : m_Signals) {
        const bool valid = signal->GetFieldValid(index);
        std::string text;
        if (valid) {
          switch (index) {
            case esfSignalLabel: text = signal->SignalLabel(); break;
            case esfTransducertype: text = signal->Transducertype(); break;
            case esfPhysidim: text = signal->Physidim(); break;
            case esfPhysimin:
              text = FloatToWidth(signal->Physimin(), width, signal->DecimalSeparator(),
                                  signal->ThousandSeparator());
              break;
            case esfPhysimax:
              text = FloatToWidth(signal->Physimax(), width, signal->DecimalSeparator(),
                                  signal->ThousandSeparator());
              break;
            case esfDigimin: text = IntToStr(signal->Digimin()); break;
            case esfDigimax: text = IntToStr(signal->Digimax()); break;
            case esfPrefilter: text = signal->Prefilter(); break;
            case esfNrSamples: text = IntToStr(signal->NrSamples()); break;
            case esfReserved: text = signal->Reserved(); break;
          }
        }
        header += FieldText(valid, text, signal->RawHeader().Field(index), width);
      }
    }
  } catch (...) {
    m_Stream->WriteAt(kEDFHeaderSize, header.data(), header.size());
    throw;
  }
  m_Stream->WriteAt(kEDFHeaderSize, header.data(), header.size());
  for (auto& signal : m_Signals) signal->ClearModified();
}

void TCustomEDFFile::WriteRecord(int32_t index) {
  // A file whose header is not valid gets no records: its header would go back as blanks.
  if (!m_Active || !m_Valid) throw EDataFileHeaderInvalid();
  if (m_ReadOnly) throw EDataFileReadOnly();
  const int32_t count = m_FileInfo->NrDataRecords();
  if (index < 0 || index > count || m_RecordSize <= 0) throw EDataFileReadData();
  CheckSamplesFit();

  const int64_t start = RecordStart(index);
  const int64_t sampleBytes = SampleBytes();
  // A chunk's samples as the file stores them: a 16-bit buffer as it is, a 24-bit one
  // narrowed to 3 bytes a sample.
  std::vector<unsigned char> narrowed;
  auto writeChunk = [&](const TReadWriteDataChunk& chunk) {
    const auto n = static_cast<std::size_t>(chunk.Count);
    const void* bytes = nullptr;
    if (m_FileType == TDataFileType::BDF) {
      NarrowTo24(m_Buffer24->data() + chunk.BufferOffset, n, narrowed);
      bytes = narrowed.data();
    } else {
      bytes = m_Buffer->data() + chunk.BufferOffset;
    }
    m_Stream->WriteAt(start + int64_t{chunk.RecordOffset} * sampleBytes, bytes,
                      n * static_cast<std::size_t>(sampleBytes));
  };
  if (index < count) {
    for (const TReadWriteDataChunk& chunk : m_Chunks) writeChunk(chunk);
  } else {
    // The whole record in one pass; signals that are not loaded are written as zeros.
    int64_t position = 0;  // in samples within the record
    auto writeZeros = [&](int64_t zeros) {
      int64_t bytes = zeros * sampleBytes;
      int64_t at = start + position * sampleBytes;
      while (bytes > 0) {
        const int64_t n = std::min<int64_t>(bytes, kZeroBlockBytes);
        m_Stream->WriteAt(at, kZeroBlock, static_cast<std::size_t>(n));
        at += n;
        bytes -= n;
      }
      position += zeros;
    };
    for (const TReadWriteDataChunk& chunk : m_Chunks) {
      if (chunk.RecordOffset > position) writeZeros(chunk.RecordOffset - position);
      writeChunk(chunk);
      position = int64_t{chunk.RecordOffset} + chunk.Count;
    }
    if (position < m_RecordSize) writeZeros(m_RecordSize - position);
    m_FileInfo->StoreNrDataRecords(count + 1);
    m_FileInfo->SetModified(true);
  }
  m_CurrentRecord = index;
  if (!m_FileInfo->DataExists()) {
    m_FileInfo->SetDataExists(true);
    for (auto& signal : m_Signals) signal->SetDataExists(true);
  }
}

void TCustomEDFFile::CheckSamplesFit() const {
  // A 16-bit buffer holds nothing an EDF sample cannot.
  if (m_FileType != TDataFileType::BDF || !m_Buffer24) return;
  constexpr int32_t kLowest = DigitalLowest(TDataFileType::BDF);
  constexpr int32_t kHighest = DigitalHighest(TDataFileType::BDF);
  const TDynIntegerArray& samples = *m_Buffer24;
  const auto outside = std::find_if(samples.begin(), samples.end(), [](int32_t v) {
    return !DigitalValueFits(TDataFileType::BDF, v);
  });
  if (outside == samples.end()) return;
  const auto at = static_cast<int64_t>(outside - samples.begin());
  std::string where;
  for (std::size_t i = 0; i < m_Signals.size(); ++i) {
    const TEDFSignalInfo& signal = *m_Signals[i];
    if (signal.BufferOffset() >= 0 && at >= signal.BufferOffset() &&
        at < int64_t{signal.BufferOffset()} + signal.NrSamples()) {
      where = " of signal " + IntToStr(static_cast<int32_t>(i)) + " (from 0)";
      break;
    }
  }
  throw ERangeError("Sample " + IntToStr(*outside) + where + " lies outside the 24-bit range " +
                    IntToStr(kLowest) + ".." + IntToStr(kHighest));
}

// ---- TEDFFile ---------------------------------------------------------------------------

TEDFFile::~TEDFFile() {
  // Written back while this object is still whole.
  try {
    Close();
  } catch (...) {
  }
}

std::unique_ptr<TCustomEDFFileInfo> TEDFFile::CreateFileInfo() {
  return std::make_unique<TEDFFileInfo>(this);
}

bool TEDFFile::IsValid() {
  bool result = TCustomEDFFile::IsValid();
  if (!result || !Active() || InCheck()) return result;
  SetInCheck(true);
  struct Reset {
    TEDFFile& file;
    ~Reset() { file.SetInCheck(false); }
  } reset{*this};

  const int64_t loaded = LoadedSamples();
  const int64_t sampleBytes = SampleBytes();
  if (loaded * sampleBytes > kMaxRecordBytes) {
    AddFileStatus(esRecordTooLarge);
    if (Strict()) result = false;
  }
  const Extended duration = FileInfo()->SampleRecDuration();
  if (duration < 1.0L &&
      static_cast<Extended>(loaded) * (1.0L / duration) * static_cast<Extended>(sampleBytes) <
          kMaxRecordBytes) {
    AddFileStatus(esRecordTooShort);
    if (Strict()) result = false;
  }
  if (const std::optional<int64_t> declared = DeclaredRecordCount(*FileInfo())) {
    if (*declared >= 0) {
      if (DeclaredFileSize(*declared, loaded, sampleBytes) != FileSize()) {
        AddFileStatus(esFileSizeMismatch);
        if (Strict()) result = false;
      }
    } else {
      AddFileStatus(esNoRecordCount);
    }
  }
  return result;
}

bool TEDFFile::SizeFitsOtherFileType() {
  if (!Active() || !Valid() || !FileStatus().Has(esFileSizeMismatch)) return false;
  const std::optional<int64_t> declared = DeclaredRecordCount(*FileInfo());
  if (!declared || *declared <= 0) return false;
  const TDataFileType other =
      FileType() == TDataFileType::BDF ? TDataFileType::EDF : TDataFileType::BDF;
  return DeclaredFileSize(*declared, LoadedSamples(), DataFileSampleBytes(other)) == FileSize();
}

int64_t TEDFFile::DeclaredFileSize(int64_t records, int64_t samplesPerRecord,
                                   int64_t sampleBytes) const {
  return int64_t{FileInfo()->HeaderBytes()} + records * samplesPerRecord * sampleBytes;
}

void TEDFFile::CreateNew(int32_t numberOfSignals, bool overwrite) {
  TCustomEDFFile::CreateNew(numberOfSignals, overwrite);
  FileInfo()->SetStrict(Strict());
  for (int32_t i = 0; i < numberOfSignals; ++i) AppendSignal(MakeSignalModel());
  try {
    Open();
  } catch (...) {
    // Without a file there is nothing being created.
    SetCreating(false);
    throw;
  }
  FileInfo()->SetVersion("0");
  FileInfo()->SetNrSignals(numberOfSignals);
  FileInfo()->SetNrDataRecords(-1);
}

}  // namespace korvane
