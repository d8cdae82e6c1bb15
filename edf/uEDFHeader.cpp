// EDF header model: the raw header records, the file-level model and the signal models.
#include "uEDFHeader.h"

#include <cmath>
#include <initializer_list>
#include <limits>
#include <utility>

#include "Exceptions.h"
#include "SysUtils.h"
#include "uDataFile.h"
#include "udStr.h"

namespace korvane {

namespace {

constexpr std::string_view kUnitName = "uEDF";
constexpr std::string_view kReadOnlyText = "Field is ReadOnly!";

// An integer text that IsInteger accepted, as its value.
int32_t IntegerValue(const std::string& text) { return StrToInt(Trim(text)); }

// The first `width` characters of text (a raw field holds no more).
std::string CutToWidth(std::string_view text, int width) {
  return std::string(text.substr(0, static_cast<std::size_t>(width)));
}

// The part of block at offset with the given width; shorter or empty past its end.
std::string Slice(std::string_view block, int64_t offset, int width) {
  if (offset < 0 || offset >= static_cast<int64_t>(block.size())) return {};
  return std::string(
      block.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(width)));
}

// The real number of a header text written with the given separators, when it is one
// that a 64-bit float holds.
bool ReadPhysicalValue(const std::string& raw, char dec, char thou, double& value) {
  const std::string text = Trim(raw);
  if (!IsFloatSep(text, dec, thou)) return false;
  try {
    const Extended x = StrToFloatSep(text, dec, thou);
    if (!std::isfinite(x) || std::fabs(x) > std::numeric_limits<double>::max()) return false;
    value = static_cast<double>(x);
    return true;
  } catch (const EConvertError&) {
    // A text the test lets through but the conversion cannot read (an exponent alone).
    return false;
  }
}

// A digital limit: an integer text in the range of the file type's samples (16 bits for
// EDF, 24 for BDF), or in lenient mode a real text without a fractional part in that range
// ("-2048.0").
bool ReadDigitalValue(const std::string& raw, TDataFileType type, bool strict, char dec, char thou,
                      int32_t& value) {
  const int32_t lowest = DigitalLowest(type);
  const int32_t highest = DigitalHighest(type);
  if (type == TDataFileType::EDF ? IsSmallInt(raw) : IsInteger(raw)) {
    const int32_t v = IntegerValue(raw);
    if (!DigitalValueFits(type, v)) return false;
    value = v;
    return true;
  }
  if (strict) return false;
  const std::string text = Trim(raw);
  if (!IsFloatSep(text, dec, thou)) return false;
  try {
    const Extended x = StrToFloatSep(text, dec, thou);
    if (!std::isfinite(x) || x != std::trunc(x) || x < lowest || x > highest) return false;
    value = static_cast<int32_t>(x);
    return true;
  } catch (const EConvertError&) {
    return false;
  }
}

std::string& RecField(TEDFHeaderRec& rec, int index) {
  switch (index) {
    case efVersion: return rec.Version;
    case efPatient: return rec.Patient;
    case efRecording: return rec.Recording;
    case efStartDate: return rec.StartDate;
    case efStartTime: return rec.StartTime;
    case efHeaderBytes: return rec.HeaderBytes;
    case efReserved: return rec.Reserved;
    case efNrDataRecords: return rec.NrDataRecords;
    case efSampleRecDuration: return rec.SampleRecDuration;
    case efNrSignals: return rec.NrSignals;
    default: throw ERangeError("Index out of range");
  }
}

std::string& RecField(TEDFSignalHeaderRec& rec, int index) {
  switch (index) {
    case esfSignalLabel: return rec.SignalLabel;
    case esfTransducertype: return rec.Transducertype;
    case esfPhysidim: return rec.Physidim;
    case esfPhysimin: return rec.Physimin;
    case esfPhysimax: return rec.Physimax;
    case esfDigimin: return rec.Digimin;
    case esfDigimax: return rec.Digimax;
    case esfPrefilter: return rec.Prefilter;
    case esfNrSamples: return rec.NrSamples;
    case esfReserved: return rec.Reserved;
    default: throw ERangeError("Index out of range");
  }
}

// A record as a fixed-capacity field store holds it: no field longer than its width.
template <typename Rec, typename Table>
Rec CutRecord(const Rec& rec, const Table& table) {
  Rec result = rec;
  for (int k = 0; k < kEDFFieldCount; ++k) {
    std::string& field = result.Field(k);
    if (field.size() > static_cast<std::size_t>(table[k].Width)) field.resize(table[k].Width);
  }
  return result;
}

// ---- The checks both header models make --------------------------------------------------

// Setters of a ReadOnly model fail.
void CheckFieldWritable(bool readOnly) { Assert(!readOnly, kReadOnlyText, kUnitName); }

// The text-field rule: with lenient checks any text is valid; strictly, a text of printable
// characters that does not start with a blank.
bool TextFieldPasses(bool strict, const std::string& stored) {
  return !strict || (IsPrintable(stored) && HasNoLeadingBlanks(stored));
}

// A text field's setter after the writable check: Modified when the text as passed differs
// from the stored one, the text stored without trailing blanks, and its validity by the
// text-field rule.
bool StoreTextField(std::string& stored, const std::string& value, bool strict, bool& modified) {
  modified = modified || value != stored;
  stored = TrimRight(value);
  return TextFieldPasses(strict, stored);
}

// The strict rule on numbers: each of `fields` stays valid only when its raw text starts in
// the first column.
template <typename Rec>
void RequireFirstColumn(TDynBooleanArray& valid, const Rec& raw,
                        std::initializer_list<int> fields) {
  for (const int k : fields) valid[k] = valid[k] && HasNoLeadingBlanks(raw.Field(k));
}

// A model parsed again from its raw record: the parse runs with the model's DataExists
// lifted, as during the first one, and DataExists is put back however the parse ends.
template <typename Parse>
void ParseWithDataExistsLifted(bool& dataExists, const Parse& parse) {
  struct Restore {
    bool& flag;
    bool value;
    ~Restore() { flag = value; }
  } restore{dataExists, std::exchange(dataExists, false)};
  parse();
}

// Replaces spaces by "0" and puts back a leading zero dropped from the first two parts:
// "1.2.03" becomes "01.02.03".
std::string CompleteDateTimeText(const std::string& text) {
  std::string t = text;
  for (char& c : t)
    if (c == ' ') c = '0';
  if (t.size() > 1 && !IsDigit(t[1])) t = '0' + t;
  if (t.size() > 4 && !IsDigit(t[4])) t = t.substr(0, 3) + '0' + t.substr(3);
  return t;
}

}  // namespace

