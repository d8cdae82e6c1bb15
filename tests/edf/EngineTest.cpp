// Tests of the data file engine on the reading side: validity, size rules, layout, records.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TestEdf.h"
#include "TestSettings.h"
#include "Exceptions.h"
#include "TestSupport.h"
#include "uEDF.h"

namespace korvane {
namespace {

using testing::OpenEdf;
using testing::TTempDir;
using testing::TTestEdfFile;

// Every test runs under the format settings from testing::DotSettings, which the scoped guard
// holds for the whole test, and writes its files into the temporary directory m_Dir.
class EngineTest : public ::testing::Test {
protected:
  ScopedFormatSettings m_Settings{testing::DotSettings()};
  TTempDir m_Dir;
};

// One valid file, one field changed per row; the verdict in strict and in lenient mode.
TEST_F(EngineTest, ValidityOfOneChangedFieldPerRow) {
  // valid and isValid can differ: in the strict "record count too high" row the file is Valid
  // after opening, but IsValid still fails on the size check.
  struct Verdict {
    bool valid;                // Valid after Open
    bool isValid;              // TEDFFile::IsValid
    TEDFFileStatusSet status;  // after IsValid
  };
  struct Row {
    const char* what;
    void (*change)(TTestEdfFile&);
    Verdict strict, lenient;
    int records;  // NrDataRecords after a lenient open
  };
  // The unchanged file holds 3 records of 2 × 100 samples, which is 400 bytes each. Declaring 5
  // records keeps the file open and valid but sets esFileSizeMismatch, and only strict IsValid
  // fails. A 0.5 s duration gives 400 bytes in 0.5 s, or 800 bytes per second, and sets
  // esRecordTooShort. "0,5" fails strict parsing. A lenient open parses it again as 0.5, so it
  // keeps esHeaderInvalid and adds esRecordTooShort. A count of -1 only sets esNoRecordCount,
  // while -2 is an invalid header.
  const Row rows[] = {
      {"unchanged", [](TTestEdfFile&) {}, {true, true, {}}, {true, true, {}}, 3},
      {"version 1",
       [](TTestEdfFile& f) { f.Set(efVersion, "1"); },
       {false, false, {esHeaderInvalid}},
       {false, false, {esHeaderInvalid}},
       0},
      {"header bytes disagree",
       [](TTestEdfFile& f) { f.Set(efHeaderBytes, "512"); },
       {false, false, {esHeaderInvalid}},
       {false, false, {esHeaderInvalid}},
       0},
      {"signal count not a number",
       [](TTestEdfFile& f) { f.Set(efNrSignals, "two"); },
       {false, false, {esHeaderInvalid}},
       {false, false, {esHeaderInvalid}},
       0},
      {"patient starts with a blank",
       [](TTestEdfFile& f) { f.Set(efPatient, " X F"); },
       {false, false, {esHeaderInvalid}},
       {true, true, {}},
       3},
      {"no samples in a signal",
       [](TTestEdfFile& f) { f.SetSignal(1, esfNrSamples, "0"); },
       {false, false, {esSignalHeaderInvalid}},
       {false, false, {esSignalHeaderInvalid}},
       0},
      {"digital minimum equals maximum",
       [](TTestEdfFile& f) { f.SetSignal(0, esfDigimin, "2047"); },
       {false, false, {esSignalHeaderInvalid}},
       {false, false, {esSignalHeaderInvalid}},
       0},
      {"physical minimum unreadable",
       [](TTestEdfFile& f) { f.SetSignal(0, esfPhysimin, "abc"); },
       {true, true, {}},
       {true, true, {}},
       3},
      {"record count -1",
       [](TTestEdfFile& f) { f.Set(efNrDataRecords, "-1"); },
       {true, true, {esNoRecordCount}},
       {true, true, {esNoRecordCount}},
       3},
      {"record count too high",
       [](TTestEdfFile& f) { f.Set(efNrDataRecords, "5"); },
       {true, false, {esFileSizeMismatch}},
       {true, true, {esFileSizeMismatch}},
       3},
      {"partial record at the end",
       [](TTestEdfFile& f) { f.Trailing = std::string(399, 'x'); },
       {true, false, {esFileSizeMismatch}},
       {true, true, {esFileSizeMismatch}},
       3},
      {"record of 0.5 s, 800 bytes per second",
       [](TTestEdfFile& f) { f.Set(efSampleRecDuration, "0.5"); },
       {true, false, {esRecordTooShort}},
       {true, true, {esRecordTooShort}},
       3},
      {"decimal comma",
       [](TTestEdfFile& f) { f.Set(efSampleRecDuration, "0,5"); },
       {false, false, {esHeaderInvalid}},
       {true, true, {esHeaderInvalid, esRecordTooShort}},
       3},
      {"record count -2",
       [](TTestEdfFile& f) { f.Set(efNrDataRecords, "-2"); },
       {false, false, {esHeaderInvalid}},
       {false, false, {esHeaderInvalid}},
       0},
  };
  // Each row is judged in both modes on a freshly built file.
  for (const Row& row : rows) {
    for (bool strict : {true, false}) {
      SCOPED_TRACE(std::string(row.what) + (strict ? ", strict" : ", lenient"));
      TTestEdfFile edf;
      row.change(edf);
      // The engine is destroyed at the end of each pass, before the next pass writes v.edf again.
      auto file = OpenEdf(edf.Write(m_Dir / "v.edf"), strict, false);
      const Verdict& expected = strict ? row.strict : row.lenient;
      EXPECT_TRUE(file->Active());
      EXPECT_EQ(file->Valid(), expected.valid);
      EXPECT_EQ(file->IsValid(), expected.isValid);
      EXPECT_EQ(file->FileStatus(), expected.status) << file->FileStatus().ToString();
      // The rows carry only the lenient count. For -1 and 5 it is 3, which comes from the file
      // size and not from the header.
      if (!strict) {
        EXPECT_EQ(file->FileInfo()->NrDataRecords(), row.records);
      }
    }
  }
}

// The size rule on the record length: 61440 bytes is allowed, one sample more is not.
TEST_F(EngineTest, RecordSizeLimit) {
  // RecordSize counts samples. 15360 + 15360 is 30720 samples, which at 2 bytes each is 61440
  // bytes, exactly the limit. 15361 makes 61442 bytes.
  struct Row {
    std::vector<int> layout;
    bool tooLarge;
  } rows[] = {{{15360, 15360}, false}, {{15360, 15361}, true}};
  for (const Row& row : rows) {
    for (bool strict : {true, false}) {
      SCOPED_TRACE(::testing::Message() << row.layout[1] << (strict ? " strict" : " lenient"));
      TTestEdfFile edf(row.layout, 1);
      auto file = OpenEdf(edf.Write(m_Dir / "big.edf"), strict, false);
      // esRecordTooLarge is set in both modes, but only the strict mode lets it fail IsValid.
      // RecordSize is still the full sample sum.
      EXPECT_EQ(file->IsValid(), !(row.tooLarge && strict));
      EXPECT_EQ(file->FileStatus().Has(esRecordTooLarge), row.tooLarge);
      EXPECT_EQ(file->RecordSize(), row.layout[0] + row.layout[1]);
    }
  }
}

TEST_F(EngineTest, FileShorterThanTheHeader) {
  // These 20 bytes are far short of the 256-byte fixed header.
  testing::WriteFileBytes(m_Dir / "short.edf", "0       some patient");
  for (bool strict : {true, false}) {
    auto file = OpenEdf((m_Dir / "short.edf").string(), strict, false);
    // The open itself succeeds, giving an active engine with no signals, no record size and no
    // records.
    EXPECT_TRUE(file->Active());
    EXPECT_FALSE(file->Valid());
    EXPECT_EQ(file->FileStatus(), TEDFFileStatusSet{esHeaderInvalid});
    EXPECT_FALSE(file->IsValid());
    EXPECT_EQ(file->SignalCount(), 0);
    EXPECT_EQ(file->RecordSize(), 0);
    EXPECT_EQ(file->FileInfo()->NrDataRecords(), 0);
    EXPECT_THROW(file->ReadRecord(0), EDataFileReadData);
    // An index of -1 is refused with the same error as 0.
    EXPECT_THROW(file->ReadRecord(-1), EDataFileReadData);
    EXPECT_THROW(file->Data(), EDataFileBufferAllocation);
    // A lenient open looks for a number format and finds none.
    EXPECT_EQ(file->DecimalSeparator(), strict ? '.' : '\0');
    // Neither mode finds a thousands separator.
    EXPECT_EQ(file->ThousandSeparator(), '\0');
  }
}

// Three signals need 256 + 3 × 256 = 1024 header bytes. Cutting 10 bytes leaves the fixed part
// whole, so the count of 3 is read, but the signal area is short.
TEST_F(EngineTest, SignalHeaderAreaCutShort) {
  TTestEdfFile edf({100, 100, 100}, 0);
  std::string bytes = edf.Bytes();
  testing::WriteFileBytes(m_Dir / "cut.edf", bytes.substr(0, 256 + 3 * 256 - 10));
  auto file = OpenEdf((m_Dir / "cut.edf").string(), false, false);
  EXPECT_FALSE(file->Valid());
  EXPECT_EQ(file->FileStatus(), TEDFFileStatusSet{esSignalHeaderInvalid});
  ASSERT_EQ(file->SignalCount(), 3);
  // Every signal header is marked invalid, not only the last one that was cut.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(file->Signals(i).IsValid());
  EXPECT_FALSE(file->IsValid());
}

// A strict open of a file whose header declares 0 records and which holds no data bytes.
TEST_F(EngineTest, HeaderOnlyFileHasNoRecords) {
  TTestEdfFile edf({100, 100}, 0);
  auto file = OpenEdf(edf.Write(m_Dir / "h.edf"), true, false);
  EXPECT_TRUE(file->Valid());
  EXPECT_FALSE(file->FileInfo()->DataExists());
  EXPECT_FALSE(file->Signals(0).DataExists());
  EXPECT_EQ(file->FileInfo()->NrDataRecords(), 0);
  EXPECT_THROW(file->ReadRecord(0), EDataFileReadData);
  EXPECT_THROW(file->ReadRecord(-1), EDataFileReadData);  // -1 is no record either
  EXPECT_TRUE(file->IsValid());  // "0" records and a header-only file agree

  // The default file holds records, so DataExists is true for the file and for each signal.
  TTestEdfFile withData;
  auto second = OpenEdf(withData.Write(m_Dir / "d.edf"), true, false);
  EXPECT_TRUE(second->FileInfo()->DataExists());
  EXPECT_TRUE(second->Signals(1).DataExists());
}

// The record count comes from the file size: complete records only, whatever the header says.
TEST_F(EngineTest, RecordCountFromFileSize) {
  // Each record is 2 × 100 samples × 2 bytes = 400 bytes. With "4" and 399 stray bytes, the file
  // is one byte short of a fifth record, so the count stays 4. With "1", 5 records and 1 stray
  // byte, the count becomes 5. "99" over 4 records gives 4.
  struct Row {
    const char* declared;
    int records;
    std::size_t trailing;
  } rows[] = {{"-1", 4, 0}, {"99", 4, 0}, {"4", 4, 399}, {"1", 5, 1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.declared);
    TTestEdfFile edf({100, 100}, row.records);
    edf.Header[efNrDataRecords] = row.declared;
    edf.Trailing = std::string(row.trailing, '\x7f');
    auto file = OpenEdf(edf.Write(m_Dir / "n.edf"), false, false);
    EXPECT_EQ(file->FileInfo()->NrDataRecords(), row.records);
    // Taking the count from the file size does not mark the header info as modified.
    EXPECT_FALSE(file->FileInfo()->Modified());
    // The last counted record reads, and one past it is refused.
    EXPECT_NO_THROW(file->ReadRecord(row.records - 1));
    EXPECT_THROW(file->ReadRecord(row.records), EDataFileReadData);
  }
}

TEST_F(EngineTest, DetectNumberFormatOnCommaDecimalFile) {
  // The comma texts are the duration "0,5", the physical minimum "-100,25" and, on the next line,
  // the physical maximum "1.000,5".
  TTestEdfFile edf({100, 100}, 2, "0,5");
  edf.SetSignal(0, esfPhysimin, "-100,25");
  edf.SetSignal(0, esfPhysimax, "1.000,5");  // a thousands point and a decimal comma
  const std::string name = edf.Write(m_Dir / "comma.edf");

  // A strict open keeps '.' as the decimal separator, so the comma texts make the header invalid.
  auto strict = OpenEdf(name, true, true);
  EXPECT_FALSE(strict->Valid());
  EXPECT_EQ(strict->DecimalSeparator(), '.');

  // A lenient open detects a comma decimal separator and a point thousands separator. The
  // separators reach the engine, the file info and each signal model.
  auto lenient = OpenEdf(name, false, true);
  EXPECT_TRUE(lenient->Valid());
  EXPECT_EQ(lenient->DecimalSeparator(), ',');
  EXPECT_EQ(lenient->ThousandSeparator(), '.');
  EXPECT_EQ(lenient->FileInfo()->DecimalSeparator(), ',');
  EXPECT_EQ(lenient->Signals(1).ThousandSeparator(), '.');
  EXPECT_EQ(lenient->FileInfo()->SampleRecDuration(), 0.5L);
  EXPECT_DOUBLE_EQ(lenient->Signals(0).Physimin(), -100.25);
  EXPECT_DOUBLE_EQ(lenient->Signals(0).Physimax(), 1000.5);
  EXPECT_TRUE(lenient->Signals(0).GainValid());
  EXPECT_EQ(lenient->FileStatus(),
            TEDFFileStatusSet{esHeaderInvalid});  // kept from the first parse
  EXPECT_EQ(lenient->FileInfo()->NrDataRecords(), 2);
  // The number format does not affect the sample layout, so record 1 reads as usual.
  lenient->ReadRecord(1);
  EXPECT_EQ((*lenient->Data())[0], TTestEdfFile::Sample(1, 0, 0));

  // Texts that are no numbers in any format leave the file invalid and the separators alone.
  TTestEdfFile bad({100}, 1, ".5.5");
  auto unreadable = OpenEdf(bad.Write(m_Dir / "bad.edf"), false, false);
  EXPECT_FALSE(unreadable->Valid());
  EXPECT_EQ(unreadable->DecimalSeparator(), '.');
}

// Chunk layouts for several selections of signals of 10, 20, 30 and 40 samples per record.
TEST_F(EngineTest, ChunkLayoutFollowsTheSelection) {
  // A chunk reads as record offset, buffer offset and length, all in samples. With only signals 0
  // and 2 selected, signal 0 copies from 0 to 0 for 10 samples, and signal 2 copies from 30 to 10
  // for 30 samples. Neighbouring selected signals merge into one chunk, so signals 1 to 3 make the
  // single chunk {10, 0, 90}. An unselected signal has buffer offset -1.
  struct Row {
    std::vector<bool> selected;
    std::vector<TReadWriteDataChunk> chunks;
    std::vector<int32_t> bufferOffsets;
  } rows[] = {
      {{true, true, true, true}, {{0, 0, 100}}, {0, 10, 30, 60}},
      {{false, false, true, false}, {{30, 0, 30}}, {-1, -1, 0, -1}},
      {{true, false, true, false}, {{0, 0, 10}, {30, 10, 30}}, {0, -1, 10, -1}},
      {{false, true, true, true}, {{10, 0, 90}}, {-1, 0, 20, 50}},
      {{true, false, false, true}, {{0, 0, 10}, {60, 10, 40}}, {0, -1, -1, 10}},
      {{false, true, false, true}, {{10, 0, 20}, {60, 20, 40}}, {-1, 0, -1, 20}},
  };
  // With 10, 20, 30 and 40 samples, the record offsets are 0, 10, 30 and 60, and a whole record is
  // 100 samples.
  TTestEdfFile edf({10, 20, 30, 40}, 3);
  const std::string name = edf.Write(m_Dir / "layout.edf");
  for (const Row& row : rows) {
    // Each row opens the file anew and sets all four selections itself.
    auto file = OpenEdf(name, true, false);
    for (int i = 0; i < 4; ++i)
      file->Signals(i).SetSelected(row.selected[static_cast<std::size_t>(i)]);
    SCOPED_TRACE(::testing::Message()
                 << row.selected[0] << row.selected[1] << row.selected[2] << row.selected[3]);
    EXPECT_EQ(file->Chunks(), row.chunks);
    int loaded = 0;
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(file->Signals(i).BufferOffset(), row.bufferOffsets[static_cast<std::size_t>(i)]);
      // The record offset depends only on the file layout and never on the selection.
      EXPECT_EQ(file->Signals(i).RecordOffset(),
                std::vector<int>({0, 10, 30, 60})[static_cast<std::size_t>(i)]);
      if (row.selected[static_cast<std::size_t>(i)])
        loaded += edf.Layout[static_cast<std::size_t>(i)];
    }
    auto data = file->Data();
    // The buffer holds exactly the selected signals' samples, for example 10 + 30 = 40 when
    // signals 0 and 2 are selected.
    ASSERT_EQ(static_cast<int>(data->size()), loaded);
    // Records are read out of order to show that each read refills the same shared buffer in
    // place.
    for (int r : {2, 0, 1}) {
      file->ReadRecord(r);
      EXPECT_EQ(file->CurrentRecord(), r);
      EXPECT_EQ(file->Data(), data);  // the same shared buffer, refilled
      for (int i = 0; i < 4; ++i) {
        const int offset = file->Signals(i).BufferOffset();
        // Unselected signals have no place in the buffer.
        if (offset < 0) continue;
        for (int j = 0; j < edf.Layout[static_cast<std::size_t>(i)]; ++j)
          ASSERT_EQ((*data)[static_cast<std::size_t>(offset + j)], TTestEdfFile::Sample(r, i, j))
              << "record " << r << " signal " << i << " sample " << j;
      }
    }
  }
}

TEST_F(EngineTest, SelectingAnEarlierSignalMovesTheLaterOnes) {
  TTestEdfFile edf({10, 20, 30}, 1);
  auto file = OpenEdf(edf.Write(m_Dir / "s.edf"), true, false);
  for (int i = 0; i < 3; ++i) file->Signals(i).SetSelected(false);
  file->Signals(2).SetSelected(true);
  EXPECT_EQ(file->Signals(2).BufferOffset(), 0);
  auto before = file->Data();
  // Selecting signal 0 puts its 10 samples first and moves signal 2 to offset 10. A new buffer is
  // made, and CurrentRecord returns to -1 because nothing is loaded into it yet.
  file->Signals(0).SetSelected(true);
  EXPECT_EQ(file->Signals(2).BufferOffset(), 10);
  EXPECT_EQ(file->CurrentRecord(), -1);
  // The old buffer stays with its holder but is no longer the engine's.
  EXPECT_NE(file->Data(), before);
  // The old buffer keeps its 30 samples, and the new one holds 10 + 30 = 40.
  EXPECT_EQ(before->size(), 30u);
  EXPECT_EQ(file->Data()->size(), 40u);
}

// With nothing selected there are no chunks and no buffer. ReadRecord still accepts a valid index
// and updates CurrentRecord.
TEST_F(EngineTest, NoSignalSelected) {
  TTestEdfFile edf({10, 20}, 2);
  auto file = OpenEdf(edf.Write(m_Dir / "none.edf"), true, false);
  file->Signals(0).SetSelected(false);
  file->Signals(1).SetSelected(false);
  EXPECT_TRUE(file->Chunks().empty());
  EXPECT_THROW(file->Data(), EDataFileBufferAllocation);
  file->ReadRecord(1);
  EXPECT_EQ(file->CurrentRecord(), 1);
}

// A compressed file loads every signal in one piece whatever the selection.
TEST_F(EngineTest, CompressedFileLoadsEverySignal) {
  // The using-declaration makes SetCompressed callable from the test, so a file can be marked
  // compressed without a compressing file system.
  struct CompressedEDFFile : TEDFFile {
    using TEDFFile::SetCompressed;
  };
  TTestEdfFile edf({10, 20, 30}, 2);
  CompressedEDFFile file;
  file.SetFileName(edf.Write(m_Dir / "c.edf"));
  file.SetCompressed(true);
  file.SetActive(true);
  // Deselecting signal 1 changes nothing: one chunk covers all 10 + 20 + 30 = 60 samples, and the
  // offsets stay 10 and 30.
  file.Signals(1).SetSelected(false);
  EXPECT_EQ(file.Chunks(), (std::vector<TReadWriteDataChunk>{{0, 0, 60}}));
  EXPECT_EQ(file.Signals(1).BufferOffset(), 10);
  EXPECT_EQ(file.Signals(2).BufferOffset(), 30);
  file.ReadRecord(1);
  // Offset 10 holds the first sample of signal 1, even though signal 1 is deselected.
  EXPECT_EQ((*file.Data())[10], TTestEdfFile::Sample(1, 1, 0));
}

TEST_F(EngineTest, ReadRecordChecks) {
  TTestEdfFile edf({10, 20}, 3);
  const std::string name = edf.Write(m_Dir / "r.edf");
  TEDFFile closed;
  closed.SetFileName(name);
  // On an engine that was never opened, ReadRecord raises EDataFileHeaderInvalid rather than a
  // read error.
  EXPECT_THROW(closed.ReadRecord(0), EDataFileHeaderInvalid);
  // No record is loaded (CurrentRecord -1): asking for -1 is still misuse.
  EXPECT_THROW(closed.ReadRecord(-1), EDataFileHeaderInvalid);

  auto file = OpenEdf(name, true, false);
  // On an open file with no record loaded, -1 is a read error.
  EXPECT_THROW(file->ReadRecord(-1), EDataFileReadData);
  file->ReadRecord(0);
  EXPECT_THROW(file->ReadRecord(-1), EDataFileReadData);
  // Three records means the valid indexes are 0 to 2.
  EXPECT_THROW(file->ReadRecord(3), EDataFileReadData);
  file->ReadRecord(2);
  // Closing keeps the buffer and CurrentRecord, but refuses any further read.
  file->Close();
  // After closing, even the record in the buffer cannot be asked for; the buffer keeps it.
  EXPECT_THROW(file->ReadRecord(2), EDataFileHeaderInvalid);
  EXPECT_THROW(file->ReadRecord(1), EDataFileHeaderInvalid);
  EXPECT_EQ(file->CurrentRecord(), 2);
  EXPECT_EQ((*file->Data())[10], TTestEdfFile::Sample(2, 1, 0));
  // The models stay readable after closing.
  EXPECT_EQ(file->FileInfo()->NrSignals(), 2);
  EXPECT_EQ(file->Signals(1).NrSamples(), 20);
  // Signals accepts only 0 to NrSignals - 1, and the range error names the bad index.
  EXPECT_THROW(file->Signals(2), ERangeError);
  try {
    file->Signals(-1);
  } catch (const ERangeError& e) {
    EXPECT_EQ(e.Message(), "List index out of bounds (-1)");
  }
}

// A file that shrinks after opening: the read is refused and nothing changes.
TEST_F(EngineTest, ShortReadLeavesBufferAndCurrentRecord) {
  // Two signals of 10 and 20 samples make 30 samples, or 60 bytes, per record after a 768-byte
  // header (256 + 2 × 256).
  TTestEdfFile edf({10, 20}, 4);
  const std::string name = edf.Write(m_Dir / "shrink.edf");
  auto file = OpenEdf(name, true, true);
  file->ReadRecord(1);
  const TDynSmallIntArray before = *file->Data();
  // 768 + 120 + 30 bytes keeps records 0 and 1 whole and cuts record 2 after 15 of its samples.
  std::filesystem::resize_file(name, 768 + 2 * 60 + 30);  // records 0 and 1, half of record 2
  EXPECT_THROW(file->ReadRecord(3), EDataFileReadData);
  EXPECT_THROW(file->ReadRecord(2), EDataFileReadData);
  // The refused reads leave both the loaded record number and the buffer contents as they were for
  // record 1.
  EXPECT_EQ(file->CurrentRecord(), 1);
  EXPECT_EQ(*file->Data(), before);
  // Records that are still whole in the file keep reading.
  file->ReadRecord(0);
  EXPECT_EQ((*file->Data())[0], TTestEdfFile::Sample(0, 0, 0));
}

// Whole records in one read: every signal as the file lays it out, the loaded record left
// alone; a span the file no longer holds whole is refused.
TEST_F(EngineTest, ReadWholeRecordsTakesEverySignalOfASpan) {
  TTestEdfFile edf({10, 20}, 4);
  const std::string name = edf.Write(m_Dir / "span.edf");
  auto file = OpenEdf(name, true, true);
  file->ReadRecord(0);
  const TDynSmallIntArray before = *file->Data();
  // The span holds 2 records of 30 samples each, in file order, with signal 0 before signal 1 in
  // each record.
  std::vector<int16_t> span(2 * 30);
  file->ReadWholeRecords(1, 2, span);
  for (int32_t q = 1; q <= 2; ++q) {
    // Within record q's span slot, (q - 1) × 30 + 9 is the last sample of signal 0 and (q - 1) ×
    // 30 + 10 is the first sample of signal 1.
    EXPECT_EQ(span[static_cast<size_t>((q - 1) * 30 + 9)], TTestEdfFile::Sample(q, 0, 9));
    EXPECT_EQ(span[static_cast<size_t>((q - 1) * 30 + 10)], TTestEdfFile::Sample(q, 1, 0));
  }
  EXPECT_EQ(file->CurrentRecord(), 0);
  EXPECT_EQ(*file->Data(), before);
  // Starting at record 3 with a count of 2 needs record 4, and only records 0 to 3 exist.
  EXPECT_THROW(file->ReadWholeRecords(3, 2, span), EDataFileReadData);  // past the last record
  std::filesystem::resize_file(name, 768 + 2 * 60 + 30);  // records 0 and 1, half of record 2
  EXPECT_THROW(file->ReadWholeRecords(1, 2, span), EDataFileReadData);
  file->ReadWholeRecords(0, 2, span);
  // Element 59 is the last sample of signal 1 in record 1, the second record of the span.
  EXPECT_EQ(span[59], TTestEdfFile::Sample(1, 1, 19));
}

TEST_F(EngineTest, OpeningMissingAndBusyFiles) {
  // A missing name is created empty when the engine may write.
  const std::string missing = (m_Dir / "new.edf").string();
  auto created = OpenEdf(missing, true, false);
  // The new file has zero bytes, so it is open but holds no valid header.
  EXPECT_TRUE(created->Active());
  EXPECT_FALSE(created->Valid());
  EXPECT_TRUE(std::filesystem::exists(missing));
  EXPECT_EQ(std::filesystem::file_size(missing), 0u);

  // Read-only never creates.
  TEDFFile reader;
  reader.SetFileName((m_Dir / "absent.edf").string());
  reader.SetReadOnly(true);
  // The open fails with EFOpenError, and the engine stays inactive.
  EXPECT_THROW(reader.SetActive(true), EFOpenError);
  EXPECT_FALSE(reader.Active());
  EXPECT_FALSE(std::filesystem::exists(m_Dir / "absent.edf"));

  // A file open for writing elsewhere cannot be opened at all; readers share.
  TTestEdfFile edf;
  const std::string name = edf.Write(m_Dir / "busy.edf");
  {
    // While this writing engine lives, a second engine cannot open the file either for writing or
    // read-only.
    auto writer = OpenEdf(name, true, false);
    TEDFFile second;
    second.SetFileName(name);
    EXPECT_THROW(second.SetActive(true), EFOpenError);
    EXPECT_FALSE(second.Active());
    second.SetReadOnly(true);
    EXPECT_THROW(second.Open(), EFOpenError);
    EXPECT_FALSE(second.Active());
  }
  // Once the writer is gone, two read-only engines can open the file together, but a writing open
  // then fails.
  auto firstReader = OpenEdf(name, true, true);
  auto secondReader = OpenEdf(name, true, true);
  EXPECT_TRUE(secondReader->Valid());
  TEDFFile writer;
  writer.SetFileName(name);
  EXPECT_THROW(writer.Open(), EFOpenError);
}

TEST_F(EngineTest, SettingsRefusedWhileOpen) {
  TTestEdfFile edf;
  const std::string name = edf.Write(m_Dir / "o.edf");
  auto file = OpenEdf(name, true, false);
  // A refused change leaves the file name, and on the next lines the read-only flag, as they were.
  EXPECT_THROW(file->SetFileName("other.edf"), EDataFileIsOpen);
  EXPECT_EQ(file->FileName(), name);
  EXPECT_THROW(file->SetReadOnly(true), EDataFileIsOpen);
  EXPECT_FALSE(file->ReadOnly());
  file->SetActive(false);
  EXPECT_FALSE(file->Active());
  // After closing, the mode can be changed, and reopening applies it.
  file->SetReadOnly(true);
  file->SetActive(true);
  EXPECT_TRUE(file->ReadOnly());
  EXPECT_TRUE(file->Valid());
  EXPECT_FALSE(file->Compressed());  // no file system here compresses a freshly written file
}

// IsValid on a closed engine opens the file for the test and closes it again.
TEST_F(EngineTest, IsValidOnAClosedEngine) {
  TTestEdfFile edf;
  edf.Set(efNrDataRecords, "-1");
  TEDFFile file;
  file.SetFileName(edf.Write(m_Dir / "t.edf"));
  // A count of -1 passes, and afterwards the engine is closed again but keeps its header model
  // with both signals.
  EXPECT_TRUE(file.IsValid());
  EXPECT_FALSE(file.Active());
  ASSERT_NE(file.FileInfo(), nullptr);
  EXPECT_EQ(file.FileInfo()->NrSignals(), 2);
  // The size rules only apply to an open file.
  EXPECT_TRUE(file.FileStatus().Empty());
}

// Changing the rule on an open file parses the header again; the record count stays the
// number of records in the file.
TEST_F(EngineTest, StrictOnAnOpenFile) {
  // The leading blank is refused only in strict mode, and "-1" makes the lenient count come from
  // the file size.
  TTestEdfFile edf({10, 20}, 3);
  edf.Set(efPatient, " leading blank");
  edf.Set(efNrDataRecords, "-1");
  auto file = OpenEdf(edf.Write(m_Dir / "st.edf"), false, false);
  EXPECT_TRUE(file->Valid());
  // Switching the rule on an open file parses the header again. Under strict rules it is invalid
  // and has no records.
  file->SetStrict(true);
  EXPECT_FALSE(file->Valid());
  EXPECT_EQ(file->FileInfo()->NrDataRecords(), 0);
  // Returning to lenient rules restores the 3 records and a single chunk over both signals.
  file->SetStrict(false);
  EXPECT_TRUE(file->Valid());
  EXPECT_EQ(file->FileInfo()->NrDataRecords(), 3);
  EXPECT_EQ(file->Chunks().size(), 1u);
  file->ReadRecord(2);
  EXPECT_EQ((*file->Data())[0], TTestEdfFile::Sample(2, 0, 0));

  // Opened invalid, made valid by the rule: the records are counted and read where they lie.
  file->Close();
  file->SetStrict(true);
  file->SetActive(true);
  EXPECT_FALSE(file->Valid());
  EXPECT_EQ(file->RecordSize(), 0);
  file->SetStrict(false);
  EXPECT_TRUE(file->Valid());
  EXPECT_EQ(file->RecordSize(), 30);
  EXPECT_EQ(file->FileInfo()->NrDataRecords(), 3);
  EXPECT_TRUE(file->IsValid());
  file->ReadRecord(1);
  EXPECT_EQ((*file->Data())[10], TTestEdfFile::Sample(1, 1, 0));
}

// Header numbers that ask for the impossible leave an invalid file and nothing else.
TEST_F(EngineTest, BadHeaderNumbers) {
  struct Row {
    const char* what;
    void (*change)(TTestEdfFile&);
    bool valid;
    TEDFFileStatusSet status;  // after a lenient open
  };
  // 2^29 samples in each of two signals, at 2 bytes per sample, makes 2^31 bytes per record.
  // 99999999 samples is close to 200 MB per record. Each of these makes the lenient open set
  // esRecordTooLarge and leaves the file invalid. A huge record count leaves the file valid, with
  // only esFileSizeMismatch. Without a matching header size, 9999 signals fail as esHeaderInvalid.
  const Row rows[] = {
      {"9999 signals in a short file",
       [](TTestEdfFile& f) {
         // 256 + 9999 × 256 = 2,560,000 header bytes agrees with the count, so only the missing
         // signal area is flagged.
         f.Set(efNrSignals, "9999");
         f.Set(efHeaderBytes, "2560000");
       },
       false,
       {esSignalHeaderInvalid}},
      {"9999 signals, header size disagrees",
       [](TTestEdfFile& f) { f.Set(efNrSignals, "9999"); },
       false,
       {esHeaderInvalid}},
      {"negative signal count",
       [](TTestEdfFile& f) { f.Set(efNrSignals, "-1"); },
       false,
       {esHeaderInvalid}},
      {"hexadecimal signal count",
       [](TTestEdfFile& f) { f.Set(efNrSignals, "$FFF"); },
       false,
       {esHeaderInvalid}},
      {"negative header size",
       [](TTestEdfFile& f) { f.Set(efHeaderBytes, "-256"); },
       false,
       {esHeaderInvalid}},
      {"largest 32-bit sample count",
       [](TTestEdfFile& f) { f.SetSignal(0, esfNrSamples, "2147483647"); },
       false,
       {esRecordTooLarge}},
      {"records of 2^31 bytes",
       [](TTestEdfFile& f) {
         f.SetSignal(0, esfNrSamples, "536870912");
         f.SetSignal(1, esfNrSamples, "536870912");
       },
       false,
       {esRecordTooLarge}},
      {"200 MB record in a small file",
       [](TTestEdfFile& f) { f.SetSignal(1, esfNrSamples, "99999999"); },
       false,
       {esRecordTooLarge}},
      {"negative sample count",
       [](TTestEdfFile& f) { f.SetSignal(1, esfNrSamples, "-5"); },
       false,
       {esSignalHeaderInvalid}},
      {"digital minimum out of range",
       [](TTestEdfFile& f) { f.SetSignal(1, esfDigimin, "-99999"); },
       false,
       {esSignalHeaderInvalid}},
      {"largest record count",
       [](TTestEdfFile& f) { f.Set(efNrDataRecords, "99999999"); },
       true,
       {esFileSizeMismatch}},
      {"duration beyond any float",
       [](TTestEdfFile& f) { f.Set(efSampleRecDuration, "1E99999"); },
       false,
       {esHeaderInvalid}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TTestEdfFile edf({100, 100}, 3);
    row.change(edf);
    std::unique_ptr<TEDFFile> file;
    // None of these headers may make the open itself throw.
    ASSERT_NO_THROW(file = OpenEdf(edf.Write(m_Dir / "bad.edf"), false, false));
    EXPECT_EQ(file->Valid(), row.valid);
    EXPECT_EQ(file->IsValid(), row.valid);
    EXPECT_EQ(file->FileStatus(), row.status) << file->FileStatus().ToString();
    // An invalid file has no record size, no records, no buffer and no readable record.
    if (!row.valid) {
      EXPECT_EQ(file->RecordSize(), 0);
      EXPECT_EQ(file->FileInfo()->NrDataRecords(), 0);
      EXPECT_THROW(file->Data(), EDataFileBufferAllocation);
      EXPECT_THROW(file->ReadRecord(0), EDataFileReadData);
    }
    file->Close();
    // An invalid header is never written back.
    EXPECT_EQ(testing::ReadFileBytes(m_Dir / "bad.edf"), edf.Bytes());
  }
}

// A file whose data area reaches past 2 GiB: offsets are 64-bit. The file is sparse.
TEST_F(EngineTest, RecordsBeyondTwoGibibytes) {
  // One signal gives a 512-byte header (256 + 256).
  const int samples = 30000;  // 60000 bytes per record
  // 2^31 / 60000 is 35791 in integer division, and adding 3 gives 35794 records.
  const int records = static_cast<int>((int64_t{1} << 31) / (2 * samples)) + 3;
  TTestEdfFile edf({samples}, 0);
  edf.Set(efNrDataRecords, std::to_string(records));
  const std::filesystem::path path = m_Dir / "huge.edf";
  edf.Write(path);
  const std::string headerBytes = edf.HeaderBytes();
  const int64_t recordBytes = 2 * samples;
  // 512 + 35794 × 60000 = 2,147,640,512 bytes. records is widened to 64 bits before the product,
  // so it cannot overflow int.
  const int64_t size = static_cast<int64_t>(headerBytes.size()) + records * recordBytes;
  ASSERT_GT(size - 512, int64_t{1} << 31);
  {
    // The size is set directly and only the last record is written, so every earlier record is
    // left unwritten.
    TFileStream stream(path.string(), TFileMode::fmOpenReadWriteExclusive);
    stream.SetSize(size);
    std::string last;
    for (int j = 0; j < samples; ++j) {
      // Each sample is stored low byte first, as two bytes.
      const auto v = static_cast<uint16_t>(TTestEdfFile::Sample(records - 1, 0, j));
      last += static_cast<char>(v & 0xff);
      last += static_cast<char>(v >> 8);
    }
    stream.WriteAt(size - recordBytes, last.data(), last.size());
  }
  auto file = OpenEdf(path.string(), true, true);
  ASSERT_TRUE(file->Valid());
  EXPECT_EQ(file->FileInfo()->NrDataRecords(), records);
  EXPECT_TRUE(file->IsValid());
  EXPECT_TRUE(file->FileStatus().Empty());
  file->ReadRecord(records - 1);
  auto data = file->Data();
  for (int j = 0; j < samples; ++j)
    ASSERT_EQ((*data)[static_cast<std::size_t>(j)], TTestEdfFile::Sample(records - 1, 0, j)) << j;
  file->ReadRecord(records - 2);  // a hole in the sparse file reads as zeros
  EXPECT_EQ((*data)[0], 0);
}

// esNoRecordCount is bit value 4 and esFileSizeMismatch is 32. FromBits keeps only the six defined
// flags, so 0xff becomes 63. An empty set prints as "-".
TEST(EDFFileStatusSet, HoldsSixFlagsInOneByte) {
  TEDFFileStatusSet set{esNoRecordCount, esFileSizeMismatch};
  EXPECT_EQ(set.Bits(), 4 + 32);
  EXPECT_TRUE(set.Has(esNoRecordCount));
  EXPECT_FALSE(set.Has(esHeaderInvalid));
  EXPECT_EQ(set.ToString(), "esNoRecordCount, esFileSizeMismatch");
  EXPECT_EQ(TEDFFileStatusSet{}.ToString(), "-");
  EXPECT_EQ(TEDFFileStatusSet::FromBits(0xff).Bits(), 63);
}

}  // namespace
}  // namespace korvane
