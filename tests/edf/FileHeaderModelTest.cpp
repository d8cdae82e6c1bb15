// Tests of the file-level header model: parse, validity in both modes, setters, re-parse.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "EDFTestHeaders.h"
#include "SysUtils.h"
#include "uEDF.h"

namespace korvane {
namespace {

using testing::FieldChanges;
using testing::MakeHeaderRec;

// Each test keeps m_Settings, built from testing::DotSettings(), for its whole life, so every
// parse in the test runs while those format settings are in place.
class FileHeaderModelTest : public ::testing::Test {
protected:
  FileHeaderModelTest() : m_Settings(testing::DotSettings()) {}

  // A model parsed from the valid header with the given changes.
  static void Parse(TEDFFileInfo& info, const FieldChanges& changes, bool strict) {
    // Strictness is set before the record is handed in because SetHeaderRecord parses at once, and
    // the validity flags read afterwards follow the mode in force at that moment.
    info.SetStrict(strict);
    info.SetHeaderRecord(MakeHeaderRec(changes));
  }

  ScopedFormatSettings m_Settings;
};

// A model with no record parsed has every field flag false, so the header as a whole is not valid,
// and its separators start as '.' and none.
TEST_F(FileHeaderModelTest, FreshModelHasDefaults) {
  TEDFFileInfo info;
  EXPECT_EQ(info.OwnerFile(), nullptr);
  // Ten flags, one per header field index from 0 to 9, all false until a record has been parsed.
  EXPECT_EQ(info.FieldValid(), TDynBooleanArray(10, false));
  EXPECT_TRUE(info.Strict());
  EXPECT_FALSE(info.ReadOnly());
  EXPECT_FALSE(info.DataExists());
  EXPECT_FALSE(info.Modified());
  EXPECT_EQ(info.DecimalSeparator(), '.');
  EXPECT_EQ(info.ThousandSeparator(), '\0');
  EXPECT_FALSE(info.IsValid());
  // Indices outside 0..9, both below and above, answer false here rather than throwing.
  EXPECT_FALSE(info.GetFieldValid(-1));
  EXPECT_FALSE(info.GetFieldValid(10));
}

TEST_F(FileHeaderModelTest, ValidHeaderParsesEveryField) {
  TEDFFileInfo info;
  const TEDFHeaderRec rec = MakeHeaderRec();
  // One call parses every field of the record; a freshly parsed header is not Modified.
  info.SetHeaderRecord(rec);

  EXPECT_TRUE(info.IsValid());
  EXPECT_FALSE(info.Modified());
  EXPECT_EQ(info.Version(), "0");
  EXPECT_EQ(info.Patient(), "X F 02.MAY.1951 Patient_A");
  EXPECT_EQ(info.GetPatient(), info.Patient());
  EXPECT_EQ(info.Recording(), "Startdate 02.MAR.2002 ADM-55 TECH1 AMP-3");
  EXPECT_EQ(info.GetRecording(), info.Recording());
  EXPECT_EQ(info.StartDate(), EncodeDate(2002, 3, 2));
  EXPECT_DOUBLE_EQ(info.StartTime(), EncodeTime(10, 20, 30, 0));
  // The combined value is the date number plus the day fraction of the time, so 10:20:30 adds
  // about 0.4309 of a day.
  EXPECT_DOUBLE_EQ(info.StartDateTime(), EncodeDate(2002, 3, 2) + EncodeTime(10, 20, 30, 0));
  // 768 is 256 bytes for the file part plus 256 for each of the 2 signals.
  EXPECT_EQ(info.HeaderBytes(), 768);
  EXPECT_EQ(info.Reserved(), "");
  EXPECT_EQ(info.NrDataRecords(), 10);
  EXPECT_EQ(info.SampleRecDuration(), 30);
  EXPECT_EQ(info.NrSignals(), 2);
  EXPECT_EQ(info.PatientInfo().Name(), "Patient A");
  EXPECT_EQ(info.RecordingInfo().Equipment(), "AMP-3");
  // The raw record is kept exactly as handed in, trailing blanks included.
  for (int k = 0; k < kEDFFieldCount; ++k) EXPECT_EQ(info.RawHeader().Field(k), rec.Field(k));
}

// One case: the changes applied to the valid base header, the field whose flag is checked, and the
// flag expected under a strict and under a lenient parse.
struct FieldRow {
  const char* name;
  FieldChanges changes;
  int field;
  bool strictValid;
  bool lenientValid;
};

// Each row changes only the fields it names, and the other fields come from the valid base record,
// so the header's IsValid must match that one flag. The signal-count row checks efHeaderBytes
// instead, because the size derived from a bad count fails too.
TEST_F(FileHeaderModelTest, FieldValidityInBothModes) {
  // Strict parsing rejects leading blanks, bytes above 126, tabs, control characters and date or
  // time forms other than two-digit dot-separated parts. Lenient parsing accepts these but still
  // rejects impossible values such as 30.02.03, 24.00.00, a record count of -2 or 1.5, and a zero
  // or negative duration. The version must be exactly "0" in both modes, and a leading blank
  // before the header bytes is accepted even when strict.
  const FieldRow rows[] = {
      {"version 0", {{efVersion, "0"}}, efVersion, true, true},
      {"version with a leading blank", {{efVersion, " 0"}}, efVersion, false, false},
      {"version 00", {{efVersion, "00"}}, efVersion, false, false},
      {"version blank", {{efVersion, ""}}, efVersion, false, false},
      {"patient with a leading blank", {{efPatient, " X F X X"}}, efPatient, false, true},
      {"patient above 126", {{efPatient, "X M X M\xFCller"}}, efPatient, false, true},
      {"patient with a tab", {{efPatient, "X\tM"}}, efPatient, false, true},
      {"patient blank", {{efPatient, ""}}, efPatient, true, true},
      {"recording with a leading blank", {{efRecording, " rec"}}, efRecording, false, true},
      {"recording blank", {{efRecording, ""}}, efRecording, true, true},
      {"reserved EDF+C", {{efReserved, "EDF+C"}}, efReserved, true, true},
      {"reserved with a control character",
       {{efReserved,
         "A\x01"
         "B"}},
       efReserved,
       false,
       true},
      {"start date 31.12.84", {{efStartDate, "31.12.84"}}, efStartDate, true, true},
      {"start date 1.2.03", {{efStartDate, "1.2.03"}}, efStartDate, false, true},
      {"start date 01-02-03", {{efStartDate, "01-02-03"}}, efStartDate, false, true},
      {"start date 30.02.03", {{efStartDate, "30.02.03"}}, efStartDate, false, false},
      {"start date blank", {{efStartDate, ""}}, efStartDate, false, false},
      {"start date garbage", {{efStartDate, "ab.cd.ef"}}, efStartDate, false, false},
      {"start time 23.59.59", {{efStartTime, "23.59.59"}}, efStartTime, true, true},
      {"start time 12:05:07", {{efStartTime, "12:05:07"}}, efStartTime, false, true},
      {"start time 1.2.03", {{efStartTime, "1.2.03"}}, efStartTime, false, true},
      {"start time 24.00.00", {{efStartTime, "24.00.00"}}, efStartTime, false, false},
      {"header bytes 768 for 2 signals", {{efHeaderBytes, "768"}}, efHeaderBytes, true, true},
      {"header bytes with a leading blank", {{efHeaderBytes, " 768"}}, efHeaderBytes, true, true},
      {"header bytes 512 for 2 signals", {{efHeaderBytes, "512"}}, efHeaderBytes, false, false},
      {"header bytes not a number", {{efHeaderBytes, "7a8"}}, efHeaderBytes, false, false},
      {"header bytes of an invalid signal count",
       {{efNrSignals, "x"}},
       efHeaderBytes,
       false,
       false},
      {"record count -1", {{efNrDataRecords, "-1"}}, efNrDataRecords, true, true},
      {"record count -2", {{efNrDataRecords, "-2"}}, efNrDataRecords, false, false},
      {"record count with a leading blank",
       {{efNrDataRecords, " 10"}},
       efNrDataRecords,
       false,
       true},
      {"record count 1.5", {{efNrDataRecords, "1.5"}}, efNrDataRecords, false, false},
      {"duration 0.5", {{efSampleRecDuration, "0.5"}}, efSampleRecDuration, true, true},
      {"duration 0", {{efSampleRecDuration, "0"}}, efSampleRecDuration, false, false},
      {"duration -1", {{efSampleRecDuration, "-1"}}, efSampleRecDuration, false, false},
      {"duration with a decimal comma",
       {{efSampleRecDuration, "0,5"}},
       efSampleRecDuration,
       false,
       false},
      {"duration with a leading blank",
       {{efSampleRecDuration, " 30"}},
       efSampleRecDuration,
       false,
       true},
      {"duration not a number", {{efSampleRecDuration, "abc"}}, efSampleRecDuration, false, false},
      {"duration blank", {{efSampleRecDuration, ""}}, efSampleRecDuration, false, false},
      {"signals 2", {{efNrSignals, "2"}}, efNrSignals, true, true},
      {"signals with a leading blank", {{efNrSignals, " 2"}}, efNrSignals, false, true},
      {"signals -1", {{efNrSignals, "-1"}}, efNrSignals, false, false},
      {"signals 0 with 256 header bytes",
       {{efNrSignals, "0"}, {efHeaderBytes, "256"}},
       efNrSignals,
       true,
       true},
      {"header bytes 256 for no signals",
       {{efNrSignals, "0"}, {efHeaderBytes, "256"}},
       efHeaderBytes,
       true,
       true},
  };
  // Each row is parsed into a new model in both modes, so no flag carries over from an earlier
  // case.
  for (const FieldRow& row : rows) {
    for (bool strict : {true, false}) {
      SCOPED_TRACE(std::string(row.name) + (strict ? " (strict)" : " (lenient)"));
      TEDFFileInfo info;
      Parse(info, row.changes, strict);
      // Picks the expected flag from the column for the mode of this pass.
      const bool expected = strict ? row.strictValid : row.lenientValid;
      EXPECT_EQ(info.GetFieldValid(row.field), expected);
      EXPECT_EQ(info.IsValid(), expected);
      // Parsing never counts as a change, whatever the flags turn out to be.
      EXPECT_FALSE(info.Modified());
    }
  }
}

// Two-digit years 85 to 99 fall in the 1900s and 00 to 84 in the 2000s: 84 gives 2084 and 85 gives
// 1985. The lenient parse also completes single-digit parts, other separators and blanks standing
// for zeros.
TEST_F(FileHeaderModelTest, StartDateCompletionAndCentury) {
  struct Row {
    const char* date;
    const char* time;
    uint16_t year, month, day, hour, minute, second;
  } rows[] = {
      {"31.12.84", "00.00.00", 2084, 12, 31, 0, 0, 0},
      {"01.01.85", "23.59.59", 1985, 1, 1, 23, 59, 59},
      {"25.04.97", "13.36.05", 1997, 4, 25, 13, 36, 5},
      {"01.01.00", "14.15.16", 2000, 1, 1, 14, 15, 16},
      {"1.2.03", "1.2.3", 2003, 2, 1, 0, 0, 0},  // "1.2.3" does not complete: time kept
      {"01-02-03", "12:05:07", 2003, 2, 1, 12, 5, 7},
      {" 1.02.03", "7.05.09", 2003, 2, 1, 7, 5, 9},
      {"01/2.03", "7. 5. 9", 2003, 2, 1, 7, 5, 9},  // a space stands for a zero
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.date) + " " + row.time);
    TEDFFileInfo info;
    // A first parse sets the time to 00.00.00, so a time text that fails to parse leaves a known
    // value behind; the "1.2.3" row relies on this and expects midnight.
    Parse(info, {{efStartTime, "00.00.00"}}, false);
    // The second parse goes into the same model and replaces the date and time texts of the first.
    Parse(info, {{efStartDate, row.date}, {efStartTime, row.time}}, false);
    EXPECT_TRUE(info.GetFieldValid(efStartDate));
    EXPECT_EQ(info.StartDate(), EncodeDate(row.year, row.month, row.day));
    EXPECT_NEAR(info.StartTime(), EncodeTime(row.hour, row.minute, row.second, 0), 1e-9);
  }
}

