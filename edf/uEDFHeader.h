// EDF header model: the raw header records, the file-level model and the signal models.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "Types.h"
#include "uEDFIdent.h"
#include "uHPDateTime.h"

namespace korvane {

class TCustomEDFFile;  // the data file engine that owns a file-level model

// ---- Layout of the header ----------------------------------------------------------------

// Fields of the 256-byte file-level header, in file order.
enum EDFField : int {
  efVersion = 0,
  efPatient,
  efRecording,
  efStartDate,
  efStartTime,
  efHeaderBytes,
  efReserved,
  efNrDataRecords,
  efSampleRecDuration,
  efNrSignals,
};

// Fields of a signal header, in file order.
enum EDFSignalField : int {
  esfSignalLabel = 0,
  esfTransducertype,
  esfPhysidim,
  esfPhysimin,
  esfPhysimax,
  esfDigimin,
  esfDigimax,
  esfPrefilter,
  esfNrSamples,
  esfReserved,
};

inline constexpr int kEDFFieldCount = 10;
inline constexpr int kEDFHeaderSize = 256;        // the file-level header
inline constexpr int kEDFSignalHeaderSize = 256;  // header bytes per signal
inline constexpr int kEDFSampleBytes = 2;         // a sample: 16 bits, little-endian
inline constexpr int kBDFSampleBytes = 3;         // a 24-bit file's sample: 24 bits, little-endian

// The two kinds of data file the engine reads: EDF and EDF+ with 16-bit samples, BDF and
// BDF+ with 24-bit samples. The Version field tells them apart.
enum class TDataFileType { EDF, BDF };

// The Version field of a BDF file: the byte 0xFF followed by "BIOSEMI" (8 bytes, no blank).
inline constexpr std::string_view kBDFVersion =
    "\xFF"
    "BIOSEMI";
inline constexpr std::string_view kEDFVersion = "0";

// The Version field of a kind of file: "0" or 0xFF "BIOSEMI".
constexpr std::string_view DataFileVersion(TDataFileType type) {
  return type == TDataFileType::BDF ? kBDFVersion : kEDFVersion;
}

// Bytes a sample takes in a data record: 2 in an EDF file, 3 in a BDF file.
constexpr int DataFileSampleBytes(TDataFileType type) {
  return type == TDataFileType::BDF ? kBDFSampleBytes : kEDFSampleBytes;
}
// The range of a digital value: -32768..32767 in an EDF file, -8388608..8388607 in a BDF file.
constexpr int32_t DigitalLowest(TDataFileType type) {
  return type == TDataFileType::BDF ? -8388608 : -32768;
}
constexpr int32_t DigitalHighest(TDataFileType type) {
  return type == TDataFileType::BDF ? 8388607 : 32767;
}
// Whether a digital value lies in that range.
constexpr bool DigitalValueFits(TDataFileType type, int64_t value) {
  return value >= DigitalLowest(type) && value <= DigitalHighest(type);
}
// "EDF" or "BDF".
constexpr std::string_view DataFileTypeName(TDataFileType type) {
  return type == TDataFileType::BDF ? "BDF" : "EDF";
}

// The header size of a file of nrSignals signals: 256 x (nrSignals + 1).
constexpr int64_t EDFHeaderBytes(int64_t nrSignals) {
  return kEDFHeaderSize + kEDFSignalHeaderSize * nrSignals;
}

// One field of the file-level header: its byte offset in the file and its width.
struct TEDFHeaderFieldDef {
  std::string_view Name;
  int Offset;
  int Width;
};

inline constexpr std::array<TEDFHeaderFieldDef, kEDFFieldCount> kEDFHeaderFields{{
    {"Version", 0, 8},
    {"Patient", 8, 80},
    {"Recording", 88, 80},
    {"StartDate", 168, 8},
    {"StartTime", 176, 8},
    {"HeaderBytes", 184, 8},
    {"Reserved", 192, 44},
    {"NrDataRecords", 236, 8},
    {"SampleRecDuration", 244, 8},
    {"NrSignals", 252, 4},
}};

// One field of a signal header. Each field is stored for all ns signals before the next
// field begins: field k of signal i lies at 256 + ns * Before + i * Width, Before being
// the sum of the widths of the fields before k.
struct TEDFSignalFieldDef {
  std::string_view Name;
  int Before;
  int Width;
};

inline constexpr std::array<TEDFSignalFieldDef, kEDFFieldCount> kEDFSignalHeaderFields{{
    {"SignalLabel", 0, 16},
    {"Transducertype", 16, 80},
    {"Physidim", 96, 8},
    {"Physimin", 104, 8},
    {"Physimax", 112, 8},
    {"Digimin", 120, 8},
    {"Digimax", 128, 8},
    {"Prefilter", 136, 80},
    {"NrSamples", 216, 8},
    {"Reserved", 224, 32},
}};

// Byte offset in the file of signal field `field` of signal `signal` among `nrSignals`.
constexpr int64_t EDFSignalFieldOffset(int field, int64_t nrSignals, int64_t signal) {
  return kEDFHeaderSize + nrSignals * kEDFSignalHeaderFields[field].Before +
         signal * kEDFSignalHeaderFields[field].Width;
}

// ---- Raw header records ------------------------------------------------------------------

// The file-level header's field texts exactly as read, trailing blanks included.
// A field holds at most its width; a header that was not in the file has empty fields.
struct TEDFHeaderRec {
  std::string Version;
  std::string Patient;
  std::string Recording;
  std::string StartDate;
  std::string StartTime;
  std::string HeaderBytes;
  std::string Reserved;
  std::string NrDataRecords;
  std::string SampleRecDuration;
  std::string NrSignals;

