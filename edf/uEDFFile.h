// The EDF data file engine: opens, checks, reads, creates and writes EDF and EDF+ files.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "FileStream.h"
#include "Types.h"
#include "uEDFHeader.h"

namespace korvane {

// Why a file is invalid or irregular; bit k of the status byte is member k.
enum TEDFFileStatus : uint8_t {
  esHeaderInvalid = 0,    // the file-level header is not valid
  esSignalHeaderInvalid,  // the file-level header is valid but not every signal header is
  esNoRecordCount,        // the header's number of data records is -1
  esRecordTooLarge,       // a data record is larger than 61440 bytes (or than the engine lays out)
  esRecordTooShort,       // records under 1 s although one second would fit in 61440 bytes
  esFileSizeMismatch,     // the file size differs from what the header's record count says
};
inline constexpr int kEDFFileStatusCount = 6;

// The name of a status member ("esRecordTooShort").
std::string_view EDFFileStatusName(TEDFFileStatus status);

// A set of TEDFFileStatus members held in one byte.
class TEDFFileStatusSet {
public:
  constexpr TEDFFileStatusSet() = default;
  constexpr TEDFFileStatusSet(std::initializer_list<TEDFFileStatus> members) {
    for (TEDFFileStatus m : members) Add(m);
  }
  static constexpr TEDFFileStatusSet FromBits(uint8_t bits) {
    TEDFFileStatusSet set;
    set.m_Bits = static_cast<uint8_t>(bits & ((1u << kEDFFileStatusCount) - 1));
    return set;
  }

  constexpr bool Has(TEDFFileStatus member) const { return (m_Bits >> member) & 1u; }
  constexpr void Add(TEDFFileStatus member) {
    m_Bits = static_cast<uint8_t>(m_Bits | (1u << member));
  }
  constexpr bool Empty() const { return m_Bits == 0; }
  constexpr uint8_t Bits() const { return m_Bits; }
  constexpr bool operator==(const TEDFFileStatusSet&) const = default;

  // The member names in member order.
  std::vector<std::string_view> Names() const;
  // The names joined by ", "; "-" for the empty set.
  std::string ToString() const;

private:
  uint8_t m_Bits = 0;
};
static_assert(sizeof(TEDFFileStatusSet) == 1);

// The record buffer of a 24-bit (BDF) file: one sample in each 32-bit integer.
using TDynIntegerArray = std::vector<int32_t>;

// One run of consecutive loaded signals of a data record.
struct TReadWriteDataChunk {
  int32_t RecordOffset = 0;  // sample offset of the run within a data record
  int32_t BufferOffset = 0;  // sample offset of the run within the record buffer
  int32_t Count = 0;         // number of samples in the run

  bool operator==(const TReadWriteDataChunk&) const = default;
};

// The machinery of the data file engine; derived classes supply the header model.
//
// Set-up goes through properties after construction: FileName, Strict, then Active (or
// CreateNew). While open, ReadRecord loads one data record's samples of the selected
// signals into the shared record buffer (Data); each signal's samples start at its
// BufferOffset. Bad file contents never raise: they make the engine not Valid and are
// explained by FileStatus. Misuse raises the EDataFile family.
class TCustomEDFFile {
public:
  TCustomEDFFile();
  // Closes the file (writing a modified header back); errors of that write are dropped.
  virtual ~TCustomEDFFile();
  TCustomEDFFile(const TCustomEDFFile&) = delete;
  TCustomEDFFile& operator=(const TCustomEDFFile&) = delete;

  // ---- Settings (refused with EDataFileIsOpen while Active or Creating)
  const std::string& FileName() const { return m_FileName; }
  // Stores the name (not checked here) and notes whether the file is stored compressed.
  void SetFileName(const std::string& value);
  bool ReadOnly() const { return m_ReadOnly; }
  // Open for reading only, others may read too. Only while closed.
  void SetReadOnly(bool value);
  bool Strict() const { return m_Strict; }
  // Strict EDF checking. On an open or new file the models are parsed again under the
  // new rule and Valid follows them; the record layout stays as it is.
  void SetStrict(bool value);
  char DecimalSeparator() const { return m_DecimalSeparator; }
  char ThousandSeparator() const { return m_ThousandSeparator; }
  // Number format of the header's real numbers ('\0' for none); the models present are
  // parsed again with it. Models made by a later Open or CreateNew start with "." and none.
  void SetDecimalSeparator(char value);
  void SetThousandSeparator(char value);

  // Makes the stream that Open and CreateNew work on, given FileName and the open mode; by
  // default the file of that name (TFileStream). Tests and fuzzing hand in other streams,
  // one held in memory for instance. An empty opener restores the default.
  using TStreamOpener =
      std::function<std::unique_ptr<TStream>(const std::string& fileName, TFileMode mode)>;
  void SetStreamOpener(TStreamOpener opener) { m_StreamOpener = std::move(opener); }