// ---- Raw header records ------------------------------------------------------------------

std::string& TEDFHeaderRec::Field(int index) { return RecField(*this, index); }
const std::string& TEDFHeaderRec::Field(int index) const {
  return RecField(const_cast<TEDFHeaderRec&>(*this), index);
}
void TEDFHeaderRec::SetField(int index, std::string_view text) {
  RecField(*this, index) = CutToWidth(text, kEDFHeaderFields.at(index).Width);
}
TEDFHeaderRec TEDFHeaderRec::FromBytes(std::string_view header) {
  TEDFHeaderRec rec;
  for (int k = 0; k < kEDFFieldCount; ++k)
    rec.Field(k) = Slice(header, kEDFHeaderFields[k].Offset, kEDFHeaderFields[k].Width);
  return rec;
}

std::string& TEDFSignalHeaderRec::Field(int index) { return RecField(*this, index); }
const std::string& TEDFSignalHeaderRec::Field(int index) const {
  return RecField(const_cast<TEDFSignalHeaderRec&>(*this), index);
}
void TEDFSignalHeaderRec::SetField(int index, std::string_view text) {
  RecField(*this, index) = CutToWidth(text, kEDFSignalHeaderFields.at(index).Width);
}
TEDFSignalHeaderRec TEDFSignalHeaderRec::FromBytes(std::string_view wholeHeader, int nrSignals,
                                                   int signal) {
  TEDFSignalHeaderRec rec;
  if (nrSignals <= 0 || signal < 0 || signal >= nrSignals) return rec;
  for (int k = 0; k < kEDFFieldCount; ++k)
    rec.Field(k) = Slice(wholeHeader, EDFSignalFieldOffset(k, nrSignals, signal),
                         kEDFSignalHeaderFields[k].Width);
  return rec;
}

// ---- TCustomEDFFileInfo ------------------------------------------------------------------

TCustomEDFFileInfo::TCustomEDFFileInfo(TCustomEDFFile* ownerFile)
    : m_OwnerFile(ownerFile), m_FieldValid(kEDFFieldCount, false) {}