// The second record carries three bad fields. Each loses its flag but keeps the value of the first
// parse: 30 s, 02.03.2002 and 10 records.
TEST_F(FileHeaderModelTest, FailedFieldKeepsItsEarlierValue) {
  TEDFFileInfo info;
  info.SetHeaderRecord(MakeHeaderRec());
  info.SetHeaderRecord(MakeHeaderRec(
      {{efSampleRecDuration, "abc"}, {efStartDate, "99.99.99"}, {efNrDataRecords, "x"}}));
  EXPECT_FALSE(info.GetFieldValid(efSampleRecDuration));
  EXPECT_EQ(info.SampleRecDuration(), 30);
  EXPECT_FALSE(info.GetFieldValid(efStartDate));
  EXPECT_EQ(info.StartDate(), EncodeDate(2002, 3, 2));
  EXPECT_FALSE(info.GetFieldValid(efNrDataRecords));
  EXPECT_EQ(info.NrDataRecords(), 10);
}

// 512 disagrees with 256 × (2 + 1) = 768. The mismatch is charged to the header bytes field alone,
// its number is still stored, and the signal count stays valid.
TEST_F(FileHeaderModelTest, HeaderBytesDisagreeingWithSignalsStaysStored) {
  TEDFFileInfo info;
  info.SetHeaderRecord(MakeHeaderRec({{efHeaderBytes, "512"}}));
  EXPECT_FALSE(info.GetFieldValid(efHeaderBytes));
  EXPECT_TRUE(info.GetFieldValid(efNrSignals));
  EXPECT_EQ(info.HeaderBytes(), 512);
  EXPECT_EQ(info.NrSignals(), 2);
}

