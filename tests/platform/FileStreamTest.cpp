// Tests of the file stream: open modes, sharing between streams, 64-bit positions.
#include "FileStream.h"

#include <gtest/gtest.h>

#include <string>

#include "Exceptions.h"
#include "TestSupport.h"

namespace korvane {
namespace {

using korvane::testing::ReadFileBytes;
using korvane::testing::TTempDir;
using korvane::testing::WriteFileBytes;

// fmCreate empties an existing file. Write returns the byte count and moves the position. Read
// returns fewer bytes only at the end of the file. Seek returns the new position: 5 before the end
// of 11 bytes gives 6, then 2 further gives 8.
TEST(FileStream, CreateWritesReadsAndEmptiesAnExistingFile) {
  TTempDir dir;
  std::string name = (dir / "a.bin").string();
  WriteFileBytes(name, "old contents");
  {
    TFileStream stream(name, TFileMode::fmCreate);
    EXPECT_EQ(stream.Size(), 0);
    EXPECT_EQ(stream.Write("hello world", 11), 11u);
    EXPECT_EQ(stream.Position(), 11);
    stream.SetPosition(6);
    char buffer[16] = {};
    EXPECT_EQ(stream.Read(buffer, sizeof buffer), 5u);  // short only at the end of the file
    EXPECT_EQ(std::string(buffer, 5), "world");
    EXPECT_EQ(stream.Seek(-5, TSeekOrigin::soEnd), 6);
    EXPECT_EQ(stream.Seek(2, TSeekOrigin::soCurrent), 8);
  }
  // Once the stream is closed, only the newly written bytes remain on disk; the old contents are
  // gone.
  EXPECT_EQ(ReadFileBytes(name), "hello world");
}

// Both open modes must refuse a missing file with EFOpenError, whose message names the path and
// the system's reason, and must not create the file.
TEST(FileStream, OpenErrorsNameTheFileAndTheReason) {
  TTempDir dir;
  std::string missing = (dir / "missing.edf").string();
  for (TFileMode mode :
       {TFileMode::fmOpenReadShareDenyWrite, TFileMode::fmOpenReadWriteExclusive}) {
    try {
      TFileStream stream(missing, mode);
      FAIL() << "opened a missing file";
    } catch (const EFOpenError& e) {
      EXPECT_EQ(e.Message(), "Cannot open file \"" + missing + "\". No such file or directory");
    }
  }
  EXPECT_FALSE(FileExists(missing));
  // Creating a file in a folder that does not exist raises the create error, not the open error.
  EXPECT_THROW(TFileStream((dir / "no-such-folder" / "x.edf").string(), TFileMode::fmCreate),
               EFCreateError);
  // A folder is not a file.
  EXPECT_THROW(TFileStream(dir.Path().string(), TFileMode::fmOpenReadShareDenyWrite), EFOpenError);
  EXPECT_FALSE(FileExists(dir.Path().string()));
}

// The sharing modes between two streams: readers share with readers, a writer with nobody.
TEST(FileStream, SharingModesAreKeptBetweenStreams) {
  TTempDir dir;
  std::string name = (dir / "shared.edf").string();
  WriteFileBytes(name, "0123456789");
  const TFileMode R = TFileMode::fmOpenReadShareDenyWrite;
  const TFileMode W = TFileMode::fmOpenReadWriteExclusive;
  const TFileMode C = TFileMode::fmCreate;
  // In each case the first stream stays open while the second is tried. A refused create raises
  // EFCreateError and any other refusal raises EFOpenError, each with the same in-use reason.
  struct Case {
    TFileMode first, second;
    bool secondOpens;
  } cases[] = {
      {R, R, true},  {R, W, false}, {R, C, false}, {W, R, false},
      {W, W, false}, {C, R, false}, {C, W, false}, {W, C, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << static_cast<int>(c.first) << " then " << static_cast<int>(c.second));
    TFileStream first(name, c.first);
    if (c.secondOpens) {
      EXPECT_NO_THROW(TFileStream(name, c.second));
    } else if (c.second == C) {
      try {
        TFileStream second(name, c.second);
        FAIL() << "second stream opened";
      } catch (const EFCreateError& e) {
        EXPECT_EQ(e.Message(),
                  "Cannot create file \"" + name + "\". The file is in use by another process");
      }
    } else {
      try {
        TFileStream second(name, c.second);
        FAIL() << "second stream opened";
      } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message(),
                  "Cannot open file \"" + name + "\". The file is in use by another process");
      }
    }
    // A first stream opened with fmCreate emptied the file, so the ten bytes are written back for
    // the next case.
    if (c.first == C) WriteFileBytes(name, "0123456789");
  }
  // A refused create leaves the file as it was.
  {
    TFileStream reader(name, R);
    EXPECT_THROW(TFileStream(name, C), EFCreateError);
    EXPECT_EQ(reader.Size(), 10);
  }
  // Releasing a stream releases its lock.
  {
    TFileStream writer(name, W);
    // IsFileInUse is true while an exclusive writer is open and false once it is closed. A missing
    // file counts as not in use.
    EXPECT_TRUE(IsFileInUse(name));
  }
  EXPECT_FALSE(IsFileInUse(name));
  EXPECT_NO_THROW(TFileStream(name, W));
  EXPECT_FALSE(IsFileInUse((dir / "missing").string()));
}