TCustomEDFFileInfo::TCustomEDFFileInfo(TCustomEDFFile& ownerFile)
    : TCustomEDFFileInfo(&ownerFile) {}

TCustomEDFFileInfo::~TCustomEDFFileInfo() = default;

bool TCustomEDFFileInfo::GetFieldValid(int index) const {
  return index >= 0 && index < kEDFFieldCount && m_FieldValid[index];
}

std::string TCustomEDFFileInfo::GetPatient() const { return m_Patient; }
std::string TCustomEDFFileInfo::GetRecording() const { return m_Recording; }

void TCustomEDFFileInfo::CheckWritable() const { CheckFieldWritable(m_ReadOnly); }

void TCustomEDFFileInfo::CheckNoData() const {
  if (m_DataExists) throw EDataFileDataExists();
}

void TCustomEDFFileInfo::UpdateStartDateTime() {
  if (m_FieldValid[efStartDate] && m_FieldValid[efStartTime])
    m_StartDateTime = m_StartDate + m_StartTime;
}

void TCustomEDFFileInfo::SetVersion(const std::string& value) {
  CheckWritable();
  m_Modified = m_Modified || value != m_Version;
  m_Version = TrimRight(value);
  m_FieldValid[efVersion] = m_Version == DataFileVersion(m_FileType);
}

void TCustomEDFFileInfo::SetPatient(const std::string& value) {
  CheckWritable();
  const std::string stored = TrimRight(value);
  m_Modified = m_Modified || stored != m_Patient;
  m_Patient = stored;
  m_PatientInfo.Parse(m_Patient);
  m_FieldValid[efPatient] = TextFieldPasses(m_Strict, m_Patient);
}

void TCustomEDFFileInfo::SetRecording(const std::string& value) {
  CheckWritable();
  m_FieldValid[efRecording] = StoreTextField(m_Recording, value, m_Strict, m_Modified);
  m_RecordingInfo.Parse(m_Recording);
}

void TCustomEDFFileInfo::SetStartDate(TDateTime value) {
  CheckWritable();
  m_Modified = m_Modified || value != m_StartDate;
  m_StartDate = std::trunc(value);
  m_FieldValid[efStartDate] = value >= 0;
  UpdateStartDateTime();
}

void TCustomEDFFileInfo::SetStartTime(TDateTime value) {
  CheckWritable();
  m_Modified = m_Modified || value != m_StartTime;
  m_StartTime = value - std::trunc(value);
  m_FieldValid[efStartTime] = value >= 0;
  UpdateStartDateTime();
}

void TCustomEDFFileInfo::SetStartDateTime(TDateTime value) {
  CheckWritable();
  m_Modified = m_Modified || value != m_StartDateTime;
  SetStartDate(std::trunc(value));
  SetStartTime(value - std::trunc(value));
  m_StartDateTime = value;
}

void TCustomEDFFileInfo::SetHeaderBytes(int32_t value) {
  CheckWritable();
  CheckNoData();
  m_Modified = m_Modified || value != m_HeaderBytes;
  m_HeaderBytes = value;
  m_FieldValid[efHeaderBytes] = value >= 0;
}

void TCustomEDFFileInfo::SetReserved(const std::string& value) {
  CheckWritable();
  m_FieldValid[efReserved] = StoreTextField(m_Reserved, value, m_Strict, m_Modified);
}

void TCustomEDFFileInfo::SetNrDataRecords(int32_t value) {
  CheckWritable();
  m_Modified = m_Modified || value != m_NrDataRecords;
  m_NrDataRecords = value;
  m_FieldValid[efNrDataRecords] = value >= -1;
  // The raw record keeps the count the file declared; only a blank one is filled in.
  // A number that does not fit the field is not cut into a different number.
  if (Trim(m_RawHeader.NrDataRecords).empty()) {
    const std::string text = IntToStr(value);
    if (text.size() <= static_cast<std::size_t>(kEDFHeaderFields[efNrDataRecords].Width))
      m_RawHeader.NrDataRecords = text;
  }
}

void TCustomEDFFileInfo::SetSampleRecDuration(Extended value) {
  CheckWritable();
  m_Modified = m_Modified || value != m_SampleRecDuration;
  m_SampleRecDuration = value;
  m_FieldValid[efSampleRecDuration] = value > 0;
}