TEST_F(FileHeaderModelTest, HugeSignalCountDoesNotWrapTheHeaderSize) {
  TEDFFileInfo info;
  // 256 * (16777215 + 1) is 2^32: a 32-bit product would wrap to 0, a valid size.
  info.SetNrSignals(16777215);
  EXPECT_TRUE(info.GetFieldValid(efNrSignals));
  EXPECT_FALSE(info.GetFieldValid(efHeaderBytes));
}

// The duration is parsed with the model's own DecimalSeparator and ThousandSeparator, not the
// fixture's settings. A change to either takes effect only when the raw record is read again.
TEST_F(FileHeaderModelTest, DurationFollowsTheHeaderSeparators) {
  TEDFFileInfo info;
  info.SetStrict(false);
  info.SetHeaderRecord(MakeHeaderRec({{efSampleRecDuration, "0,5"}}));
  EXPECT_FALSE(info.GetFieldValid(efSampleRecDuration));

  info.SetDecimalSeparator(',');
  // Reparse reads the stored raw text "0,5" again, now with ',' as the decimal separator, and gets
  // 0.5.
  info.Reparse();
  EXPECT_TRUE(info.IsValid());
  EXPECT_EQ(info.SampleRecDuration(), 0.5L);

  info.SetHeaderRecord(MakeHeaderRec({{efSampleRecDuration, "1.000,5"}}));
  EXPECT_FALSE(info.GetFieldValid(efSampleRecDuration));
  // With ',' as decimal and '.' as thousand separator, "1.000,5" reads as 1000.5; it failed above
  // while no thousand separator was set.
  info.SetThousandSeparator('.');
  info.Reparse();
  EXPECT_EQ(info.SampleRecDuration(), 1000.5L);
}

