// Tests of the signal header model: parse, validity in both modes, gain, setters, selection.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "EDFTestHeaders.h"
#include "uEDF.h"

namespace korvane {
namespace {

using testing::FieldChanges;
using testing::MakeSignalRec;

// Fixture that keeps the dot format settings in force, so that "." is the decimal separator of the
// default record.
class SignalHeaderModelTest : public ::testing::Test {
protected:
  SignalHeaderModelTest() : m_Settings(testing::DotSettings()) {}
  ScopedFormatSettings m_Settings;
};

TEST_F(SignalHeaderModelTest, FreshModelHasDefaults) {
  TEDFSignalInfo signal;
  // The empty texts are valid, the numbers not yet.
  const TDynBooleanArray expected{true, true, true, false, false, false, false, true, false, true};
  // There is one entry for each of the ten fields. The five numeric fields (four limits and the
  // sample count) start invalid, and the five text fields start valid.
  EXPECT_EQ(signal.FieldValid(), expected);
  EXPECT_FALSE(signal.IsValid());
  EXPECT_FALSE(signal.GainValid());
  EXPECT_TRUE(signal.Strict());
  EXPECT_TRUE(signal.Selected());
  EXPECT_FALSE(signal.ReadOnly());
  EXPECT_FALSE(signal.DataExists());
  EXPECT_EQ(signal.BufferOffset(), -1);
  EXPECT_EQ(signal.DecimalSeparator(), '.');
  EXPECT_EQ(signal.ThousandSeparator(), '\0');
  // Index 10 lies past the ten fields; it must read as invalid rather than raise.
  EXPECT_FALSE(signal.GetFieldValid(10));
}

// The default signal record must fill every field. Its raw texts must be kept as given in
// RawHeader, and parsing them must not count as a change.
TEST_F(SignalHeaderModelTest, ValidHeaderParsesEveryField) {
  TEDFSignalInfo signal;
  const TEDFSignalHeaderRec rec = MakeSignalRec();
  signal.SetHeaderRecord(rec);
  EXPECT_TRUE(signal.IsValid());
  EXPECT_FALSE(signal.Modified());
  EXPECT_EQ(signal.SignalLabel(), "EEG Fpz-Cz");
  EXPECT_EQ(signal.Transducertype(), "AgAgCl electrode");
  EXPECT_EQ(signal.Physidim(), "uV");
  EXPECT_EQ(signal.Physimin(), -100);
  EXPECT_EQ(signal.Physimax(), 100);
  EXPECT_EQ(signal.Digimin(), -2048);
  EXPECT_EQ(signal.Digimax(), 2047);
  EXPECT_EQ(signal.Prefilter(), "HP:0.1Hz");
  EXPECT_EQ(signal.NrSamples(), 100);
  EXPECT_EQ(signal.Reserved(), "");
  EXPECT_TRUE(signal.GainValid());
  // The gain is (Physimax - Physimin) / (Digimax - Digimin), here 200 / 4095.
  EXPECT_EQ(signal.Gain(), (100.0L - -100.0L) / 4095.0L);
  for (int k = 0; k < kEDFFieldCount; ++k) EXPECT_EQ(signal.RawHeader().Field(k), rec.Field(k));
}

// Each row changes one or two fields of the default record and names the field whose validity is
// checked in each mode. Strict mode refuses leading blanks, tabs, DEL, bytes above 127, and reals
// where an integer is needed. Both modes refuse a decimal comma under the dot settings, digital
// values beyond 16 bits, and equal or reversed digital limits.
TEST_F(SignalHeaderModelTest, FieldValidityInBothModes) {
  struct Row {
    const char* name;
    FieldChanges changes;
    int field;
    bool strictValid;
    bool lenientValid;
  } rows[] = {
      {"label with a leading blank", {{esfSignalLabel, " EEG"}}, esfSignalLabel, false, true},
      {"label blank", {{esfSignalLabel, ""}}, esfSignalLabel, true, true},
      {"transducer with a tab", {{esfTransducertype, "a\tb"}}, esfTransducertype, false, true},
      {"dimension as degree byte", {{esfPhysidim, "\xB0"}}, esfPhysidim, false, true},
      {"prefilter printable", {{esfPrefilter, "HP:0.1Hz LP:75Hz"}}, esfPrefilter, true, true},
      {"reserved with DEL", {{esfReserved, "A\x7F"}}, esfReserved, false, true},
      {"physical minimum -100", {{esfPhysimin, "-100"}}, esfPhysimin, true, true},
      {"physical minimum with a leading blank", {{esfPhysimin, " -100"}}, esfPhysimin, false, true},
      {"physical minimum 1e2", {{esfPhysimin, "-1e2"}}, esfPhysimin, true, true},
      {"physical minimum not a number", {{esfPhysimin, "abc"}}, esfPhysimin, false, false},
      {"physical minimum with a decimal comma", {{esfPhysimin, "-1,5"}}, esfPhysimin, false, false},
      {"physical maximum blank", {{esfPhysimax, ""}}, esfPhysimax, false, false},
      {"digital minimum -32768", {{esfDigimin, "-32768"}}, esfDigimin, true, true},
      {"digital minimum -2048.0", {{esfDigimin, "-2048.0"}}, esfDigimin, false, true},
      {"digital minimum -2048.5", {{esfDigimin, "-2048.5"}}, esfDigimin, false, false},
      {"digital minimum 40000", {{esfDigimin, "40000"}}, esfDigimin, false, false},
      {"digital minimum -4e4 as a real", {{esfDigimin, "-4e4"}}, esfDigimin, false, false},
      {"digital minimum with a leading blank", {{esfDigimin, " -2048"}}, esfDigimin, false, true},
      {"digital maximum 2047.0", {{esfDigimax, "2047.0"}}, esfDigimax, false, true},
      {"digital limits equal", {{esfDigimin, "2047"}}, esfDigimin, false, false},
      {"digital limits equal, maximum", {{esfDigimin, "2047"}}, esfDigimax, false, false},
      {"digital limits reversed",
       {{esfDigimin, "100"}, {esfDigimax, "50"}},
       esfDigimax,
       false,
       false},
      {"samples 0", {{esfNrSamples, "0"}}, esfNrSamples, false, false},
      {"samples -5", {{esfNrSamples, "-5"}}, esfNrSamples, false, false},
      {"samples 1.5", {{esfNrSamples, "1.5"}}, esfNrSamples, false, false},
      {"samples with a leading blank", {{esfNrSamples, " 100"}}, esfNrSamples, false, true},
  };
  for (const auto& row : rows) {
    for (bool strict : {true, false}) {
      SCOPED_TRACE(std::string(row.name) + (strict ? " (strict)" : " (lenient)"));
      TEDFSignalInfo signal;
      signal.SetStrict(strict);
      signal.SetHeaderRecord(MakeSignalRec(row.changes));
      const bool expected = strict ? row.strictValid : row.lenientValid;
      EXPECT_EQ(signal.GetFieldValid(row.field), expected);
      // The physical range is not required for a valid signal.
      const bool required = row.field != esfPhysimin && row.field != esfPhysimax;
      EXPECT_EQ(signal.IsValid(), required ? expected : true);
      // Only the four limits feed the gain, so a row on any other field must leave GainValid true.
      const bool range = row.field >= esfPhysimin && row.field <= esfDigimax;
      EXPECT_EQ(signal.GainValid(), range ? expected : true);
      // Parsing a record, valid or not, never marks the model modified.
      EXPECT_FALSE(signal.Modified());
    }
  }
}

// In lenient mode a real with a zero fraction is read as its integer: "-2048.0" gives -2048 and
// "2047.00" gives 2047.
TEST_F(SignalHeaderModelTest, LenientRealDigitalLimitIsTheInteger) {
  TEDFSignalInfo signal;
  signal.SetStrict(false);
  signal.SetHeaderRecord(MakeSignalRec({{esfDigimin, "-2048.0"}, {esfDigimax, "2047.00"}}));
  EXPECT_EQ(signal.Digimin(), -2048);
  EXPECT_EQ(signal.Digimax(), 2047);
  EXPECT_TRUE(signal.IsValid());
}

// A reversed physical range gives a negative gain: (-8711 - 8711) / (32767 - -32768) = -17422 /
// 65535.
TEST_F(SignalHeaderModelTest, GainFollowsTheRanges) {
  TEDFSignalInfo signal;
  signal.SetHeaderRecord(MakeSignalRec({{esfPhysimin, "8711"},
                                        {esfPhysimax, "-8711"},
                                        {esfDigimin, "-32768"},
                                        {esfDigimax, "32767"}}));
  EXPECT_TRUE(signal.GainValid());
  EXPECT_EQ(signal.Gain(), (-8711.0L - 8711.0L) / 65535.0L);
  EXPECT_LT(signal.Gain(), 0);

  // An empty physical range leaves the gain undefined; the old value stays.
  const Extended gain = signal.Gain();
  // Equal physical limits make the range empty, but the signal stays valid because the physical
  // range is not required.
  signal.SetPhysimin(signal.Physimax());
  EXPECT_FALSE(signal.GainValid());
  EXPECT_EQ(signal.Gain(), gain);
  EXPECT_TRUE(signal.IsValid());
}

// The record sets Digimax to 50. SetDigimin(100) then reverses the limits. Parsing would mark
// reversed limits invalid, but through the setter both stay valid, and the gain becomes 200 / (50
// - 100) = -4.
TEST_F(SignalHeaderModelTest, SetterAcceptsReversedDigitalLimits) {
  TEDFSignalInfo signal;
  signal.SetHeaderRecord(MakeSignalRec({{esfDigimax, "50"}}));
  signal.SetDigimin(100);
  EXPECT_TRUE(signal.GetFieldValid(esfDigimin));
  EXPECT_TRUE(signal.GetFieldValid(esfDigimax));
  EXPECT_TRUE(signal.GainValid());
  EXPECT_LT(signal.Gain(), 0);
  EXPECT_TRUE(signal.Modified());
}

// Under the dot settings "-1,5" and "1.000,5" are not numbers, so there is no gain. With "," as
// the decimal separator and "." for grouping, Reparse reads them as -1.5 and 1000.5.
TEST_F(SignalHeaderModelTest, SeparatorAndStrictnessChangesReparse) {
  TEDFSignalInfo signal;
  signal.SetStrict(false);
  signal.SetHeaderRecord(MakeSignalRec({{esfPhysimin, "-1,5"}, {esfPhysimax, "1.000,5"}}));
  EXPECT_FALSE(signal.GainValid());

  signal.SetDecimalSeparator(',');
  signal.SetThousandSeparator('.');
  signal.Reparse();
  EXPECT_TRUE(signal.GainValid());
  EXPECT_EQ(signal.Physimin(), -1.5);
  EXPECT_EQ(signal.Physimax(), 1000.5);

  // Strict EDF knows only "." and no digit grouping.
  signal.SetStrict(true);
  // SetStrict re-parses the raw record, so both limits lose validity at once, without an explicit
  // Reparse.
  EXPECT_FALSE(signal.GetFieldValid(esfPhysimin));
  EXPECT_FALSE(signal.GetFieldValid(esfPhysimax));
  EXPECT_FALSE(signal.GainValid());
  EXPECT_TRUE(signal.IsValid());
}

// SetStrict re-parses from the raw record. That drops the label set through the setter and clears
// Modified, but DataExists is not part of the record and survives.
TEST_F(SignalHeaderModelTest, ReparseRestoresRawValuesAndKeepsDataExists) {
  TEDFSignalInfo signal;
  signal.SetHeaderRecord(MakeSignalRec());
  signal.SetSignalLabel("other");
  signal.SetDataExists(true);
  EXPECT_TRUE(signal.Modified());
  signal.SetStrict(false);
  EXPECT_EQ(signal.SignalLabel(), "EEG Fpz-Cz");
  EXPECT_EQ(signal.NrSamples(), 100);
  EXPECT_FALSE(signal.Modified());
  EXPECT_TRUE(signal.DataExists());
}

// Modified follows what each setter was given: the current text plus a trailing blank counts as a
// change, and the same text or number does not. Selection is never a header change.
TEST_F(SignalHeaderModelTest, SettersRecordRealChangesInModified) {
  struct Row {
    const char* name;
    std::function<void(TEDFSignalInfo&)> set;
    bool modified;
  } rows[] = {
      {"label plus a trailing blank",
       [](TEDFSignalInfo& s) { s.SetSignalLabel(s.SignalLabel() + " "); }, true},
      {"same label", [](TEDFSignalInfo& s) { s.SetSignalLabel(s.SignalLabel()); }, false},
      {"transducer plus a trailing blank",
       [](TEDFSignalInfo& s) { s.SetTransducertype(s.Transducertype() + " "); }, true},
      {"dimension plus a trailing blank",
       [](TEDFSignalInfo& s) { s.SetPhysidim(s.Physidim() + " "); }, true},
      {"prefilter plus a trailing blank",
       [](TEDFSignalInfo& s) { s.SetPrefilter(s.Prefilter() + " "); }, true},
      {"reserved plus a trailing blank", [](TEDFSignalInfo& s) { s.SetReserved(" "); }, true},
      {"same physical minimum", [](TEDFSignalInfo& s) { s.SetPhysimin(-100); }, false},
      {"other physical maximum", [](TEDFSignalInfo& s) { s.SetPhysimax(200); }, true},
      {"same digital maximum", [](TEDFSignalInfo& s) { s.SetDigimax(2047); }, false},
      {"other digital minimum", [](TEDFSignalInfo& s) { s.SetDigimin(-2047); }, true},
      {"same samples", [](TEDFSignalInfo& s) { s.SetNrSamples(100); }, false},
      {"other samples", [](TEDFSignalInfo& s) { s.SetNrSamples(200); }, true},
      {"selection", [](TEDFSignalInfo& s) { s.SetSelected(false); }, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TEDFSignalInfo signal;
    signal.SetHeaderRecord(MakeSignalRec());
    row.set(signal);
    EXPECT_EQ(signal.Modified(), row.modified);
    EXPECT_TRUE(signal.IsValid());
  }
}

// A fresh model in strict mode stores a sample count of 0 but marks it invalid, and it refuses a
// label with a leading blank.
TEST_F(SignalHeaderModelTest, SetterValidity) {
  TEDFSignalInfo signal;
  signal.SetNrSamples(0);
  EXPECT_FALSE(signal.GetFieldValid(esfNrSamples));
  EXPECT_EQ(signal.NrSamples(), 0);
  signal.SetSignalLabel(" x");
  EXPECT_FALSE(signal.GetFieldValid(esfSignalLabel));
  signal.SetStrict(false);  // re-parses the empty raw record: a fresh model's values
  EXPECT_EQ(signal.SignalLabel(), "");
  // The label setter drops the trailing blanks and keeps the leading one, which lenient mode
  // accepts.
  signal.SetSignalLabel(" x  ");
  EXPECT_EQ(signal.SignalLabel(), " x");
  EXPECT_TRUE(signal.GetFieldValid(esfSignalLabel));
}

// Each of the ten field setters must raise EAssertionFailed on a read-only model. The model must
// keep its parsed values and stay unmodified.
TEST_F(SignalHeaderModelTest, ReadOnlyModelRefusesEverySetter) {
  const std::function<void(TEDFSignalInfo&)> setters[] = {
      [](TEDFSignalInfo& s) { s.SetSignalLabel("x"); },
      [](TEDFSignalInfo& s) { s.SetTransducertype("x"); },
      [](TEDFSignalInfo& s) { s.SetPhysidim("x"); },
      [](TEDFSignalInfo& s) { s.SetPhysimin(1); },
      [](TEDFSignalInfo& s) { s.SetPhysimax(1); },
      [](TEDFSignalInfo& s) { s.SetDigimin(1); },
      [](TEDFSignalInfo& s) { s.SetDigimax(1); },
      [](TEDFSignalInfo& s) { s.SetPrefilter("x"); },
      [](TEDFSignalInfo& s) { s.SetNrSamples(1); },
      [](TEDFSignalInfo& s) { s.SetReserved("x"); },
  };
  int index = 0;
  for (const auto& set : setters) {
    SCOPED_TRACE(index++);
    TEDFSignalInfo signal;
    signal.SetHeaderRecord(MakeSignalRec());
    signal.SetReadOnly(true);
    try {
      set(signal);
      ADD_FAILURE() << "setter accepted a change of a read-only model";
    } catch (const EAssertionFailed& e) {
      // rfind at position 0 matches only at the start of the message, so this checks a prefix; the
      // line number that follows is not compared.
      EXPECT_EQ(e.Message().rfind("Field is ReadOnly! (uEDF, line ", 0), 0u) << e.Message();
    }
    EXPECT_FALSE(signal.Modified());
    EXPECT_EQ(signal.SignalLabel(), "EEG Fpz-Cz");
    EXPECT_EQ(signal.Digimin(), -2048);
    EXPECT_EQ(signal.NrSamples(), 100);
  }
}

// Once data exists, SetNrSamples raises EDataFileDataExists and leaves the field at 0, still
// invalid and unmodified. Other setters keep working, and ClearModified resets the flag.
TEST_F(SignalHeaderModelTest, SamplesAreFrozenOnceDataExists) {
  TEDFSignalInfo signal;
  signal.SetHeaderRecord(MakeSignalRec({{esfNrSamples, "0"}}));
  signal.SetDataExists(true);
  try {
    signal.SetNrSamples(200);
    ADD_FAILURE() << "samples per record changed although data exists";
  } catch (const EDataFileDataExists& e) {
    EXPECT_EQ(e.Message(), "Data file already contains data");
  }
  EXPECT_EQ(signal.NrSamples(), 0);
  EXPECT_FALSE(signal.Modified());
  EXPECT_FALSE(signal.GetFieldValid(esfNrSamples));

  signal.SetSignalLabel("other");  // the other fields stay changeable
  EXPECT_TRUE(signal.Modified());
  signal.ClearModified();
  EXPECT_FALSE(signal.Modified());
}

// SetSelected fires the handler on every call, even when the flag does not change, and passes the
// model itself as the sender.
TEST_F(SignalHeaderModelTest, SelectionRaisesTheEventEveryTime) {
  TEDFSignalInfo signal;
  signal.SetSelected(false);  // no handler: only stored
  EXPECT_FALSE(signal.Selected());

  int calls = 0;
  TCustomEDFSignalInfo* sender = nullptr;
  signal.SetOnSelectionChange([&](TCustomEDFSignalInfo& s) {
    ++calls;
    sender = &s;
    EXPECT_TRUE(s.Selected());  // the flag is stored before the event
  });
  signal.SetSelected(true);
  signal.SetSelected(true);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(sender, &signal);
}

// Record and buffer offsets are plain stored values; setting them does not mark the header
// modified.
TEST_F(SignalHeaderModelTest, EngineBookkeeping) {
  TEDFSignalInfo signal;
  signal.SetRecordOffset(300);
  signal.SetBufferOffset(100);
  EXPECT_EQ(signal.RecordOffset(), 300);
  EXPECT_EQ(signal.BufferOffset(), 100);
  EXPECT_FALSE(signal.Modified());
}

}  // namespace
}  // namespace korvane