void TCustomEDFFileInfo::SetNrSignals(int32_t value) {
  CheckWritable();
  CheckNoData();
  m_Modified = m_Modified || value != m_NrSignals;
  m_NrSignals = value;
  m_FieldValid[efNrSignals] = value >= 0;
  if (value < 0) {
    SetHeaderBytes(0);
  } else {
    // A header too large for the 32-bit size cannot be described: its size is invalid.
    const int64_t bytes = EDFHeaderBytes(value);
    SetHeaderBytes(bytes <= std::numeric_limits<int32_t>::max() ? static_cast<int32_t>(bytes) : -1);
  }
}

IHPDateTimeRef TCustomEDFFileInfo::GetEndDateTimeHP() const {
  return MakeHPDateTime(EndDateTime());
}

IHPDateTimeRef TCustomEDFFileInfo::GetStartDateTimeHP() const {
  return MakeHPDateTime(m_StartDateTime);
}

void TCustomEDFFileInfo::SetStartDateTimeHP(const IHPDateTime& value) {
  SetStartDateTime(value.GetDateTime());
}

void TCustomEDFFileInfo::SetHeaderRecord(const TEDFHeaderRec& rec) {
  const TEDFHeaderRec r = CutRecord(rec, kEDFHeaderFields);
  m_RawHeader = r;
  m_FieldValid.assign(kEDFFieldCount, false);

  // The Version field read says how wide the samples are.
  m_FileType = TrimRight(r.Version) == kBDFVersion ? TDataFileType::BDF : TDataFileType::EDF;
  SetVersion(r.Version);

  if (Trim(r.Patient).empty()) {
    m_Patient.clear();
    m_PatientInfo.Parse(m_Patient);
    m_FieldValid[efPatient] = true;
  } else {
    SetPatient(r.Patient);
  }
  if (Trim(r.Recording).empty()) {
    m_Recording.clear();
    m_RecordingInfo.Parse(m_Recording);
    m_FieldValid[efRecording] = true;
  } else {
    SetRecording(r.Recording);
  }

  SetStartDateText(Trim(r.StartDate));
  SetStartTimeText(Trim(r.StartTime));

  if (IsInteger(r.HeaderBytes)) SetHeaderBytes(IntegerValue(r.HeaderBytes));

  SetReserved(r.Reserved);

  if (IsInteger(r.NrDataRecords)) SetNrDataRecords(IntegerValue(r.NrDataRecords));

  try {
    const Extended duration =
        StrToFloatSep(Trim(r.SampleRecDuration), m_DecimalSeparator, m_ThousandSeparator);
    if (std::isfinite(duration)) SetSampleRecDuration(duration);
  } catch (const EConvertError&) {
    m_FieldValid[efSampleRecDuration] = false;
  }

  // The header size must match the number of signals; the size read stays stored.
  const int32_t headerBytes = m_HeaderBytes;
  if (IsInteger(r.NrSignals)) SetNrSignals(IntegerValue(r.NrSignals));
  m_HeaderBytes = headerBytes;
  m_FieldValid[efHeaderBytes] = m_FieldValid[efHeaderBytes] && m_FieldValid[efNrSignals] &&
                                headerBytes == EDFHeaderBytes(m_NrSignals);

  m_Modified = false;

  if (m_Strict) {
    // Exactly "dd.mm.yy" and "hh.nn.ss", and the numbers start in the first column.
    m_FieldValid[efStartDate] = m_FieldValid[efStartDate] && IsValidDate(r.StartDate, "dd.mm.yy");
    m_FieldValid[efStartTime] = m_FieldValid[efStartTime] && IsValidTime(r.StartTime, "hh.nn.ss");
    RequireFirstColumn(m_FieldValid, r, {efNrDataRecords, efSampleRecDuration, efNrSignals});
  }
}

void TCustomEDFFileInfo::Reparse() {
  ParseWithDataExistsLifted(m_DataExists, [this, raw = m_RawHeader] { SetHeaderRecord(raw); });
}

void TCustomEDFFileInfo::SetStrict(bool flag) {
  m_Strict = flag;
  Reparse();
}

bool TCustomEDFFileInfo::IsValid() const {
  for (bool valid : m_FieldValid)
    if (!valid) return false;
  return true;
}