// Changing strictness parses the raw record again. Edits made through setters since the last parse
// are dropped, and Modified is cleared.
TEST_F(FileHeaderModelTest, StrictnessChangeReparsesTheRawRecord) {
  TEDFFileInfo info;
  info.SetHeaderRecord(MakeHeaderRec({{efPatient, " leading blank"}}));
  EXPECT_FALSE(info.GetFieldValid(efPatient));

  info.SetRecording("changed");
  EXPECT_TRUE(info.Modified());
  // The lenient parse accepts the patient's leading blank, so the whole header becomes valid.
  info.SetStrict(false);
  EXPECT_FALSE(info.Strict());
  EXPECT_TRUE(info.GetFieldValid(efPatient));
  EXPECT_TRUE(info.IsValid());
  // The values follow the raw texts again, and the parse clears Modified.
  EXPECT_EQ(info.Recording(), "Startdate 02.MAR.2002 ADM-55 TECH1 AMP-3");
  EXPECT_FALSE(info.Modified());

  // Back in strict mode the same raw text fails again, showing the flag follows the mode on every
  // switch.
  info.SetStrict(true);
  EXPECT_FALSE(info.GetFieldValid(efPatient));
}

// The re-parse triggered by SetStrict runs even after SetDataExists(true), which blocks structural
// setters, and DataExists survives it.
TEST_F(FileHeaderModelTest, ReparseWorksOnFrozenModelAndKeepsDataExists) {
  TEDFFileInfo info;
  info.SetHeaderRecord(MakeHeaderRec({{efNrSignals, " 2"}}));
  info.SetDataExists(true);
  EXPECT_FALSE(info.GetFieldValid(efNrSignals));
  info.SetStrict(false);
  EXPECT_TRUE(info.GetFieldValid(efNrSignals));
  EXPECT_TRUE(info.DataExists());
}