  // Field by its number (EDFField); an index outside 0..9 raises ERangeError.
  std::string& Field(int index);
  const std::string& Field(int index) const;
  // Stores text in a field, cut to the field's width.
  void SetField(int index, std::string_view text);
  // The ten fields from the first bytes of a file-level header; bytes missing from a
  // short block leave the fields they belong to short or empty.
  static TEDFHeaderRec FromBytes(std::string_view header);
};

// One signal's header field texts exactly as read, trailing blanks included.
struct TEDFSignalHeaderRec {
  std::string SignalLabel;
  std::string Transducertype;
  std::string Physidim;
  std::string Physimin;
  std::string Physimax;
  std::string Digimin;
  std::string Digimax;
  std::string Prefilter;
  std::string NrSamples;
  std::string Reserved;

  // Field by its number (EDFSignalField); an index outside 0..9 raises ERangeError.
  std::string& Field(int index);
  const std::string& Field(int index) const;
  // Stores text in a field, cut to the field's width.
  void SetField(int index, std::string_view text);
  // Signal `signal`'s fields from a whole header (file-level header first, as in the
  // file) of a file with `nrSignals` signals; bytes missing leave fields short or empty.
  static TEDFSignalHeaderRec FromBytes(std::string_view wholeHeader, int nrSignals, int signal);
};

// ---- File-level header model -------------------------------------------------------------

// The parsed and validated file-level header. Every value is changed through a setter,
// which refuses changes on a ReadOnly model ("Field is ReadOnly!"), refuses structural
// changes once data exists (EDataFileDataExists), keeps Modified and sets the field's
// validity. SetHeaderRecord parses a raw record; bad texts only make fields invalid.
class TCustomEDFFileInfo {
public:
  explicit TCustomEDFFileInfo(TCustomEDFFile* ownerFile = nullptr);
  explicit TCustomEDFFileInfo(TCustomEDFFile& ownerFile);
  virtual ~TCustomEDFFileInfo();
  TCustomEDFFileInfo(const TCustomEDFFileInfo&) = delete;
  TCustomEDFFileInfo& operator=(const TCustomEDFFileInfo&) = delete;

