// EDF+ patient and recording identification: the subfields of the two 80-character texts.
#pragma once

#include <string>

#include "Types.h"

namespace korvane {

// The patient identification split into its EDF+ subfields:
// "code sex birthdate name additional...", e.g. "ABC-123 F 02.MAY.1951 Patient_A".
// Nothing is rejected: what does not follow the layout leaves subfields empty.
class TEDFPatientInfo {
public:
  TEDFPatientInfo();

  // Replaces every subfield by those of s. Never raises: a birth date that has the right
  // shape but names no real day (32.MAY.1951) is simply not given (-1).
  void Parse(const std::string& s);

  const std::string& Text() const { return m_Text; }
  char Sex() const { return m_Sex; }  // 'F', 'M' or '\0' when not given
  const std::string& Code() const { return m_Code; }
  const std::string& Name() const { return m_Name; }
  TDateTime Birthdate() const { return m_Birthdate; }  // -1 when not given or not readable
  // The birth date subfield as written ("30-JUN-1969", "X"), also when it does not read.
  const std::string& BirthdateSubfield() const { return m_BirthdateSubfield; }
  const std::string& Additional() const { return m_Additional; }
  char SpaceChar() const { return m_SpaceChar; }  // stands for a space inside a subfield

private:
  std::string m_Text;
  char m_Sex = '\0';
  std::string m_Code;
  std::string m_Name;
  TDateTime m_Birthdate = -1;
  std::string m_BirthdateSubfield;
  std::string m_Additional;
  char m_SpaceChar = '_';
};

// The recording identification split into its EDF+ subfields:
// "Startdate dd.MMM.yyyy admincode technician equipment additional...".
// A text that does not start with the word Startdate ends up whole in Additional.
class TEDFRecordingInfo {
public:
  TEDFRecordingInfo();

  // Replaces every subfield by those of s; never raises (an impossible start date is -1).
  void Parse(const std::string& s);

  char SpaceChar() const { return m_SpaceChar; }
  const std::string& Additional() const { return m_Additional; }
  const std::string& Equipment() const { return m_Equipment; }
  const std::string& AdminCode() const { return m_AdminCode; }
  TDateTime StartDate() const { return m_StartDate; }  // -1 when not given or not readable
  // The start date subfield as written, also when it does not read; empty without the
  // word Startdate.
  const std::string& StartDateSubfield() const { return m_StartDateSubfield; }
  const std::string& Technician() const { return m_Technician; }

private:
  char m_SpaceChar = '_';
  std::string m_Additional;
  std::string m_Equipment;
  std::string m_AdminCode;
  TDateTime m_StartDate = -1;
  std::string m_StartDateSubfield;
  std::string m_Technician;
};

// Reads an EDF+ date subfield such as "02.AUG.1951" (upper-cased, spaceChar read as a
// space, month by the platform's short month names). -1 when the subfield does not have
// that shape or does not name a real day.
TDateTime ParseEDFPlusDate(const std::string& subfield, char spaceChar);

}  // namespace korvane
