// Tests of the data file engine on the writing side: creation, header commit, records, write-back.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TestEdf.h"
#include "TestSettings.h"
#include "Exceptions.h"
#include "SysUtils.h"
#include "TestSupport.h"
#include "uEDF.h"

namespace korvane {
namespace {

using testing::ReadFileBytes;
using testing::TTempDir;
using testing::TTestEdfFile;

class EngineWriteTest : public ::testing::Test {
protected:
  ScopedFormatSettings m_Settings{testing::DotSettings()};
  TTempDir m_Dir;

  // A new file of signals with the given samples per record, header filled in but not written.
  std::unique_ptr<TEDFFile> CreateFile(const std::string& name, const std::vector<int>& layout) {
    auto file = std::make_unique<TEDFFile>();
    file->SetFileName((m_Dir / name).string());
    file->CreateNew(static_cast<int32_t>(layout.size()), false);
    TEDFFileInfo& info = *file->FileInfo();
    info.SetPatient("P-01 M 11.NOV.1971 John_Doe");
    info.SetRecording("Startdate 05.JAN.2021 A-7 T-2 EQ-9");
    info.SetStartDate(EncodeDate(2021, 1, 5));
    info.SetStartTime(EncodeTime(13, 4, 59, 0));
    info.SetReserved("EDF+C");
    info.SetSampleRecDuration(1.0L);
    for (int i = 0; i < file->SignalCount(); ++i) {
      TEDFSignalInfo& s = file->Signals(i);
      s.SetSignalLabel("Signal " + std::to_string(i));
      s.SetTransducertype("electrode");
      s.SetPhysidim("mV");
      s.SetPhysimin(-3.25 - i);
      s.SetPhysimax(3.5 + i);
      s.SetDigimin(-2048);
      s.SetDigimax(2047);
      s.SetPrefilter("none");
      s.SetNrSamples(layout[static_cast<std::size_t>(i)]);
    }
    return file;
  }

  // Fills the buffer with record r of TTestEdfFile's sample pattern for every loaded signal.
  static void Fill(TEDFFile& file, int r) {
    auto data = file.Data();
    for (int i = 0; i < file.SignalCount(); ++i) {
      const int offset = file.Signals(i).BufferOffset();
      if (offset < 0) continue;
      for (int j = 0; j < file.Signals(i).NrSamples(); ++j)
        (*data)[static_cast<std::size_t>(offset + j)] = TTestEdfFile::Sample(r, i, j);
    }
  }

