// EDF+ patient and recording identification: the subfields of the two 80-character texts.
#include "uEDFIdent.h"

#include <algorithm>

#include "FormatSettings.h"
#include "SysUtils.h"
#include "udStr.h"

namespace korvane {

namespace {

const std::string kSubfieldDelimiters = " ";

// A subfield with spaceChar turned into spaces; "X" (not given) becomes empty.
std::string SubfieldText(const std::string& subfield, char spaceChar) {
  std::string text = subfield;
  std::replace(text.begin(), text.end(), spaceChar, ' ');
  if (SameText(text, "X")) return {};
  return text;
}

// Characters of an EDF+ date read as an integer; -1 when they are not one.
int32_t DatePartValue(const std::string& text) {
  int32_t value = 0;
  return TryStrToInt(text, value) ? value : -1;
}

}  // namespace

TDateTime ParseEDFPlusDate(const std::string& subfield, char spaceChar) {
  std::string text = UpperCase(subfield);
  std::replace(text.begin(), text.end(), spaceChar, ' ');
  if (text.size() != 11 || text[2] != '.' || text[6] != '.') return -1;

  // Parts that are not integers become 65535, which no date has.
  const auto day = static_cast<uint16_t>(DatePartValue(text.substr(0, 2)));
  const auto year = static_cast<uint16_t>(DatePartValue(text.substr(7, 4)));
  const std::string monthText = text.substr(3, 3);
  const auto& monthNames = DefaultFormatSettings().ShortMonthNames;
  uint16_t month = 0;
  for (std::size_t m = 0; m < monthNames.size(); ++m) {
    if (UpperCase(monthNames[m]) == monthText) {
      month = static_cast<uint16_t>(m + 1);
      break;
    }
  }
  if (day == 0 || month == 0 || year == 0) return -1;

  // A typing error in a date (32.MAY.1951, 31.APR.2001) must not make the whole
  // identification, and with it the recording, unreadable: the date is just not given.
  TDateTime value = -1;
  if (!TryEncodeDate(year, month, day, value)) return -1;
  return value;
}

TEDFPatientInfo::TEDFPatientInfo() = default;

void TEDFPatientInfo::Parse(const std::string& s) {
  m_Text = s;
  m_Code.clear();
  m_Name.clear();
  m_Additional.clear();
  m_Sex = '\0';
  m_Birthdate = -1;
  m_BirthdateSubfield.clear();

  std::string rest = s;
  std::string subfield;
  SplitToken(rest, kSubfieldDelimiters, subfield);
  m_Code = SubfieldText(subfield, m_SpaceChar);

  SplitToken(rest, kSubfieldDelimiters, subfield);
  const std::string sex = UpperCase(subfield);
  if (sex == "F" || sex == "M") m_Sex = sex[0];

  SplitToken(rest, kSubfieldDelimiters, subfield);
  m_BirthdateSubfield = subfield;
  m_Birthdate = ParseEDFPlusDate(subfield, m_SpaceChar);

  SplitToken(rest, kSubfieldDelimiters, subfield);
  m_Name = SubfieldText(subfield, m_SpaceChar);

  m_Additional = rest;
}

TEDFRecordingInfo::TEDFRecordingInfo() = default;

void TEDFRecordingInfo::Parse(const std::string& s) {
  m_StartDate = -1;
  m_StartDateSubfield.clear();
  m_AdminCode.clear();
  m_Technician.clear();
  m_Equipment.clear();
  m_Additional.clear();

  std::string rest = s;
  std::string subfield;
  SplitToken(rest, kSubfieldDelimiters, subfield);
  if (UpperCase(subfield) != "STARTDATE") {
    m_Additional = s;
    return;
  }

  SplitToken(rest, kSubfieldDelimiters, subfield);
  m_StartDateSubfield = subfield;
  m_StartDate = ParseEDFPlusDate(subfield, m_SpaceChar);

  SplitToken(rest, kSubfieldDelimiters, subfield);
  m_AdminCode = SubfieldText(subfield, m_SpaceChar);
  SplitToken(rest, kSubfieldDelimiters, subfield);
  m_Technician = SubfieldText(subfield, m_SpaceChar);
  SplitToken(rest, kSubfieldDelimiters, subfield);
  m_Equipment = SubfieldText(subfield, m_SpaceChar);

  m_Additional = rest;
}

}  // namespace korvane
