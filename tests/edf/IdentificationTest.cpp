// Tests of the EDF+ patient and recording identification subfields.
#include <gtest/gtest.h>

#include <string>

#include "EDFTestHeaders.h"
#include "SysUtils.h"
#include "uEDF.h"

namespace korvane {
namespace {

// Fixture for every test in this file: its member keeps the dot format settings in force while a
// test runs, so the separators and month names the parser uses are the same on every machine.
class IdentificationTest : public ::testing::Test {
protected:
  IdentificationTest() : m_Settings(testing::DotSettings()) {}
  ScopedFormatSettings m_Settings;
};

TEST_F(IdentificationTest, PatientSubfields) {
  // Each row is an identification text and the subfields Parse must give. A birthdate of -1 means
  // no date was read, a sex of '\0' means no sex was read, and an underscore in a subfield comes
  // back as a space.
  struct Row {
    const char* text;
    const char* code;
    char sex;
    TDateTime birthdate;
    const char* name;
    const char* additional;
  } rows[] = {
      {"ABC-123 F 02.MAY.1951 Patient_A", "ABC-123", 'F', EncodeDate(1951, 5, 2), "Patient A", ""},
      {"X X X X", "", '\0', -1, "", ""},
      {"x m 30.jun.1969 x and more words", "", 'M', EncodeDate(1969, 6, 30), "", "and more words"},
      {"MCH-0234567 M 02-MAY-1951 Haagse_Harry", "MCH-0234567", 'M', -1, "Haagse Harry", ""},
      {"P1 F 00.MAY.1951 N", "P1", 'F', -1, "N", ""},
      {"P1 Q 02.XYZ.1951 N", "P1", '\0', -1, "N", ""},
      {"P1 F 2.MAY.1951 N", "P1", 'F', -1, "N", ""},
      {"P1 F 02.MAY.0000 N", "P1", 'F', -1, "N", ""},
      {"P1 F _2.MAY.1951 N", "P1", 'F', EncodeDate(1951, 5, 2), "N", ""},
      {"Code_with_spaces", "Code with spaces", '\0', -1, "", ""},
      {"P1  F", "P1", '\0', -1, "", ""},  // two spaces: an empty sex subfield
      {"", "", '\0', -1, "", ""},
  };
  // Rows to note: a single "X" subfield reads as empty, "m" becomes 'M', and words after the
  // fourth subfield go to Additional. "02-MAY-1951", "00.MAY", "2.MAY" and year "0000" give no
  // date, while "_2.MAY" is expected to give one.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    TEDFPatientInfo info;
    info.Parse(row.text);
    // Text() must return the input unchanged, whatever subfields were found.
    EXPECT_EQ(info.Text(), row.text);
    EXPECT_EQ(info.Code(), row.code);
    EXPECT_EQ(info.Sex(), row.sex);
    EXPECT_EQ(info.Birthdate(), row.birthdate);
    EXPECT_EQ(info.Name(), row.name);
    EXPECT_EQ(info.Additional(), row.additional);
    EXPECT_EQ(info.SpaceChar(), '_');
  }
}

// Each row is parsed into a model that already holds a full identification. Every subfield must
// then change, so Parse cannot keep values from the earlier text. A text that does not begin with
// "Startdate", in any letter case, goes whole into Additional.
TEST_F(IdentificationTest, RecordingSubfields) {
  struct Row {
    const char* text;
    TDateTime startDate;
    const char* adminCode;
    const char* technician;
    const char* equipment;
    const char* additional;
  } rows[] = {
      {"Startdate 02.MAR.2002 ADM-55 TECH1 AMP-3", EncodeDate(2002, 3, 2), "ADM-55", "TECH1",
       "AMP-3", ""},
      {"STARTDATE 02.MAR.2002 X Dr._X X notes here", EncodeDate(2002, 3, 2), "", "Dr. X", "",
       "notes here"},
      {"startdate X X X X", -1, "", "", "", ""},
      {"Recorded 02.MAR.2002 ADM-55", -1, "", "", "", "Recorded 02.MAR.2002 ADM-55"},
      {"", -1, "", "", "", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    TEDFRecordingInfo info;
    info.Parse("Startdate 01.JAN.2001 A B C D");  // every subfield is replaced
    info.Parse(row.text);
    EXPECT_EQ(info.StartDate(), row.startDate);
    EXPECT_EQ(info.AdminCode(), row.adminCode);
    EXPECT_EQ(info.Technician(), row.technician);
    EXPECT_EQ(info.Equipment(), row.equipment);
    EXPECT_EQ(info.Additional(), row.additional);
    EXPECT_EQ(info.SpaceChar(), '_');
  }
}

// A typing error in a date must not make the recording unreadable: a date subfield of the
// right shape that names no real day is left out, and the subfields after it are read.
TEST_F(IdentificationTest, ImpossibleDateIsNotGiven) {
  // Each date has the right shape but names no real day: day 32, April 31, February 29 of 1900
  // (1900 is not a leap year), a negative day and a negative year.
  for (const char* date :
       {"32.MAY.1951", "31.APR.2001", "29.FEB.1900", "-1.MAY.1951", "01.MAY.-195"}) {
    SCOPED_TRACE(date);
    TEDFPatientInfo patient;
    // Parse must not raise, and the sex, name and extra words after the date must still be split
    // out.
    EXPECT_NO_THROW(patient.Parse(std::string("P1 F ") + date + " Jan_Smit extra"));
    EXPECT_EQ(patient.Birthdate(), -1);
    EXPECT_EQ(patient.BirthdateSubfield(), date);  // what the file says stays at hand
    EXPECT_EQ(patient.Sex(), 'F');
    EXPECT_EQ(patient.Name(), "Jan Smit");
    EXPECT_EQ(patient.Additional(), "extra");

    TEDFRecordingInfo recording;
    // The recording identification follows the same rule: no start date, and the three subfields
    // after it are still read.
    EXPECT_NO_THROW(recording.Parse(std::string("Startdate ") + date + " ADM TECH EQ"));
    EXPECT_EQ(recording.StartDate(), -1);
    EXPECT_EQ(recording.StartDateSubfield(), date);
    EXPECT_EQ(recording.AdminCode(), "ADM");
    EXPECT_EQ(recording.Technician(), "TECH");
    EXPECT_EQ(recording.Equipment(), "EQ");
  }
}

// A header record whose patient and recording identifications both hold impossible dates must
// still count as valid, with the name and equipment still read.
TEST_F(IdentificationTest, ImpossibleDateLeavesTheHeaderReadable) {
  TEDFFileInfo info;
  info.SetHeaderRecord(testing::MakeHeaderRec(
      {{efPatient, "P1 M 32.MAY.1951 Jan_Smit"}, {efRecording, "Startdate 31.APR.2001 A B C"}}));
  EXPECT_TRUE(info.IsValid());
  EXPECT_EQ(info.NrSignals(), 2);  // the fields after the identification are parsed
  EXPECT_EQ(info.PatientInfo().Birthdate(), -1);
  EXPECT_EQ(info.PatientInfo().Name(), "Jan Smit");
  EXPECT_EQ(info.RecordingInfo().StartDate(), -1);
  EXPECT_EQ(info.RecordingInfo().Equipment(), "C");
}

// The German short month names are installed, so "MAI" must match May while the English "MAY" must
// not. Upper-case text must match the mixed-case names in the settings.
TEST_F(IdentificationTest, MonthNamesComeFromTheRegionalSettings) {
  FormatSettings german = testing::DotSettings();
  german.ShortMonthNames = {"Jan", "Feb", "Mär", "Apr", "Mai", "Jun",
                            "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
  ScopedFormatSettings scoped(german);
  TEDFPatientInfo info;
  info.Parse("P1 F 02.MAI.1951 N");
  EXPECT_EQ(info.Birthdate(), EncodeDate(1951, 5, 2));
  info.Parse("P1 F 02.MAY.1951 N");
  EXPECT_EQ(info.Birthdate(), -1);
}

// SetHeaderRecord splits the patient and recording fields into PatientInfo and RecordingInfo. The
// default record from MakeHeaderRec holds a birthdate of 2 May 1951 and a start date of 2 March
// 2002.
TEST_F(IdentificationTest, HeaderModelSplitsItsIdentifications) {
  TEDFFileInfo info;
  info.SetHeaderRecord(testing::MakeHeaderRec());
  EXPECT_EQ(info.PatientInfo().Text(), "X F 02.MAY.1951 Patient_A");
  EXPECT_EQ(info.PatientInfo().Sex(), 'F');
  EXPECT_EQ(info.PatientInfo().Birthdate(), EncodeDate(1951, 5, 2));
  EXPECT_EQ(info.RecordingInfo().StartDate(), EncodeDate(2002, 3, 2));

  // A blank identification empties the subfields.
  info.SetHeaderRecord(testing::MakeHeaderRec({{efPatient, ""}, {efRecording, ""}}));
  EXPECT_EQ(info.Patient(), "");
  EXPECT_EQ(info.PatientInfo().Sex(), '\0');
  EXPECT_EQ(info.PatientInfo().Birthdate(), -1);
  EXPECT_EQ(info.RecordingInfo().StartDate(), -1);

  // SetRecording re-splits the recording subfields at once, without a new header record.
  info.SetRecording("Startdate 24.APR.1989 X X X");
  EXPECT_EQ(info.RecordingInfo().StartDate(), EncodeDate(1989, 4, 24));
}

}  // namespace
}  // namespace korvane