// The end is the start plus record count times duration: 10 × 30 s = 300 s, so 10:20:30 becomes
// 10:25:30.
TEST_F(FileHeaderModelTest, EndOfRecording) {
  TEDFFileInfo info;
  info.SetHeaderRecord(MakeHeaderRec());
  // Ten records of 30 s after 02.03.2002 10:20:30.
  const TDateTime expected = EncodeDate(2002, 3, 2) + EncodeTime(10, 25, 30, 0);
  EXPECT_NEAR(info.EndDateTime(), expected, 1e-9);

  // Version "1" makes the header invalid, and EndDateTime then throws instead of returning a
  // value.
  info.SetHeaderRecord(MakeHeaderRec({{efVersion, "1"}}));
  try {
    info.EndDateTime();
    FAIL() << "an invalid header has no end";
  } catch (const EDataFileFieldValue& e) {
    EXPECT_EQ(e.Message(), "Invalid field value(s)");
  }
}

// The high-precision accessors agree with the plain TDateTime values to within 1e-9 of a day.
// Setting the start through one splits it into date and time and marks the model Modified.
TEST_F(FileHeaderModelTest, StartAndEndAsHighPrecisionValues) {
  TEDFFileInfo info;
  info.SetHeaderRecord(MakeHeaderRec());
  EXPECT_NEAR(info.GetStartDateTimeHP()->GetDateTime(), info.StartDateTime(), 1e-9);
  EXPECT_NEAR(info.GetEndDateTimeHP()->GetDateTime(), info.EndDateTime(), 1e-9);

  const TDateTime start = EncodeDate(2010, 5, 6) + EncodeTime(7, 8, 9, 0);
  info.SetStartDateTimeHP(*MakeHPDateTime(start));
  EXPECT_TRUE(info.Modified());
  EXPECT_NEAR(info.StartDateTime(), start, 1e-9);
  EXPECT_EQ(info.StartDate(), EncodeDate(2010, 5, 6));

  // A duration of 0 is invalid, so the high-precision end throws just as EndDateTime does.
  info.SetSampleRecDuration(0);
  EXPECT_THROW(info.GetEndDateTimeHP(), EDataFileFieldValue);
}

// ---- Setters ------------------------------------------------------------------------------

TEST_F(FileHeaderModelTest, SettersRecordRealChangesInModified) {
  // Modified is raised only when a stored value really changes. The patient text is stored with
  // trailing blanks dropped, so appending blanks changes nothing, while blanks appended to the
  // recording, the reserved field or the version do count. Every row, including version "0 ",
  // leaves the header valid.
  struct Row {
    const char* name;
    std::function<void(TEDFFileInfo&)> set;
    bool modified;
  } rows[] = {
      {"patient plus trailing blanks", [](TEDFFileInfo& i) { i.SetPatient(i.Patient() + "   "); },
       false},
      {"recording plus trailing blanks",
       [](TEDFFileInfo& i) { i.SetRecording(i.Recording() + " "); }, true},
      {"reserved plus trailing blanks", [](TEDFFileInfo& i) { i.SetReserved(i.Reserved() + " "); },
       true},
      {"version plus trailing blanks", [](TEDFFileInfo& i) { i.SetVersion("0 "); }, true},
      {"same version", [](TEDFFileInfo& i) { i.SetVersion("0"); }, false},
      {"other patient", [](TEDFFileInfo& i) { i.SetPatient("Y"); }, true},
      {"same record count", [](TEDFFileInfo& i) { i.SetNrDataRecords(10); }, false},
      {"other record count", [](TEDFFileInfo& i) { i.SetNrDataRecords(11); }, true},
      {"same duration", [](TEDFFileInfo& i) { i.SetSampleRecDuration(30); }, false},
      {"other duration", [](TEDFFileInfo& i) { i.SetSampleRecDuration(1); }, true},
      {"same start date", [](TEDFFileInfo& i) { i.SetStartDate(i.StartDate()); }, false},
      {"other start date", [](TEDFFileInfo& i) { i.SetStartDate(i.StartDate() + 1); }, true},
      {"other start time", [](TEDFFileInfo& i) { i.SetStartTime(0.25); }, true},
      {"same header bytes", [](TEDFFileInfo& i) { i.SetHeaderBytes(768); }, false},
      {"same signal count", [](TEDFFileInfo& i) { i.SetNrSignals(2); }, false},
      {"other signal count", [](TEDFFileInfo& i) { i.SetNrSignals(3); }, true},
  };
  // Each row starts from a fresh parse so that a change made by one setter cannot hide or cause
  // the flag of the next.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TEDFFileInfo info;
    info.SetHeaderRecord(MakeHeaderRec());
    row.set(info);
    EXPECT_EQ(info.Modified(), row.modified);
    EXPECT_TRUE(info.IsValid());
  }
}