  // ---- Readers
  TCustomEDFFile* OwnerFile() const { return m_OwnerFile; }  // not owned
  TEDFPatientInfo& PatientInfo() { return m_PatientInfo; }
  const TEDFPatientInfo& PatientInfo() const { return m_PatientInfo; }
  TEDFRecordingInfo& RecordingInfo() { return m_RecordingInfo; }
  const TEDFRecordingInfo& RecordingInfo() const { return m_RecordingInfo; }
  const TDynBooleanArray& FieldValid() const { return m_FieldValid; }
  // Validity of field `index` (EDFField); false for an index outside 0..9.
  bool GetFieldValid(int index) const;
  bool DataExists() const { return m_DataExists; }
  bool ReadOnly() const { return m_ReadOnly; }
  bool Strict() const { return m_Strict; }
  bool Modified() const { return m_Modified; }
  Extended SampleRecDuration() const { return m_SampleRecDuration; }
  int32_t NrDataRecords() const { return m_NrDataRecords; }
  int32_t HeaderBytes() const { return m_HeaderBytes; }
  int32_t NrSignals() const { return m_NrSignals; }
  const std::string& Reserved() const { return m_Reserved; }
  const std::string& Recording() const { return m_Recording; }
  const std::string& Patient() const { return m_Patient; }
  const std::string& Version() const { return m_Version; }
  // The kind of file the header belongs to, set by the parse: BDF when the Version field read
  // is 0xFF "BIOSEMI", EDF otherwise (also when it is not valid, and in a fresh model).
  // The samples are laid out for this kind, so the Version setter never changes it.
  TDataFileType FileType() const { return m_FileType; }
  TDateTime StartDate() const { return m_StartDate; }
  TDateTime StartDateTime() const { return m_StartDateTime; }
  TDateTime StartTime() const { return m_StartTime; }
  const TEDFHeaderRec& RawHeader() const { return m_RawHeader; }
  char DecimalSeparator() const { return m_DecimalSeparator; }
  char ThousandSeparator() const { return m_ThousandSeparator; }

  virtual std::string GetPatient() const;
  virtual std::string GetRecording() const;
  // The end (EndDateTime) and start of the recording as new high-precision values.
  virtual IHPDateTimeRef GetEndDateTimeHP() const;
  virtual IHPDateTimeRef GetStartDateTimeHP() const;
  // SetStartDateTime with the value's GetDateTime.
  virtual void SetStartDateTimeHP(const IHPDateTime& value);

  // Parses and validates every field of rec; the values of fields that parse replace
  // the stored ones, Modified is cleared. Never raises for bad field texts.
  virtual void SetHeaderRecord(const TEDFHeaderRec& rec);
  // Parses RawHeader again (with DataExists lifted for the time of the parse).
  void Reparse();
  // Strict := flag, then Reparse.
  void SetStrict(bool flag);
  // All ten fields valid.
  bool IsValid() const;
  // NrDataRecords * SampleRecDuration / 86400 + StartDateTime; raises
  // EDataFileFieldValue "Invalid field value(s)" when the header is not valid.
  virtual TDateTime EndDateTime() const;

  // ---- Setters
  // Valid when it is the version of the file's own kind (FileType), trailing blanks
  // removed: "0" in an EDF file, 0xFF "BIOSEMI" in a BDF file. Any other text, the other
  // kind's version included, is stored but not valid: a header written back keeps the
  // version the file held, and a new file's header is not committed.
  void SetVersion(const std::string& value);
  virtual void SetPatient(const std::string& value);
  virtual void SetRecording(const std::string& value);
  virtual void SetReserved(const std::string& value);
  virtual void SetSampleRecDuration(Extended value);
  virtual void SetStartDate(TDateTime value);
  void SetStartTime(TDateTime value);
  void SetStartDateTime(TDateTime value);
  void SetHeaderBytes(int32_t value);  // frozen once data exists
  // Also puts the number into RawHeader when its NrDataRecords text is blank.
  void SetNrDataRecords(int32_t value);
  // Frozen once data exists; also sets HeaderBytes to 256 * (value + 1) (0 when negative).
  void SetNrSignals(int32_t value);
  // Start date and time texts as found in a header ("dd.mm.yy", "hh.nn.ss", leniently
  // completed); a text that does not read leaves the value and its validity as they were.
  virtual void SetStartDateText(const std::string& text) = 0;
  virtual void SetStartTimeText(const std::string& text) = 0;