  static int16_t StoredSample(const std::string& bytes, int64_t at) {
    return static_cast<int16_t>(
        static_cast<uint8_t>(bytes[static_cast<std::size_t>(at)]) |
        (static_cast<uint8_t>(bytes[static_cast<std::size_t>(at + 1)]) << 8));
  }
};

TEST_F(EngineWriteTest, CreateNewPreparesAnEmptyFile) {
  TEDFFile file;
  file.SetFileName((m_Dir / "new.edf").string());
  file.CreateNew(3, false);
  EXPECT_TRUE(file.Creating());
  EXPECT_FALSE(file.Active());
  EXPECT_EQ(file.FileInfo()->Version(), "0");
  EXPECT_EQ(file.FileInfo()->NrSignals(), 3);
  EXPECT_EQ(file.FileInfo()->HeaderBytes(), 1024);
  EXPECT_EQ(file.FileInfo()->NrDataRecords(), -1);
  EXPECT_EQ(file.SignalCount(), 3);
  EXPECT_TRUE(std::filesystem::exists(m_Dir / "new.edf"));
  EXPECT_EQ(std::filesystem::file_size(m_Dir / "new.edf"), 0u);
  // While being created the file is neither readable nor closable.
  EXPECT_THROW(file.ReadRecord(0), EDataFileHeaderInvalid);
  EXPECT_THROW(file.WriteRecord(0), EDataFileHeaderInvalid);
  EXPECT_THROW(file.SetFileName("other.edf"), EDataFileIsOpen);
  file.Close();
  file.SetActive(false);
  EXPECT_TRUE(file.Creating());
}

TEST_F(EngineWriteTest, CreateNewChecks) {
  TEDFFile file;
  file.SetFileName((m_Dir / "x.edf").string());
  try {
    file.CreateNew(0, true);
    FAIL();
  } catch (const EAssertionFailed& e) {
    EXPECT_EQ(e.Message().rfind("Number of signals should be > 0 (uEDF, line ", 0), 0u)
        << e.Message();
  }
  TEDFFile unnamed;
  unnamed.SetFileName("   ");
  try {
    unnamed.CreateNew(1, true);
    FAIL();
  } catch (const EDataFile& e) {
    EXPECT_EQ(e.Message(), "No filename");
  }

  const auto existing = m_Dir / "old.edf";
  testing::WriteFileBytes(existing, "old contents");
  TEDFFile refused;
  refused.SetFileName(existing.string());
  EXPECT_THROW(refused.CreateNew(2, false), EDataFileExists);
  EXPECT_FALSE(refused.Creating());
  EXPECT_EQ(refused.FileInfo(), nullptr);
  EXPECT_EQ(ReadFileBytes(existing), "old contents");
  refused.CreateNew(2, true);
  EXPECT_TRUE(refused.Creating());
  EXPECT_EQ(ReadFileBytes(existing), "");

  // Creating over a file another engine holds open fails and leaves that file alone.
  TTestEdfFile edf;
  const std::string busy = edf.Write(m_Dir / "busy.edf");
  TEDFFile holder;
  holder.SetFileName(busy);
  holder.SetActive(true);
  TEDFFile creator;
  creator.SetFileName(busy);
  EXPECT_THROW(creator.CreateNew(1, true), EFCreateError);
  EXPECT_FALSE(creator.Creating());
  holder.ReadRecord(2);
  EXPECT_EQ((*holder.Data())[0], TTestEdfFile::Sample(2, 0, 0));
  // ... and an open engine cannot create at all.
  EXPECT_THROW(holder.CreateNew(1, true), EDataFileIsOpen);
}

TEST_F(EngineWriteTest, WriteHeaderCommitsAValidNewFile) {
  auto file = CreateFile("h.edf", {10, 20, 30});
  file->WriteHeader();
  EXPECT_FALSE(file->Creating());
  EXPECT_TRUE(file->Active());
  EXPECT_TRUE(file->Valid());
  EXPECT_EQ(file->RecordSize(), 60);
  EXPECT_EQ(file->FileInfo()->NrDataRecords(), 0);
  EXPECT_TRUE(file->FileInfo()->Modified());  // the final count is still to be written

  const std::string bytes = ReadFileBytes(m_Dir / "h.edf");
  ASSERT_EQ(bytes.size(), 1024u);
  EXPECT_EQ(bytes.substr(0, 8), "0       ");
  EXPECT_EQ(bytes.substr(168, 16), "05.01.2113.04.59");
  EXPECT_EQ(bytes.substr(184, 8), "1024    ");
  EXPECT_EQ(bytes.substr(236, 8), "-1      ");
  EXPECT_EQ(bytes.substr(244, 8), "1       ");
  EXPECT_EQ(bytes.substr(252, 4), "3   ");
  EXPECT_EQ(bytes.substr(256 + 104 * 3, 24), "-3.25   -4.25   -5.25   ");
  EXPECT_EQ(bytes.substr(256 + 216 * 3, 24), "10      20      30      ");
}

// A header with invalid fields is written with blanks there and the file stays being created.
TEST_F(EngineWriteTest, InvalidHeaderIsWrittenWithBlanksUntilCorrected) {
  auto file = CreateFile("inv.edf", {10});
  file->FileInfo()->SetSampleRecDuration(0);
  file->Signals(0).SetNrSamples(0);
  file->WriteHeader();
  EXPECT_TRUE(file->Creating());
  EXPECT_FALSE(file->Active());
  std::string bytes = ReadFileBytes(m_Dir / "inv.edf");
  ASSERT_EQ(bytes.size(), 512u);
  EXPECT_EQ(bytes.substr(244, 8), std::string(8, ' '));
  EXPECT_EQ(bytes.substr(256 + 216, 8), std::string(8, ' '));

  file->FileInfo()->SetSampleRecDuration(1);
  file->Signals(0).SetNrSamples(10);
  file->WriteHeader();
  EXPECT_TRUE(file->Active());
  bytes = ReadFileBytes(m_Dir / "inv.edf");
  EXPECT_EQ(bytes.substr(244, 8), "1       ");
  EXPECT_EQ(bytes.substr(256 + 216, 8), "10      ");
}

// A new file is an EDF file: the BDF version is not valid for it, so the header is not
// committed and no 16-bit record goes out under the BDF label. With "0" again it commits
// and reads back as the EDF file it is.
TEST_F(EngineWriteTest, NewFileKeepsTheEdfVersion) {
  const std::string name = (m_Dir / "version.edf").string();
  {
    auto file = CreateFile("version.edf", {10});
    file->FileInfo()->SetVersion(std::string(kBDFVersion));
    file->WriteHeader();
    EXPECT_TRUE(file->Creating());
    EXPECT_FALSE(file->Active());
    EXPECT_EQ(file->FileInfo()->FileType(), TDataFileType::EDF);
    EXPECT_THROW(file->WriteRecord(0), EDataFileHeaderInvalid);
    EXPECT_EQ(ReadFileBytes(name).substr(0, 8), std::string(8, ' '));

    file->FileInfo()->SetVersion("0");
    file->WriteHeader();
    ASSERT_TRUE(file->Active());
    for (int r = 0; r < 2; ++r) {
      Fill(*file, r);
      file->WriteRecord(r);
    }
  }
  EXPECT_EQ(ReadFileBytes(name).substr(0, 8), "0       ");
  auto reopened = testing::OpenEdf(name, true);
  ASSERT_TRUE(reopened->IsValid());
  EXPECT_EQ(reopened->FileType(), TDataFileType::EDF);
  EXPECT_EQ(reopened->FileInfo()->NrDataRecords(), 2);
  reopened->ReadRecord(1);
  EXPECT_EQ((*reopened->Data())[3], TTestEdfFile::Sample(1, 0, 3));
}

// CreateNew, WriteHeader, WriteRecord and Close give a file that reads back equal.
TEST_F(EngineWriteTest, RoundTrip) {
  const std::vector<int> layout{10, 20, 30};
  {
    auto file = CreateFile("rt.edf", layout);
    file->WriteHeader();
    for (int r = 0; r < 3; ++r) {
      Fill(*file, r);
      file->WriteRecord(r);
      EXPECT_EQ(file->CurrentRecord(), r);
      EXPECT_EQ(file->FileInfo()->NrDataRecords(), r + 1);
    }
    EXPECT_TRUE(file->FileInfo()->DataExists());
    EXPECT_TRUE(file->Signals(2).DataExists());
    EXPECT_THROW(file->Signals(0).SetNrSamples(11), EDataFileDataExists);
    file->Close();
    EXPECT_FALSE(file->Modified());
  }
  const std::string bytes = ReadFileBytes(m_Dir / "rt.edf");
  EXPECT_EQ(bytes.size(), 1024u + 3 * 2 * 60);
  EXPECT_EQ(bytes.substr(236, 8), "3       ");

  auto expected = CreateFile("expected.edf", layout);  // the same models, never written
  TEDFFile file;
  file.SetFileName((m_Dir / "rt.edf").string());
  file.SetReadOnly(true);
  file.SetActive(true);
  ASSERT_TRUE(file.IsValid());
  EXPECT_TRUE(file.FileStatus().Empty());
  const TEDFFileInfo& got = *file.FileInfo();
  const TEDFFileInfo& want = *expected->FileInfo();
  EXPECT_EQ(got.Version(), want.Version());
  EXPECT_EQ(got.Patient(), want.Patient());
  EXPECT_EQ(got.PatientInfo().Name(), "John Doe");
  EXPECT_EQ(got.Recording(), want.Recording());
  EXPECT_EQ(got.StartDate(), want.StartDate());
  EXPECT_NEAR(got.StartTime(), want.StartTime(), 1e-9);
  EXPECT_EQ(got.HeaderBytes(), want.HeaderBytes());
  EXPECT_EQ(got.Reserved(), want.Reserved());
  EXPECT_EQ(got.NrDataRecords(), 3);
  EXPECT_EQ(got.SampleRecDuration(), want.SampleRecDuration());
  EXPECT_EQ(got.NrSignals(), want.NrSignals());
  ASSERT_EQ(file.SignalCount(), 3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const TEDFSignalInfo& s = file.Signals(i);
    const TEDFSignalInfo& w = expected->Signals(i);
    EXPECT_EQ(s.SignalLabel(), w.SignalLabel());
    EXPECT_EQ(s.Transducertype(), w.Transducertype());
    EXPECT_EQ(s.Physidim(), w.Physidim());
    EXPECT_EQ(s.Physimin(), w.Physimin());
    EXPECT_EQ(s.Physimax(), w.Physimax());
    EXPECT_EQ(s.Digimin(), w.Digimin());
    EXPECT_EQ(s.Digimax(), w.Digimax());
    EXPECT_EQ(s.Prefilter(), w.Prefilter());
    EXPECT_EQ(s.NrSamples(), w.NrSamples());
    EXPECT_EQ(s.Reserved(), w.Reserved());
    for (int k = 0; k < kEDFFieldCount; ++k) EXPECT_TRUE(s.GetFieldValid(k)) << k;
  }
  for (int r = 0; r < 3; ++r) {
    file.ReadRecord(r);
    auto data = file.Data();
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < layout[static_cast<std::size_t>(i)]; ++j)
        ASSERT_EQ((*data)[static_cast<std::size_t>(file.Signals(i).BufferOffset() + j)],
                  TTestEdfFile::Sample(r, i, j));
  }
}

// Appending with some signals loaded writes zeros for the others; overwriting leaves them.
TEST_F(EngineWriteTest, PartialSelectionsWhenAppendingAndOverwriting) {
  auto file = CreateFile("p.edf", {10, 20, 30});
  file->WriteHeader();
  Fill(*file, 0);
  file->WriteRecord(0);  // all signals

  file->Signals(0).SetSelected(false);
  file->Signals(2).SetSelected(false);
  Fill(*file, 1);
  file->WriteRecord(1);  // appended: signals 0 and 2 as zeros
  Fill(*file, 7);
  file->WriteRecord(0);  // overwritten: only signal 1 changes
  EXPECT_THROW(file->WriteRecord(3), EDataFileReadData);
  EXPECT_THROW(file->WriteRecord(-1), EDataFileReadData);
  EXPECT_EQ(file->FileInfo()->NrDataRecords(), 2);
  file->Close();

  const std::string bytes = ReadFileBytes(m_Dir / "p.edf");
  ASSERT_EQ(bytes.size(), 1024u + 2 * 120);
  auto at = [&](int r, int i, int j) {
    const int offsets[] = {0, 10, 30};
    return StoredSample(bytes, 1024 + r * 120 + 2 * (offsets[i] + j));
  };
  for (int j = 0; j < 10; ++j) EXPECT_EQ(at(0, 0, j), TTestEdfFile::Sample(0, 0, j));
  for (int j = 0; j < 20; ++j) EXPECT_EQ(at(0, 1, j), TTestEdfFile::Sample(7, 1, j));
  for (int j = 0; j < 30; ++j) EXPECT_EQ(at(0, 2, j), TTestEdfFile::Sample(0, 2, j));
  for (int j = 0; j < 10; ++j) EXPECT_EQ(at(1, 0, j), 0);
  for (int j = 0; j < 20; ++j) EXPECT_EQ(at(1, 1, j), TTestEdfFile::Sample(1, 1, j));
  for (int j = 0; j < 30; ++j) EXPECT_EQ(at(1, 2, j), 0);
}

// Records appended to an existing file, and a header field changed while open, reach the
// file when the engine is released.
TEST_F(EngineWriteTest, AppendToAnExistingFileAndWriteBack) {
  TTestEdfFile edf({10, 20}, 2);
  const std::string name = edf.Write(m_Dir / "e.edf");
  {
    TEDFFile file;
    file.SetFileName(name);
    file.SetActive(true);
    Fill(file, 2);
    file.WriteRecord(2);
    file.FileInfo()->SetRecording("Startdate X X X X changed");
  }
  TTestEdfFile expected({10, 20}, 3);
  expected.Set(efRecording, "Startdate X X X X changed");
  EXPECT_EQ(ReadFileBytes(name), expected.Bytes());
}

TEST_F(EngineWriteTest, WriteRecordRefusals) {
  TTestEdfFile edf({10, 20}, 2);
  const std::string name = edf.Write(m_Dir / "w.edf");
  TEDFFile closed;
  closed.SetFileName(name);
  EXPECT_THROW(closed.WriteRecord(0), EDataFileHeaderInvalid);

  TEDFFile reader;
  reader.SetFileName(name);
  reader.SetReadOnly(true);
  reader.SetActive(true);
  reader.Data();
  EXPECT_THROW(reader.WriteRecord(2), EDataFileReadOnly);
  // A header changed on a read-only file cannot be written back; closing still works.
  reader.FileInfo()->SetReserved("changed");
  EXPECT_THROW(reader.WriteHeader(), EDataFileReadOnly);
  reader.Close();
  EXPECT_FALSE(reader.Active());
  EXPECT_EQ(ReadFileBytes(name), edf.Bytes());

  // An open file that is not valid gets no records.
  TTestEdfFile broken({10, 20}, 2);
  broken.Set(efVersion, "9");
  const std::string brokenName = broken.Write(m_Dir / "broken.edf");
  TEDFFile file;
  file.SetFileName(brokenName);
  file.SetActive(true);
  EXPECT_FALSE(file.Valid());
  EXPECT_THROW(file.WriteRecord(0), EDataFileHeaderInvalid);
  file.Close();
  EXPECT_EQ(ReadFileBytes(brokenName), broken.Bytes());
}

// Close writes the valid changes of a header that is not valid; the fields that are not
// valid keep the text the file held.
TEST_F(EngineWriteTest, CloseKeepsValidChangesOfAnInvalidHeader) {
  TTestEdfFile edf({10, 20}, 2);
  const std::string name = edf.Write(m_Dir / "c.edf");
  {
    TEDFFile file;
    file.SetFileName(name);
    file.SetActive(true);
    file.FileInfo()->SetPatient("Y M 01.JAN.1970 New_Patient");
    file.FileInfo()->SetSampleRecDuration(0);
    file.Signals(1).SetPrefilter("LP:70Hz");
    file.Signals(1).SetSignalLabel(" leading blank");
    ASSERT_FALSE(file.HeaderValid());
    ASSERT_FALSE(file.SignalsValid());
    file.Close();
    EXPECT_FALSE(file.Active());
  }
  TTestEdfFile expected({10, 20}, 2);
  expected.Set(efPatient, "Y M 01.JAN.1970 New_Patient");
  expected.SetSignal(1, esfPrefilter, "LP:70Hz");
  EXPECT_EQ(ReadFileBytes(name), expected.Bytes());

  // A file opened invalid keeps its invalid field and its own record count (the engine
  // counted none) under a changed patient, also when released without Close.
  TTestEdfFile broken({10, 20}, 2);
  broken.Set(efVersion, "9");
  broken.SetSignal(0, esfDigimin, "low");
  const std::string brokenName = broken.Write(m_Dir / "broken.edf");
  {
    TEDFFile file;
    file.SetFileName(brokenName);
    file.SetActive(true);
    ASSERT_FALSE(file.Valid());
    ASSERT_EQ(file.FileInfo()->NrDataRecords(), 0);
    file.FileInfo()->SetPatient("changed");
    file.Signals(1).SetSignalLabel("ECG");
  }
  broken.Set(efPatient, "changed");
  broken.SetSignal(1, esfSignalLabel, "ECG");
  EXPECT_EQ(ReadFileBytes(brokenName), broken.Bytes());
}

// A creation abandoned before its header was committed gives its file up with the engine.
TEST_F(EngineWriteTest, AbandonedCreationReleasesTheFile) {
  const std::string name = (m_Dir / "a.edf").string();
  {
    auto file = CreateFile("a.edf", {10});
    file->FileInfo()->SetSampleRecDuration(-1);
    file->WriteHeader();
    ASSERT_TRUE(file->Creating());
  }
  EXPECT_EQ(std::filesystem::file_size(name), 512u);
  TEDFFile next;
  next.SetFileName(name);
  EXPECT_NO_THROW(next.CreateNew(1, true));
  // Creating again over one's own new file starts afresh.
  EXPECT_NO_THROW(next.CreateNew(2, true));
  EXPECT_EQ(next.SignalCount(), 2);
}

}  // namespace
}  // namespace korvane