  // ---- State
  bool InCheck() const { return m_InCheck; }
  bool Active() const { return m_Active; }
  // true: Open; false: Close.
  void SetActive(bool value);
  bool Valid() const { return m_Valid; }
  TEDFFileStatusSet FileStatus() const { return m_FileStatus; }
  bool Compressed() const { return m_Compressed; }
  bool Creating() const { return m_Creating; }
  int32_t CurrentRecord() const { return m_CurrentRecord; }
  // Samples per data record over all signals; 0 while not valid.
  int32_t RecordSize() const { return m_RecordSize; }
  // EDF (16-bit samples) or BDF (24-bit samples), from the Version field of the file opened
  // last; EDF before any open and for a file being created.
  TDataFileType FileType() const { return m_FileType; }
  // Bytes a sample takes in a data record: 2 (EDF) or 3 (BDF).
  int SampleBytes() const { return DataFileSampleBytes(m_FileType); }

  // ---- Opening and closing
  // Opens the file (read-only shared for reading, or read-write unshared, creating a
  // missing file), reads and checks the header, counts the complete data records and lays
  // out the record buffer. Nothing when already Active. File errors (EFOpenError,
  // EFCreateError) leave the engine closed.
  virtual void Open();
  // Writes a modified header back and releases the file. Fields that are not valid are
  // written as the file held them; the record count of a file opened invalid stays as the
  // header gave it. The header and signal models stay readable.
  void Close();
  // Whether the file is a valid data file; a closed engine opens and closes it for the test.
  virtual bool IsValid();
  bool HeaderValid() const;
  bool SignalsValid() const;
  bool HeaderModified() const;
  bool SignalsModified() const;
  bool Modified() const;

  // ---- Header models
  // The file-level header model of the last Open or CreateNew; nullptr before.
  TCustomEDFFileInfo* FileInfo() const { return m_FileInfo.get(); }
  // Signal model `index` (from 0); ERangeError "List index out of bounds (%d)" outside.
  TEDFSignalInfo& Signals(int index) const;
  int SignalCount() const { return static_cast<int>(m_Signals.size()); }

  // ---- Data records
  // The record buffer of an EDF file (shared, not copied). Builds the layout when there is
  // none; raises EDataFileBufferAllocation "Unable to allocate data buffer" when no samples
  // are loaded, and EDataFileSampleSize on a BDF file, whose samples do not fit 16 bits.
  std::shared_ptr<TDynSmallIntArray> Data();
  // The record buffer of a BDF file, laid out as Data's (a sample a 32-bit integer, the
  // 24-bit value sign-extended). Raises as Data does, and EDataFileSampleSize on an EDF file.
  std::shared_ptr<TDynIntegerArray> Data24();
  // Loads data record index (from 0) into the record buffer: one read per chunk.
  // EDataFileHeaderInvalid when not open, EDataFileReadData for an index out of range or a
  // record the file no longer holds whole; a failed read leaves buffer and CurrentRecord.
  virtual void ReadRecord(int32_t index);
  // Reads `count` whole data records from `first` on, every signal as the file lays it out,
  // into `out` (count x RecordSize samples) with one read, for a reader that takes the
  // samples it wants itself. Raises as ReadRecord does; the record buffer and CurrentRecord
  // stay as they were.
  // For an EDF file only: a BDF file raises EDataFileSampleSize.
  void ReadWholeRecords(int32_t first, int32_t count, std::span<int16_t> out) const;
  // The same into 32-bit samples, for both kinds of file: a BDF file's 24-bit samples
  // sign-extended, an EDF file's 16-bit samples widened.
  void ReadWholeRecords(int32_t first, int32_t count, std::span<int32_t> out) const;
  // Rebuilds the chunk list and the record buffer from the signals' Selected flags (every
  // signal is loaded on a compressed file). The sender is not used.
  virtual void SelectionChanged(const void* sender = nullptr);
  // The loaded runs of a data record, in record order.
  const std::vector<TReadWriteDataChunk>& Chunks() const { return m_Chunks; }
  // Size of the open file in bytes, as it is now. Only reads the file's size: may be asked
  // while another thread reads records.
  int64_t FileSize() const;

  // ---- Creating and writing
  // Creates an empty file under FileName with fresh header models; the engine is then
  // Creating until WriteHeader commits a valid header.
  virtual void CreateNew(int32_t numberOfSignals, bool overwrite);
  // Writes the modified header parts (fields that are not valid as the file held them, blanks
  // in a new file); while Creating with a valid header, commits the new file: it becomes
  // Active and Valid with zero data records.
  void WriteHeader();
  // Writes the record buffer as data record index: overwrites a record, or appends one when
  // index equals NrDataRecords (signals not loaded are written as zeros). A BDF buffer value
  // outside -8388608..8388607 raises ERangeError, naming it, and nothing of the record is
  // written.
  virtual void WriteRecord(int32_t index);

protected:
  // Makes the header model of this kind of file.
  virtual std::unique_ptr<TCustomEDFFileInfo> CreateFileInfo() = 0;
  virtual void SetCreating(bool value);