TDateTime TCustomEDFFileInfo::EndDateTime() const {
  if (!IsValid()) throw EDataFileFieldValue();
  const Extended end = static_cast<Extended>(m_NrDataRecords) * m_SampleRecDuration / 86400 +
                       static_cast<Extended>(m_StartDateTime);
  return static_cast<TDateTime>(end);
}

// ---- TEDFFileInfo ------------------------------------------------------------------------

TEDFFileInfo::TEDFFileInfo(TCustomEDFFile* ownerFile) : TCustomEDFFileInfo(ownerFile) {}
TEDFFileInfo::TEDFFileInfo(TCustomEDFFile& ownerFile) : TCustomEDFFileInfo(ownerFile) {}

void TEDFFileInfo::SetStartDateText(const std::string& text) {
  std::string t = CompleteDateTimeText(text);
  if (!IsValidDate(t, "dd?mm?yy") || t.size() < 8) return;
  // Two-digit years 00 to 84 are 2000 to 2084, 85 to 99 are 1985 to 1999.
  int32_t year = 0;
  if (!TryStrToInt(Trim(t.substr(6, 2)), year)) return;
  t = t.substr(0, 6) + (year < 85 ? "20" : "19") + t.substr(6);
  TDateTime date = 0;
  try {
    date = StrToDateMask(t, "dd?mm?yyyy");
  } catch (const EConvertError&) {
    return;  // a start date that does not read leaves the field as it was
  }
  SetStartDate(date);
}

void TEDFFileInfo::SetStartTimeText(const std::string& text) {
  const std::string t = CompleteDateTimeText(text);
  if (IsValidTime(t, "hh?nn?ss")) SetStartTime(StrToTimeMask(t, "hh?nn?ss"));
}

// ---- TCustomEDFSignalInfo ----------------------------------------------------------------

TCustomEDFSignalInfo::TCustomEDFSignalInfo() : m_FieldValid(kEDFFieldCount, false) {
  // The empty texts of a fresh model are valid; the numbers are not yet.
  for (int k : {esfSignalLabel, esfTransducertype, esfPhysidim, esfPrefilter, esfReserved})
    m_FieldValid[k] = true;
}

TCustomEDFSignalInfo::~TCustomEDFSignalInfo() = default;

bool TCustomEDFSignalInfo::IsValid() const {
  for (int k = 0; k < kEDFFieldCount; ++k) {
    if (k == esfPhysimin || k == esfPhysimax) continue;  // the physical range is optional
    if (!m_FieldValid[k]) return false;
  }
  return true;
}

bool TCustomEDFSignalInfo::GetFieldValid(int index) const {
  return index >= 0 && index < kEDFFieldCount && m_FieldValid[index];
}

void TCustomEDFSignalInfo::CheckWritable() const { CheckFieldWritable(m_ReadOnly); }

void TCustomEDFSignalInfo::UpdateGain() {
  m_GainValid = m_FieldValid[esfPhysimin] && m_FieldValid[esfPhysimax] &&
                m_FieldValid[esfDigimin] && m_FieldValid[esfDigimax] && m_Digimin != m_Digimax &&
                m_Physimin != m_Physimax;
  if (m_GainValid)
    m_Gain = (static_cast<Extended>(m_Physimax) - static_cast<Extended>(m_Physimin)) /
             (static_cast<Extended>(m_Digimax) - static_cast<Extended>(m_Digimin));
}

void TCustomEDFSignalInfo::SetSignalLabel(const std::string& value) {
  CheckWritable();
  m_FieldValid[esfSignalLabel] = StoreTextField(m_SignalLabel, value, m_Strict, m_Modified);
}

void TCustomEDFSignalInfo::SetTransducertype(const std::string& value) {
  CheckWritable();
  m_FieldValid[esfTransducertype] = StoreTextField(m_Transducertype, value, m_Strict, m_Modified);
}

void TCustomEDFSignalInfo::SetPhysidim(const std::string& value) {
  CheckWritable();
  m_FieldValid[esfPhysidim] = StoreTextField(m_Physidim, value, m_Strict, m_Modified);
}

void TCustomEDFSignalInfo::SetPhysimin(double value) {
  CheckWritable();
  m_Modified = m_Modified || value != m_Physimin;
  m_Physimin = value;
  m_FieldValid[esfPhysimin] = true;
  UpdateGain();
}