// Writing through a read-only stream raises EWriteError and leaves the file's bytes unchanged.
TEST(FileStream, ReadOnlyStreamRefusesWrites) {
  TTempDir dir;
  std::string name = (dir / "r.bin").string();
  WriteFileBytes(name, "abc");
  TFileStream stream(name, TFileMode::fmOpenReadShareDenyWrite);
  EXPECT_THROW(stream.Write("x", 1), EWriteError);
  EXPECT_EQ(ReadFileBytes(name), "abc");
}

// Sizes and positions beyond 4 GiB on a sparse file (no disk space is used).
TEST(FileStream, SixtyFourBitSizeAndPositions) {
  TTempDir dir;
  std::string name = (dir / "big.bin").string();
  // far is 5 GiB plus 3, beyond the 32-bit range, so sizes and positions must use 64-bit values.
  const int64_t far = (int64_t{5} << 30) + 3;
  {
    TFileStream stream(name, TFileMode::fmCreate);
    stream.SetSize(far + 4);
    EXPECT_EQ(stream.Size(), far + 4);
    stream.SetPosition(far);
    stream.Write("tail", 4);
    stream.WriteAt(1, "x", 1);
  }
  TFileStream stream(name, TFileMode::fmOpenReadShareDenyWrite);
  EXPECT_EQ(stream.Size(), far + 4);
  char buffer[8] = {};
  // The file ends at far + 4, so reading 8 bytes from far - 2 returns 6: two zero bytes from the
  // sparse part, then "tail".
  EXPECT_EQ(stream.ReadAt(far - 2, buffer, 8), 6u);
  EXPECT_EQ(std::string(buffer, 6), std::string("\0\0tail", 6));
  EXPECT_EQ(stream.Position(), 0);
  // ReadAt left the position at 0, so this read returns the zero at offset 0 and the "x" written
  // at offset 1.
  EXPECT_EQ(stream.Read(buffer, 2), 2u);
  EXPECT_EQ(std::string(buffer, 2), std::string("\0x", 2));
}

// DeleteFile returns true only when it removed a file; a second delete and an empty name both give
// false.
TEST(FileStream, DeleteFileReportsSuccess) {
  TTempDir dir;
  std::string name = (dir / "d.bin").string();
  WriteFileBytes(name, "x");
  EXPECT_TRUE(FileExists(name));
  EXPECT_TRUE(DeleteFile(name));
  EXPECT_FALSE(FileExists(name));
  EXPECT_FALSE(DeleteFile(name));
  EXPECT_FALSE(DeleteFile(""));
}

}  // namespace
}  // namespace korvane
