// The data file engine on broken files: each gives its verdict or a clear open error, from
// a file on disk and from the same bytes in memory alike.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "BrokenFiles.h"
#include "Exceptions.h"
#include "MemoryStream.h"
#include "TestEdf.h"
#include "TestSettings.h"
#include "TestSupport.h"
#include "uDataFile.h"
#include "uEDF.h"

namespace korvane {
namespace {

using testing::BrokenFile;
using testing::BrokenFiles;
using testing::TTempDir;

// The verdict the engine gives, as far as a test compares it.
struct Verdict {
  bool Valid = false;
  std::string Status;
  int32_t Records = 0;
  int32_t RecordsRead = 0;
};

// Opens the engine as the window does (lenient) or strictly, asks IsValid and reads every
// record of a valid file.
Verdict Judge(TEDFFile& file, bool strict) {
  file.SetStrict(strict);
  file.SetActive(true);
  Verdict verdict;
  verdict.Valid = file.IsValid();
  verdict.Status = file.FileStatus().ToString();
  verdict.Records = file.FileInfo()->NrDataRecords();
  if (file.Valid()) {
    for (int32_t q = 0; q < verdict.Records; ++q) {
      file.ReadRecord(q);
      ++verdict.RecordsRead;
    }
    EXPECT_THROW(file.ReadRecord(verdict.Records), EDataFileReadData);
  } else {
    EXPECT_EQ(file.RecordSize(), 0);
    EXPECT_THROW(file.ReadRecord(0), EDataFileReadData);
    EXPECT_THROW(file.Data(), EDataFileBufferAllocation);
  }
  return verdict;
}

class BrokenFilesTest : public ::testing::Test {
protected:
  ScopedFormatSettings m_Settings{testing::DotSettings()};
  TTempDir m_Dir;
};

TEST_F(BrokenFilesTest, EachFileGivesItsVerdictOrAClearOpenError) {
  int number = 0;
  for (const BrokenFile& broken : BrokenFiles()) {
    SCOPED_TRACE(broken.Name);
    const std::string name = broken.Make(m_Dir / ("case" + std::to_string(++number) + ".edf"));
    for (bool readOnly : {true, false}) {
      SCOPED_TRACE(readOnly ? "read-only" : "read and write");
      TEDFFile file;
      file.SetFileName(name);
      file.SetReadOnly(readOnly);
      if (broken.OpenFails) {
        // A folder cannot be read (nor made a file); a FIFO is refused before any read.
        try {
          Judge(file, false);
          ADD_FAILURE() << "no error";
        } catch (const EFileError& e) {
          EXPECT_NE(e.Message().find(name), std::string::npos) << e.Message();
        }
        EXPECT_FALSE(file.Active());
        continue;
      }
      const Verdict lenient = Judge(file, false);
      EXPECT_EQ(lenient.Valid, broken.Valid);
      EXPECT_EQ(lenient.Status, broken.Status);
      EXPECT_EQ(lenient.Records, broken.Records);
      EXPECT_EQ(lenient.RecordsRead, broken.Valid ? broken.Records : 0);
      file.SetActive(false);
      EXPECT_EQ(Judge(file, true).Valid, broken.ValidStrict);
    }
    // Opening changed nothing in the file.
    if (broken.Kind == BrokenFile::TKind::File) {
      EXPECT_EQ(testing::ReadFileBytes(name), broken.Bytes);
    }
  }
}

TEST_F(BrokenFilesTest, BytesInMemoryGiveTheSameVerdictAsTheFile) {
  for (const BrokenFile& broken : BrokenFiles()) {
    if (broken.Kind != BrokenFile::TKind::File) continue;
    SCOPED_TRACE(broken.Name);
    const std::string name = broken.Make(m_Dir / "case.edf");
    for (bool strict : {false, true}) {
      TEDFFile onDisk;
      onDisk.SetFileName(name);
      onDisk.SetReadOnly(true);
      TEDFFile inMemory;
      inMemory.SetFileName("in memory");
      inMemory.SetReadOnly(true);
      inMemory.SetStreamOpener([&broken](const std::string& fileName, TFileMode) {
        return std::make_unique<TMemoryStream>(broken.Bytes, fileName);
      });
      const Verdict expected = Judge(onDisk, strict);
      const Verdict got = Judge(inMemory, strict);
      EXPECT_EQ(got.Valid, expected.Valid);
      EXPECT_EQ(got.Status, expected.Status);
      EXPECT_EQ(got.Records, expected.Records);
      if (inMemory.Valid() && got.Records > 0) {
        EXPECT_EQ(*inMemory.Data(), *onDisk.Data());  // the last record of each
      }
    }
  }
}

}  // namespace
}  // namespace korvane