// SetPatient drops trailing blanks, then reads the birthdate subfield, here "01.JAN.2000", from
// the stored text.
TEST_F(FileHeaderModelTest, SetterStoresCanonicalValues) {
  TEDFFileInfo info;
  info.SetPatient("P1 M 01.JAN.2000 Name   ");
  EXPECT_EQ(info.Patient(), "P1 M 01.JAN.2000 Name");
  EXPECT_EQ(info.PatientInfo().Birthdate(), EncodeDate(2000, 1, 1));
  EXPECT_TRUE(info.GetFieldValid(efPatient));

  // The whole part of the value becomes the start date and the fraction 0.75 the time, that is
  // 18:00:00.
  info.SetStartDateTime(EncodeDate(2010, 5, 6) + 0.75);
  EXPECT_EQ(info.StartDate(), EncodeDate(2010, 5, 6));
  EXPECT_DOUBLE_EQ(info.StartTime(), 0.75);
  EXPECT_DOUBLE_EQ(info.StartDateTime(), EncodeDate(2010, 5, 6) + 0.75);
  EXPECT_TRUE(info.GetFieldValid(efStartDate));
  EXPECT_TRUE(info.GetFieldValid(efStartTime));

  // A negative date number, and below it a zero duration, are stored but flagged invalid; the
  // duration reads back as 0.
  info.SetStartDate(-1);
  EXPECT_FALSE(info.GetFieldValid(efStartDate));
  info.SetSampleRecDuration(0);
  EXPECT_FALSE(info.GetFieldValid(efSampleRecDuration));
  EXPECT_EQ(info.SampleRecDuration(), 0);
}

// SetNrSignals sets the header bytes to 256 × (n + 1): 3 signals give 1024.
TEST_F(FileHeaderModelTest, SignalCountSetsHeaderBytes) {
  TEDFFileInfo info;
  info.SetNrSignals(3);
  EXPECT_EQ(info.HeaderBytes(), 1024);
  EXPECT_TRUE(info.GetFieldValid(efHeaderBytes));
  EXPECT_TRUE(info.GetFieldValid(efNrSignals));

  // With -1 the derived size is 256 × 0 = 0, which is flagged valid while the count itself is not.
  info.SetNrSignals(-1);
  EXPECT_EQ(info.NrSignals(), -1);
  EXPECT_EQ(info.HeaderBytes(), 0);
  EXPECT_FALSE(info.GetFieldValid(efNrSignals));
  EXPECT_TRUE(info.GetFieldValid(efHeaderBytes));
}

// SetNrDataRecords writes the raw text only while the raw field is blank. A fresh model therefore
// gets "-1", and the later value 120 changes the number but leaves the raw text "-1".
TEST_F(FileHeaderModelTest, RecordCountFillsOnlyABlankRawText) {
  TEDFFileInfo info;
  info.SetNrDataRecords(-1);
  EXPECT_EQ(info.RawHeader().NrDataRecords, "-1");
  EXPECT_TRUE(info.GetFieldValid(efNrDataRecords));
  info.SetNrDataRecords(120);
  EXPECT_EQ(info.NrDataRecords(), 120);
  EXPECT_EQ(info.RawHeader().NrDataRecords, "-1");

  // A parsed header keeps the count it declared; the engine's own count is stored apart.
  info.SetHeaderRecord(MakeHeaderRec());
  info.SetNrDataRecords(7);
  EXPECT_EQ(info.RawHeader().NrDataRecords, "10      ");
  // StoreNrDataRecords sets the engine's count, which NrDataRecords then reports. Modified is
  // cleared by hand here before the check.
  info.StoreNrDataRecords(9);
  info.SetModified(false);
  EXPECT_EQ(info.NrDataRecords(), 9);
  EXPECT_FALSE(info.Modified());

  // A number wider than the field is not cut into another number.
  TEDFFileInfo wide;
  // -2147483647 takes 11 characters, more than the 8 of the field, so the raw text stays blank
  // rather than being cut short.
  wide.SetNrDataRecords(-2147483647);
  EXPECT_EQ(wide.RawHeader().NrDataRecords, "");
}