  // A new signal model with the engine's Strict, its selection wired to the engine.
  std::unique_ptr<TEDFSignalInfo> MakeSignalModel();
  void AppendSignal(std::unique_ptr<TEDFSignalInfo> signal);
  void AddFileStatus(TEDFFileStatus status) { m_FileStatus.Add(status); }
  // The samples of one record the layout loads (building the layout when there is none);
  // EDataFileBufferAllocation when none are.
  int64_t LoadedSamples();
  void SetInCheck(bool value) { m_InCheck = value; }
  // Loads every signal whatever its selection, as on a compressed file.
  void SetCompressed(bool value) { m_Compressed = value; }

private:
  void ReadFileHeader(int64_t fileSize);
  void ReadSignalHeaders(int64_t fileSize);
  bool DetectNumberFormat();
  // Drops the buffer and the layout and sets RecordSize from the signals; false (and
  // RecordSize 0) when the record cannot be laid out: its byte count does not fit 32 bits,
  // or (for an existing file of fileSize bytes; -1 for a new one) the file holds no complete
  // record and the record is larger than the engine lays out on the header's word alone.
  bool CalcRecordSize(int64_t fileSize);
  void DropLayout();
  // The number of complete data records the file holds.
  int32_t CountRecords(int64_t fileSize) const;
  // Once open, NrDataRecords is the number of complete records in the file; a parse
  // of the raw header (rule or number format changed) must not replace it.
  void KeepRecordCount();
  // Checks a whole-record read and returns its byte count.
  std::size_t WholeRecordBytes(int32_t first, int32_t count, std::size_t outSize) const;
  std::unique_ptr<TStream> OpenStream(TFileMode mode) const;
  void ReleaseStream() noexcept;
  void WriteFileHeader();
  void WriteSignalHeaders();
  // Raises ERangeError for a value of the record buffer that the file's samples cannot hold.
  void CheckSamplesFit() const;
  int64_t RecordStart(int32_t index) const;

  bool m_InCheck = false;
  bool m_ReadOnly = false;
  bool m_Active = false;
  bool m_Valid = false;
  TEDFFileStatusSet m_FileStatus;
  std::string m_FileName;
  bool m_Strict = true;
  char m_DecimalSeparator = '.';
  char m_ThousandSeparator = '\0';
  bool m_Compressed = false;
  bool m_Creating = false;
  int32_t m_CurrentRecord = -1;
  int32_t m_RecordSize = 0;
  TDataFileType m_FileType = TDataFileType::EDF;
  std::shared_ptr<TDynSmallIntArray> m_Buffer;  // EDF files
  TDynSmallIntArray m_ReadBuffer;               // a record is read here, then swapped into m_Buffer
  std::shared_ptr<TDynIntegerArray> m_Buffer24;  // BDF files
  TDynIntegerArray m_ReadBuffer24;               // as m_ReadBuffer
  std::unique_ptr<TStream> m_Stream;
  TStreamOpener m_StreamOpener;
  std::unique_ptr<TCustomEDFFileInfo> m_FileInfo;
  std::vector<TReadWriteDataChunk> m_Chunks;
  std::vector<std::unique_ptr<TEDFSignalInfo>> m_Signals;
};

// The EDF data file engine: EDF header models, the EDF size rules and file creation.
class TEDFFile : public TCustomEDFFile {
public:
  // Bytes a data record may hold under the EDF rules.
  static constexpr int64_t kMaxRecordBytes = 61440;

  TEDFFile() = default;
  ~TEDFFile() override;

  // The EDF header model of the last Open or CreateNew; nullptr before.
  TEDFFileInfo* FileInfo() const { return static_cast<TEDFFileInfo*>(TCustomEDFFile::FileInfo()); }

  // The header checks plus the EDF size rules on an open file: a record of at most 61440
  // bytes, records of 1 s or more unless one second fits in 61440 bytes, and a file size
  // that matches the header's record count, bytes counted at the file type's sample size
  // (2 for EDF, 3 for BDF). Each breach adds its FileStatus flag; only in Strict mode does
  // it make the file invalid, for both kinds of file alike.
  bool IsValid() override;
  // Whether a file flagged esFileSizeMismatch holds exactly the header's record count at the
  // other kind's sample size (24-bit data under "0", or 16-bit data under the BDF version
  // field): a hint of a Version field that names the wrong kind of file. It explains the
  // flag and does not change the verdict. false on a file not open and valid, or not so
  // flagged.
  bool SizeFitsOtherFileType();
  // Creates the file with numberOfSignals signal models; header Version "0", NrSignals and
  // HeaderBytes set, NrDataRecords -1.
  void CreateNew(int32_t numberOfSignals, bool overwrite) override;

protected:
  std::unique_ptr<TCustomEDFFileInfo> CreateFileInfo() override;

private:
  // The size of a file of `records` data records of `samplesPerRecord` samples.
  int64_t DeclaredFileSize(int64_t records, int64_t samplesPerRecord, int64_t sampleBytes) const;
};

}  // namespace korvane