  // ---- Engine access: stored directly, no guards, no Modified
  void SetDataExists(bool value) { m_DataExists = value; }
  void SetReadOnly(bool value) { m_ReadOnly = value; }
  void ClearModified() { m_Modified = false; }
  void SetModified(bool value) { m_Modified = value; }
  void StoreNrDataRecords(int32_t value) { m_NrDataRecords = value; }
  // The number format of the header's real numbers; call Reparse afterwards.
  void SetDecimalSeparator(char value) { m_DecimalSeparator = value; }
  void SetThousandSeparator(char value) { m_ThousandSeparator = value; }

protected:
  void CheckWritable() const;
  void CheckNoData() const;
  void UpdateStartDateTime();
  void SetFieldValidFlag(int index, bool value) { m_FieldValid[index] = value; }

private:
  TCustomEDFFile* m_OwnerFile;
  TEDFPatientInfo m_PatientInfo;
  TEDFRecordingInfo m_RecordingInfo;
  TDynBooleanArray m_FieldValid;
  bool m_DataExists = false;
  bool m_ReadOnly = false;
  bool m_Strict = true;
  bool m_Modified = false;
  Extended m_SampleRecDuration = 0;
  int32_t m_NrDataRecords = 0;
  int32_t m_HeaderBytes = 0;
  int32_t m_NrSignals = 0;
  std::string m_Reserved;
  std::string m_Recording;
  std::string m_Patient;
  std::string m_Version;
  TDataFileType m_FileType = TDataFileType::EDF;
  TDateTime m_StartDate = 0;
  TDateTime m_StartDateTime = 0;
  TDateTime m_StartTime = 0;
  TEDFHeaderRec m_RawHeader;
  char m_DecimalSeparator = '.';
  char m_ThousandSeparator = '\0';
};

// The EDF file-level header model: reads the start date and time texts of an EDF header.
class TEDFFileInfo : public TCustomEDFFileInfo {
public:
  explicit TEDFFileInfo(TCustomEDFFile* ownerFile = nullptr);
  explicit TEDFFileInfo(TCustomEDFFile& ownerFile);

  // "dd?mm?yy" with any separators; "1.2.03" is completed to "01.02.03"; years 00 to 84
  // are 2000 to 2084, 85 to 99 are 1985 to 1999.
  void SetStartDateText(const std::string& text) override;
  // "hh?nn?ss" with any separators, completed like the date.
  void SetStartTimeText(const std::string& text) override;
};

// ---- Signal header model -----------------------------------------------------------------

// The parsed and validated header of one signal, with the engine's bookkeeping of where
// the signal lies in a data record and in the record buffer.
class TCustomEDFSignalInfo {
public:
  using TSelectionChangeEvent = std::function<void(TCustomEDFSignalInfo&)>;

  TCustomEDFSignalInfo();
  virtual ~TCustomEDFSignalInfo();
  TCustomEDFSignalInfo(const TCustomEDFSignalInfo&) = delete;
  TCustomEDFSignalInfo& operator=(const TCustomEDFSignalInfo&) = delete;

  // ---- Readers
  bool GainValid() const { return m_GainValid; }
  double Physimax() const { return m_Physimax; }
  double Physimin() const { return m_Physimin; }
  const std::string& Reserved() const { return m_Reserved; }
  // Within -32768..32767 in an EDF file, -8388608..8388607 in a BDF file.
  int32_t Digimin() const { return m_Digimin; }
  int32_t Digimax() const { return m_Digimax; }
  const std::string& SignalLabel() const { return m_SignalLabel; }
  const std::string& Prefilter() const { return m_Prefilter; }
  const std::string& Physidim() const { return m_Physidim; }
  const std::string& Transducertype() const { return m_Transducertype; }
  bool Modified() const { return m_Modified; }
  int32_t NrSamples() const { return m_NrSamples; }
  bool Strict() const { return m_Strict; }
  const TEDFSignalHeaderRec& RawHeader() const { return m_RawHeader; }
  bool ReadOnly() const { return m_ReadOnly; }
  char DecimalSeparator() const { return m_DecimalSeparator; }
  char ThousandSeparator() const { return m_ThousandSeparator; }
  const TSelectionChangeEvent& OnSelectionChange() const { return m_OnSelectionChange; }
  Extended Gain() const { return m_Gain; }  // physical units per digital step
  const TDynBooleanArray& FieldValid() const { return m_FieldValid; }
  int32_t RecordOffset() const { return m_RecordOffset; }
  bool DataExists() const { return m_DataExists; }
  int32_t BufferOffset() const { return m_BufferOffset; }  // -1 when not loaded
  bool Selected() const { return m_Selected; }
  // The kind of file the signal belongs to: it sets the range of the digital limits.
  TDataFileType FileType() const { return m_FileType; }

