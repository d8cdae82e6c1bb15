// Tests of the stream held in memory, and of what the file stream refuses to open.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "Exceptions.h"
#include "FileStream.h"
#include "MemoryStream.h"
#include "TestSupport.h"

namespace korvane {
namespace {

using testing::TTempDir;

TEST(MemoryStreamTest, ReadsAndWritesAtAnyPositionLikeAFile) {
  TMemoryStream stream(std::string("abcdef"), "mem");
  EXPECT_EQ(stream.Size(), 6);
  char buffer[8] = {};
  EXPECT_EQ(stream.ReadAt(4, buffer, 8), 2u);  // short only at the end
  EXPECT_EQ(std::string(buffer, 2), "ef");
  EXPECT_EQ(stream.ReadAt(6, buffer, 8), 0u);
  EXPECT_EQ(stream.ReadAt(100, buffer, 8), 0u);
  stream.WriteAt(8, "XY", 2);  // a gap is filled with zeros
  EXPECT_EQ(stream.Bytes(), std::string("abcdef\0\0XY", 10));
  stream.SetSize(3);
  EXPECT_EQ(stream.Bytes(), "abc");
  EXPECT_THROW(stream.ReadAt(-1, buffer, 1), EReadError);
  EXPECT_THROW(stream.SetSize(-1), EWriteError);
  try {
    stream.WriteAt(-2, "x", 1);
    ADD_FAILURE() << "no error";
  } catch (const EWriteError& e) {
    EXPECT_NE(e.Message().find("\"mem\""), std::string::npos) << e.Message();
  }
}

// Opening a FIFO for reading would wait for a writer; it is refused at once instead.
TEST(FileStream, FolderAndFifoAreRefusedWithTheirReason) {
  TTempDir dir;
  const std::string fifo = (dir / "pipe").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  for (TFileMode mode : {TFileMode::fmOpenReadShareDenyWrite, TFileMode::fmOpenReadWriteExclusive,
                         TFileMode::fmCreate}) {
    const std::string message =
        testing::ErrorMessageOf<EFileError>([&] { TFileStream s(fifo, mode); });
    EXPECT_NE(message.find("\"" + fifo + "\""), std::string::npos) << message;
    EXPECT_NE(message.find("pipe"), std::string::npos) << message;
  }
  const std::string folder = dir.Path().string();
  EXPECT_NE(testing::ErrorMessageOf<EFOpenError>([&] {
              TFileStream s(folder, TFileMode::fmOpenReadShareDenyWrite);
            }).find("Is a directory"),
            std::string::npos);
}

}  // namespace
}  // namespace korvane
