// The command's description of a recording (--list): header, verdict, EDF+ subfields, signals,
// annotations.
#include "Listing.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "AnnotationListing.h"
#include "Recording.h"
#include "RecordingFacts.h"
#include "SysUtils.h"
#include "uEDF.h"
#include "udStr.h"

namespace korvane {

namespace {

using TJson = nlohmann::ordered_json;

// Whether text is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool IsUtf8(const std::string& text) {
  // Walks the text one encoded character at a time; i always points at a lead byte.
  size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    int extra = 0;
    uint32_t code = 0;
    if (byte < 0x80) {
      ++i;
      continue;
    } else if (byte >= 0xC2 && byte <= 0xDF) {
      extra = 1;
      code = byte & 0x1Fu;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      extra = 2;
      code = byte & 0x0Fu;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
      extra = 3;
      code = byte & 0x07u;
    } else {
      return false;
    }
    // The last continuation byte, at i+extra, must lie inside the text; e.g. size 2, i 0, extra 2
    // fails as truncated.
    if (i + static_cast<size_t>(extra) >= text.size()) return false;
    for (int k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
      if ((next & 0xC0u) != 0x80u) return false;
      // Each continuation byte must have the form 10xxxxxx and adds its six low bits to the value.
      code = (code << 6) | (next & 0x3Fu);
    }
    // Three-byte overlongs and surrogates, and four-byte overlongs or values past U+10FFFF, are
    // caught here once the value is whole; two-byte overlongs were already refused by the lead
    // byte.
    if ((extra == 2 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
        (extra == 3 && (code < 0x10000 || code > 0x10FFFF)))
      return false;
    i += static_cast<size_t>(extra) + 1;
  }
  return true;
}

std::optional<std::string> DateText(TDateTime value) {
  uint16_t year = 0, month = 0, day = 0;
  DecodeDate(value, year, month, day);
  if (year == 0) return std::nullopt;  // beyond the calendar
  char text[32];
  // Zero-padded as YYYY-MM-DD; the 32-byte buffer fits any uint16_t parts.
  std::snprintf(text, sizeof text, "%04u-%02u-%02u", year, month, day);
  return std::string(text);
}

// An EDF+ date subfield's date when the model read it. "Not read" is -1, which is also
// 29 December 1899: that day counts as read when the subfield names it.
std::optional<std::string> SubfieldDate(TDateTime value, const std::string& subfield) {
  // The subfield is compared with day -1 written in the same dd.mmm.yyyy form, so only a subfield
  // naming that day keeps -1 as a date.
  if (value == -1 && !SameText(subfield, FormatDateTime("dd.mmm.yyyy", -1.0))) return std::nullopt;
  return DateText(value);
}

// The text listing's line for an EDF+ date subfield: the date, or what the subfield says
// when the model does not read it as a date.
std::string SubfieldDateLine(TDateTime value, const std::string& subfield) {
  if (const std::optional<std::string> date = SubfieldDate(value, subfield)) return *date;
  // Empty and X subfields show as a dash; anything else is shown as written, marked as not read.
  if (subfield.empty() || SameText(subfield, "X")) return "-";
  return HeaderTextUtf8(subfield) + " (as written, not read as a date)";
}

std::optional<std::string> TimeText(TDateTime value) {
  // Negative values have no time of day here; milliseconds are dropped from the text.
  if (value < 0) return std::nullopt;
  uint16_t hour = 0, minute = 0, second = 0, millisecond = 0;
  DecodeTime(value, hour, minute, second, millisecond);
  char text[32];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u", hour, minute, second);
  return std::string(text);
}

// The start date and time, when the header's fields read.
std::optional<std::string> StartDateText(const TEDFFileInfo& info) {
  // The header's own validity flag is checked first, so a field that did not read gives none
  // rather than a decoded value.
  return info.GetFieldValid(efStartDate) ? DateText(info.StartDate()) : std::nullopt;
}
std::optional<std::string> StartTimeText(const TEDFFileInfo& info) {
  return info.GetFieldValid(efStartTime) ? TimeText(info.StartTime()) : std::nullopt;
}

// The record count the header declares, when it is an integer.
std::optional<int32_t> DeclaredRecords(const TEDFFileInfo& info) {
  const std::string& text = info.RawHeader().NrDataRecords;
  // The raw header text is used, so the count shown is what the header says even where the file's
  // own count differs; text that is not an integer gives none.
  if (!IsInteger(text)) return std::nullopt;
  return StrToInt(Trim(text));
}

// The rate --list shows: none without a known record duration or for no finite rate.
std::optional<double> KnownSamplingFrequency(const TEDFFile& file, int signal) {
  const double fs = SamplingFrequency(file, signal);
  // Both are needed: a rate from an unknown record duration, or an infinite or NaN one, is not
  // shown.
  if (!RecordDurationKnown(file.FileInfo()->SampleRecDuration()) || !std::isfinite(fs))
    return std::nullopt;
  return fs;
}

template <typename T>
TJson OrNull(const std::optional<T>& value) {
  // Wraps an optional for JSON: its value, or null when it is empty.
  return value ? TJson(*value) : TJson(nullptr);
}

std::string OrDash(const std::optional<std::string>& value) { return value.value_or("-"); }

// The recording's format as the file is: "EDF" or "BDF" from the Version field, with "+C" or
// "+D" when the Reserved field starts with "EDF+C", "EDF+D", "BDF+C" or "BDF+D" (some BDF+
// writers put the EDF+ words there): "EDF+D", "BDF", "BDF+C".
std::string FormatText(const TEDFFile& file, const TEDFFileInfo& info) {
  std::string format(DataFileTypeName(file.FileType()));
  const std::string& reserved = info.Reserved();
  // Either prefix counts for either file type, since the type comes from Version; e.g. a BDF file
  // with Reserved EDF+D gives BDF+D. The size check makes reserved[4] defined.
  for (const std::string_view plus : {"EDF+", "BDF+"})
    if (reserved.size() >= 5 && reserved.starts_with(plus) &&
        (reserved[4] == 'C' || reserved[4] == 'D'))
      return format + "+" + reserved[4];
  return format;
}

// A NUL sex character gives an empty text rather than a string holding a NUL.
std::string SexText(char sex) { return sex ? std::string(1, sex) : std::string(); }

std::string Number(double value) { return FloatToStr(value); }

std::string Pad(const std::string& text, size_t width) {
  // A text as wide as the column or wider gets one space so the next column stays apart; e.g.
  // Pad("abc", 5) is "abc  " and Pad("abcdef", 5) is "abcdef ".
  return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
}

std::string PadLeft(const std::string& text, size_t width) {
  // No space is added to an over-wide text here: the right-aligned columns are followed by their
  // own separator.
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// One file status member of `file` in words. The size rules only add their member to a file
// that is valid otherwise; it then stays valid when the checks are lenient.
std::string StatusWords(TEDFFile& file, TEDFFileStatus member, bool acceptedLeniently) {
  // The first three members return at once, so the lenient note is only ever added to the size
  // rules.
  std::string words;
  switch (member) {
    case esHeaderInvalid: return "file-level header not valid";
    case esSignalHeaderInvalid: return "signal header not valid";
    case esNoRecordCount:
      return "no record count in the header (-1): the records are counted from the file size";
    case esRecordTooLarge: words = "record larger than 61440 bytes"; break;
    case esRecordTooShort:
      words = "records shorter than 1 s although one second of data fits in 61440 bytes";
      break;
    case esFileSizeMismatch:
      words = "file size differs from the header's record count";
      // The data may be of the other kind of file: worth a word, not a verdict.
      if (file.SizeFitsOtherFileType())
        words += file.FileType() == TDataFileType::BDF
                     ? ", but matches it at 2 bytes a sample (EDF data labelled BDF?)"
                     : ", but matches it at 3 bytes a sample (BDF data labelled EDF?)";
      break;
  }
  if (acceptedLeniently) words += ": accepted because checks are lenient";
  return words;
}

// The names of the fields of the file-level header that did not read.
std::vector<std::string> InvalidHeaderFields(const TEDFFileInfo& info) {
  std::vector<std::string> fields;
  // Field indexes follow kEDFHeaderFields, whose Name gives each field's label.
  for (int i = 0; i < kEDFFieldCount; ++i)
    if (!info.GetFieldValid(i)) fields.emplace_back(kEDFHeaderFields[static_cast<size_t>(i)].Name);
  return fields;
}

std::string Joined(const std::vector<std::string>& parts, const std::string& separator) {
  std::string text;
  // The separator goes only between parts, and only once text is non-empty, so a leading empty
  // part adds nothing; e.g. {"", "a"} joins to "a".
  for (const std::string& part : parts) text += (text.empty() ? "" : separator) + part;
  return text;
}

// The signals whose headers did not read, with their fields; the first few signals only.
std::string InvalidSignalFields(TEDFFile& file) {
  // At most kShown invalid signals are described and the rest are counted; e.g. five invalid
  // signals give three described and "and 2 more signals".
  constexpr int kShown = 3;
  std::vector<std::string> signals;
  int more = 0;
  for (int s = 0; s < file.SignalCount(); ++s) {
    const TEDFSignalInfo& signal = file.Signals(s);
    if (signal.IsValid()) continue;
    if (static_cast<int>(signals.size()) == kShown) {
      ++more;
      continue;
    }
    std::vector<std::string> fields;
    for (int i = 0; i < kEDFFieldCount; ++i)
      if (!signal.GetFieldValid(i))
        fields.emplace_back(kEDFSignalHeaderFields[static_cast<size_t>(i)].Name);
    std::string text = "signal " + IntToStr(s + 1);
    // The label is added only when its field read and it is not blank after trimming.
    if (signal.GetFieldValid(esfSignalLabel) && !Trim(signal.SignalLabel()).empty())
      text += " \"" + HeaderTextUtf8(Trim(signal.SignalLabel())) + "\"";
    signals.push_back(text + ": " + Joined(fields, ", "));
  }
  if (more > 0) signals.push_back("and " + IntToStr(more) + " more signals");
  return Joined(signals, "; ");
}

// Why an opened file is not valid: its FileStatus in words with the fields that did not
// read.
std::string InvalidFileReason(TEDFFile& file) {
  // Must come before FileStatus is read, or the size members would be missing from the reason.
  file.IsValid();  // the size rules add their members
  const TEDFFileStatusSet status = file.FileStatus();
  std::vector<std::string> parts;
  for (int k = 0; k < kEDFFileStatusCount; ++k) {
    const auto member = static_cast<TEDFFileStatus>(k);
    if (!status.Has(member)) continue;
    std::string part = StatusWords(file, member, false);
    // FileInfo may be absent, in which case the header's fields are not listed.
    if (member == esHeaderInvalid && file.FileInfo()) {
      const std::vector<std::string> fields = InvalidHeaderFields(*file.FileInfo());
      if (!fields.empty()) part += " (invalid fields: " + Joined(fields, ", ") + ")";
    }
    if (member == esSignalHeaderInvalid) {
      const std::string signals = InvalidSignalFields(file);
      if (!signals.empty()) part += " (" + signals + ")";
    }
    parts.push_back(part);
  }
  return Joined(parts, "; ");
}

}  // namespace

std::string FileStatusWords(TEDFFile& file) {
  // Lenient acceptance is noted only for a file that passes IsValid without strict checks; calling
  // IsValid here also adds the size members before the loop reads FileStatus.
  const bool acceptedLeniently = !file.Strict() && file.IsValid();
  std::vector<std::string> parts;
  for (int k = 0; k < kEDFFileStatusCount; ++k) {
    const auto member = static_cast<TEDFFileStatus>(k);
    if (file.FileStatus().Has(member))
      parts.push_back(StatusWords(file, member, acceptedLeniently));
  }
  return parts.empty() ? "none" : Joined(parts, "; ");
}

std::string InvalidRecordingText(TEDFFile& file) {
  const std::string reason = InvalidFileReason(file);
  // Without a reason only kInvalidRecordingText is returned, with no trailing colon.
  return std::string(kInvalidRecordingText) + (reason.empty() ? std::string() : ": " + reason);
}

std::string DescribeRecordingText(TEDFFile& file, const std::string& name) {
  const bool valid = file.IsValid();
  // FileInfo is dereferenced, so the file must have its header info; the same holds in
  // DescribeRecordingJson.
  const TEDFFileInfo& info = *file.FileInfo();
  const TEDFPatientInfo& patient = info.PatientInfo();
  const TEDFRecordingInfo& recording = info.RecordingInfo();
  std::ostringstream out;
  const auto line = [&out](const std::string& label, const std::string& value) {
    // Labels are padded to 18 characters, so a longer label still gets one space before its value.
    out << Pad(label, 18) << value << '\n';
  };

  line("File", name);
  line("Valid", valid ? "yes" : "no");
  line("FileStatus", FileStatusWords(file));
  const std::vector<std::string> invalidFields = InvalidHeaderFields(info);
  line("Invalid fields", invalidFields.empty() ? "none" : Joined(invalidFields, ", "));
  line("Format", FormatText(file, info));
  line("Version", HeaderTextUtf8(info.Version()));
  line("Patient", HeaderTextUtf8(info.Patient()));
  line("  code", HeaderTextUtf8(patient.Code()));
  line("  sex", SexText(patient.Sex()));
  line("  birthdate", SubfieldDateLine(patient.Birthdate(), patient.BirthdateSubfield()));
  line("  name", HeaderTextUtf8(patient.Name()));
  line("  additional", HeaderTextUtf8(patient.Additional()));
  line("Recording", HeaderTextUtf8(info.Recording()));
  line("  startdate", SubfieldDateLine(recording.StartDate(), recording.StartDateSubfield()));
  line("  admincode", HeaderTextUtf8(recording.AdminCode()));
  line("  technician", HeaderTextUtf8(recording.Technician()));
  line("  equipment", HeaderTextUtf8(recording.Equipment()));
  line("  additional", HeaderTextUtf8(recording.Additional()));
  line("Start date", OrDash(StartDateText(info)));
  line("Start time", OrDash(StartTimeText(info)));
  line("Header bytes", IntToStr(info.HeaderBytes()));
  line("Reserved", HeaderTextUtf8(info.Reserved()));
  const std::optional<int32_t> declared = DeclaredRecords(info);
  // Shows the records in the file beside the header's declared count, with a dash when that count
  // is not an integer.
  line("Data records", IntToStr(info.NrDataRecords()) + " in the file (header: " +
                           (declared ? IntToStr(*declared) : std::string("-")) + ")");
  line("Record duration", FloatToStr(info.SampleRecDuration()) + " s");
  line("Signals", IntToStr(file.SignalCount()));

  if (file.SignalCount() > 0) {
    // Wide enough for "-8388608 .. 8388607" in a 24-bit recording.
    const size_t digitalWidth = file.FileType() == TDataFileType::BDF ? 21 : 17;
    out << '\n'
        << PadLeft("#", 4) << "  " << Pad("Label", 17) << PadLeft("Samples", 8) << "  "
        << Pad("Fs (Hz)", 18) << Pad("Physical range", 26) << Pad("Unit", 9)
        << Pad("Digital range", digitalWidth) << "Valid\n";
    for (int i = 0; i < file.SignalCount(); ++i) {
      const TEDFSignalInfo& s = file.Signals(i);
      const std::optional<double> fs = KnownSamplingFrequency(file, i);
      std::string signalValid = s.IsValid() ? "yes" : "no";
      // A signal whose header reads but whose gain does not is marked as valid without
      // calibration.
      if (s.IsValid() && !s.GainValid()) signalValid += " (no calibration)";
      out << PadLeft(IntToStr(i + 1), 4) << "  " << Pad(HeaderTextUtf8(s.SignalLabel()), 17)
          << PadLeft(IntToStr(s.NrSamples()), 8) << "  "
          << Pad(fs ? FloatToStr(*fs) : std::string("-"), 18)
          << Pad(Number(s.Physimin()) + " .. " + Number(s.Physimax()), 26)
          << Pad(HeaderTextUtf8(s.Physidim()), 9)
          << Pad(IntToStr(s.Digimin()) + " .. " + IntToStr(s.Digimax()), digitalWidth)
          << signalValid << '\n';
    }
  }
  // Annotations go last, given the validity computed above.
  out << DescribeAnnotationsText(file, valid);
  return out.str();
}

std::string JsonFileName(const std::string& name) {
  // nlohmann's dump throws on text that is not UTF-8 with its default handler, so a malformed name
  // goes through HeaderTextUtf8 first; a well-formed one passes unchanged.
  return IsUtf8(name) ? name : HeaderTextUtf8(name);
}

std::string DescribeRecordingJson(TEDFFile& file, const std::string& name) {
  const bool valid = file.IsValid();
  const TEDFFileInfo& info = *file.FileInfo();
  const TEDFPatientInfo& patient = info.PatientInfo();
  const TEDFRecordingInfo& recording = info.RecordingInfo();

  TJson json;
  json["file"] = JsonFileName(name);
  json["valid"] = valid;
  TJson status = TJson::array();
  // The status array holds the members' names, where the text listing uses StatusWords.
  for (std::string_view flag : file.FileStatus().Names()) status.push_back(std::string(flag));
  json["status"] = status;
  json["format"] = FormatText(file, info);
  json["version"] = HeaderTextUtf8(info.Version());
  json["patient"] = HeaderTextUtf8(info.Patient());
  json["recording"] = HeaderTextUtf8(info.Recording());
  json["startdate"] = OrNull(StartDateText(info));
  json["starttime"] = OrNull(StartTimeText(info));
  json["headerbytes"] = info.HeaderBytes();
  json["reserved"] = HeaderTextUtf8(info.Reserved());
  json["datarecords"] = info.NrDataRecords();
  json["datarecords_header"] = OrNull(DeclaredRecords(info));
  // Cast to double so the JSON number is a plain double whatever type SampleRecDuration returns.
  json["recordduration"] = static_cast<double>(info.SampleRecDuration());
  TJson fieldsValid = TJson::array();
  // One boolean per header field, in kEDFHeaderFields order.
  for (int i = 0; i < kEDFFieldCount; ++i) fieldsValid.push_back(info.GetFieldValid(i));
  json["fields_valid"] = fieldsValid;
  json["patient_fields"] = {
      {"code", HeaderTextUtf8(patient.Code())},
      {"sex", SexText(patient.Sex())},
      {"birthdate", OrNull(SubfieldDate(patient.Birthdate(), patient.BirthdateSubfield()))},
      {"birthdate_text", HeaderTextUtf8(patient.BirthdateSubfield())},
      {"name", HeaderTextUtf8(patient.Name())},
      {"additional", HeaderTextUtf8(patient.Additional())},
  };
  json["recording_fields"] = {
      {"startdate", OrNull(SubfieldDate(recording.StartDate(), recording.StartDateSubfield()))},
      {"startdate_text", HeaderTextUtf8(recording.StartDateSubfield())},
      {"admincode", HeaderTextUtf8(recording.AdminCode())},
      {"technician", HeaderTextUtf8(recording.Technician())},
      {"equipment", HeaderTextUtf8(recording.Equipment())},
      {"additional", HeaderTextUtf8(recording.Additional())},
  };
  TJson signals = TJson::array();
  for (int i = 0; i < file.SignalCount(); ++i) {
    const TEDFSignalInfo& s = file.Signals(i);
    signals.push_back({
        {"label", HeaderTextUtf8(s.SignalLabel())},
        {"transducer", HeaderTextUtf8(s.Transducertype())},
        {"physdim", HeaderTextUtf8(s.Physidim())},
        {"physmin", s.Physimin()},
        {"physmax", s.Physimax()},
        {"digmin", s.Digimin()},
        {"digmax", s.Digimax()},
        {"prefilter", HeaderTextUtf8(s.Prefilter())},
        {"samples", s.NrSamples()},
        {"reserved", HeaderTextUtf8(s.Reserved())},
        {"valid", s.IsValid()},
        {"gain_valid", s.GainValid()},
        {"fs", OrNull(KnownSamplingFrequency(file, i))},
    });
  }
  json["signals"] = signals;
  json["annotations"] = DescribeAnnotationsJson(file, valid);
  // Indented by two spaces; ordered_json keeps the keys in insertion order.
  return json.dump(2);
}

}  // namespace korvane