void TCustomEDFSignalInfo::SetPhysimax(double value) {
  CheckWritable();
  m_Modified = m_Modified || value != m_Physimax;
  m_Physimax = value;
  m_FieldValid[esfPhysimax] = true;
  UpdateGain();
}

void TCustomEDFSignalInfo::SetDigimin(int32_t value) {
  CheckWritable();
  m_Modified = m_Modified || value != m_Digimin;
  m_Digimin = value;
  m_FieldValid[esfDigimin] = DigitalValueFits(m_FileType, value);
  UpdateGain();
}

void TCustomEDFSignalInfo::SetDigimax(int32_t value) {
  CheckWritable();
  m_Modified = m_Modified || value != m_Digimax;
  m_Digimax = value;
  m_FieldValid[esfDigimax] = DigitalValueFits(m_FileType, value);
  UpdateGain();
}

void TCustomEDFSignalInfo::SetPrefilter(const std::string& value) {
  CheckWritable();
  m_FieldValid[esfPrefilter] = StoreTextField(m_Prefilter, value, m_Strict, m_Modified);
}

void TCustomEDFSignalInfo::SetNrSamples(int32_t value) {
  CheckWritable();
  if (m_DataExists) throw EDataFileDataExists();
  m_Modified = m_Modified || value != m_NrSamples;
  m_NrSamples = value;
  m_FieldValid[esfNrSamples] = value > 0;
}

void TCustomEDFSignalInfo::SetReserved(const std::string& value) {
  CheckWritable();
  m_FieldValid[esfReserved] = StoreTextField(m_Reserved, value, m_Strict, m_Modified);
}

void TCustomEDFSignalInfo::SetSelected(bool value) {
  m_Selected = value;
  if (m_OnSelectionChange) m_OnSelectionChange(*this);
}

void TCustomEDFSignalInfo::SetHeaderRecord(const TEDFSignalHeaderRec& rec) {
  const TEDFSignalHeaderRec r = CutRecord(rec, kEDFSignalHeaderFields);
  m_RawHeader = r;
  m_FieldValid.assign(kEDFFieldCount, false);

  SetSignalLabel(r.SignalLabel);
  SetTransducertype(r.Transducertype);
  SetPhysidim(r.Physidim);

  double physical = 0;
  if (ReadPhysicalValue(r.Physimin, m_DecimalSeparator, m_ThousandSeparator, physical))
    SetPhysimin(physical);
  if (ReadPhysicalValue(r.Physimax, m_DecimalSeparator, m_ThousandSeparator, physical))
    SetPhysimax(physical);

  int32_t digital = 0;
  if (ReadDigitalValue(r.Digimin, m_FileType, m_Strict, m_DecimalSeparator, m_ThousandSeparator,
                       digital))
    SetDigimin(digital);
  if (ReadDigitalValue(r.Digimax, m_FileType, m_Strict, m_DecimalSeparator, m_ThousandSeparator,
                       digital))
    SetDigimax(digital);
  // The digital maximum must exceed the digital minimum.
  if (m_FieldValid[esfDigimin] && m_FieldValid[esfDigimax] && m_Digimin >= m_Digimax) {
    m_FieldValid[esfDigimin] = false;
    m_FieldValid[esfDigimax] = false;
  }

  SetPrefilter(r.Prefilter);

  if (IsInteger(r.NrSamples)) SetNrSamples(IntegerValue(r.NrSamples));

  SetReserved(r.Reserved);

  m_Modified = false;

  if (m_Strict) {
    // Numbers start in the first column; physical limits use "." and no grouping.
    RequireFirstColumn(m_FieldValid, r,
                       {esfPhysimin, esfPhysimax, esfDigimin, esfDigimax, esfNrSamples});
    if (m_DecimalSeparator != '.' || m_ThousandSeparator != '\0') {
      m_FieldValid[esfPhysimin] = false;
      m_FieldValid[esfPhysimax] = false;
    }
  }

  UpdateGain();
}

void TCustomEDFSignalInfo::Reparse() {
  ParseWithDataExistsLifted(m_DataExists, [this, raw = m_RawHeader] { SetHeaderRecord(raw); });
}

void TCustomEDFSignalInfo::SetStrict(bool flag) {
  m_Strict = flag;
  Reparse();
}

}  // namespace korvane