// Every setter, the text forms of date and time included, must throw EAssertionFailed with the
// "Field is ReadOnly!" message. The model must come out unchanged: not Modified, still valid, and
// with its version, signal count and date intact.
TEST_F(FileHeaderModelTest, ReadOnlyModelRefusesEverySetter) {
  const std::function<void(TEDFFileInfo&)> setters[] = {
      [](TEDFFileInfo& i) { i.SetVersion("1"); },
      [](TEDFFileInfo& i) { i.SetPatient("p"); },
      [](TEDFFileInfo& i) { i.SetRecording("r"); },
      [](TEDFFileInfo& i) { i.SetReserved("x"); },
      [](TEDFFileInfo& i) { i.SetStartDate(1); },
      [](TEDFFileInfo& i) { i.SetStartTime(0.5); },
      [](TEDFFileInfo& i) { i.SetStartDateTime(1.5); },
      [](TEDFFileInfo& i) { i.SetHeaderBytes(1); },
      [](TEDFFileInfo& i) { i.SetNrDataRecords(1); },
      [](TEDFFileInfo& i) { i.SetSampleRecDuration(1); },
      [](TEDFFileInfo& i) { i.SetNrSignals(1); },
      [](TEDFFileInfo& i) { i.SetStartDateText("01.01.01"); },
      [](TEDFFileInfo& i) { i.SetStartTimeText("01.01.01"); },
  };
  int index = 0;
  for (const auto& set : setters) {
    SCOPED_TRACE(index++);
    TEDFFileInfo info;
    info.SetHeaderRecord(MakeHeaderRec());
    // Read-only is switched on only after the parse, since the parse itself goes through the
    // model.
    info.SetReadOnly(true);
    try {
      set(info);
      ADD_FAILURE() << "setter accepted a change of a read-only model";
    } catch (const EAssertionFailed& e) {
      EXPECT_EQ(e.Message().rfind("Field is ReadOnly! (uEDF, line ", 0), 0u) << e.Message();
    }
    EXPECT_FALSE(info.Modified());
    EXPECT_TRUE(info.IsValid());
    EXPECT_EQ(info.Version(), "0");
    EXPECT_EQ(info.NrSignals(), 2);
    EXPECT_EQ(info.StartDate(), EncodeDate(2002, 3, 2));
  }
}

// Once data exists, the header bytes and signal count refuse changes with EDataFileDataExists and
// keep 768 and 2. The record count can still be changed.
TEST_F(FileHeaderModelTest, StructureIsFrozenOnceDataExists) {
  TEDFFileInfo info;
  info.SetHeaderRecord(MakeHeaderRec());
  info.SetDataExists(true);
  for (const auto& set :
       {std::function<void(TEDFFileInfo&)>([](TEDFFileInfo& i) { i.SetHeaderBytes(1024); }),
        std::function<void(TEDFFileInfo&)>([](TEDFFileInfo& i) { i.SetNrSignals(3); })}) {
    try {
      set(info);
      ADD_FAILURE() << "structure changed although data exists";
    } catch (const EDataFileDataExists& e) {
      EXPECT_EQ(e.Message(), "Data file already contains data");
    }
  }
  EXPECT_EQ(info.HeaderBytes(), 768);
  EXPECT_EQ(info.NrSignals(), 2);
  EXPECT_FALSE(info.Modified());
  EXPECT_TRUE(info.IsValid());

  info.SetNrDataRecords(11);  // not frozen: records are appended
  EXPECT_EQ(info.NrDataRecords(), 11);
  EXPECT_TRUE(info.Modified());
  // ClearModified resets the flag after a real change, just as a parse does.
  info.ClearModified();
  EXPECT_FALSE(info.Modified());
}

}  // namespace
}  // namespace korvane