  // Every field valid except the physical limits, which are not required.
  virtual bool IsValid() const;
  // Validity of field `index` (EDFSignalField); false for an index outside 0..9.
  virtual bool GetFieldValid(int index) const;

  // Parses and validates every field of rec; Modified is cleared. Never raises.
  void SetHeaderRecord(const TEDFSignalHeaderRec& rec);
  // Parses RawHeader again (with DataExists lifted for the time of the parse).
  void Reparse();
  // Strict := flag, then Reparse.
  void SetStrict(bool flag);

  // ---- Setters
  // A digital limit outside the range of the file type's samples is stored but not valid.
  virtual void SetDigimax(int32_t value);
  virtual void SetDigimin(int32_t value);
  virtual void SetPhysidim(const std::string& value);
  virtual void SetPhysimax(double value);
  virtual void SetPhysimin(double value);
  virtual void SetPrefilter(const std::string& value);
  virtual void SetReserved(const std::string& value);
  virtual void SetSignalLabel(const std::string& value);
  virtual void SetTransducertype(const std::string& value);
  virtual void SetNrSamples(int32_t value);  // frozen once data exists
  // Stores the flag, then raises OnSelectionChange (when set), changed or not.
  virtual void SetSelected(bool value);

  // ---- Engine access: stored directly, no guards, no Modified
  void SetOnSelectionChange(TSelectionChangeEvent handler) {
    m_OnSelectionChange = std::move(handler);
  }
  void SetRecordOffset(int32_t value) { m_RecordOffset = value; }
  void SetBufferOffset(int32_t value) { m_BufferOffset = value; }
  void SetDataExists(bool value) { m_DataExists = value; }
  void SetReadOnly(bool value) { m_ReadOnly = value; }
  void ClearModified() { m_Modified = false; }
  // The kind of file (the range of the digital limits); call Reparse afterwards.
  void SetFileType(TDataFileType value) { m_FileType = value; }
  // The number format of the physical limits' texts; call Reparse afterwards.
  void SetDecimalSeparator(char value) { m_DecimalSeparator = value; }
  void SetThousandSeparator(char value) { m_ThousandSeparator = value; }

protected:
  void CheckWritable() const;
  // GainValid and Gain from the physical and digital limits.
  void UpdateGain();

private:
  bool m_GainValid = false;
  double m_Physimax = 0;
  double m_Physimin = 0;
  std::string m_Reserved;
  int32_t m_Digimin = 0;
  int32_t m_Digimax = 0;
  std::string m_SignalLabel;
  std::string m_Prefilter;
  std::string m_Physidim;
  std::string m_Transducertype;
  bool m_Modified = false;
  int32_t m_NrSamples = 0;
  bool m_Strict = true;
  TEDFSignalHeaderRec m_RawHeader;
  bool m_ReadOnly = false;
  char m_DecimalSeparator = '.';
  char m_ThousandSeparator = '\0';
  TSelectionChangeEvent m_OnSelectionChange;
  Extended m_Gain = 0;
  TDynBooleanArray m_FieldValid;
  int32_t m_RecordOffset = 0;
  bool m_DataExists = false;
  int32_t m_BufferOffset = -1;
  bool m_Selected = true;
  TDataFileType m_FileType = TDataFileType::EDF;
};

// The EDF signal header model; the engine makes one per signal.
class TEDFSignalInfo : public TCustomEDFSignalInfo {
public:
  TEDFSignalInfo() = default;
};

}  // namespace korvane
