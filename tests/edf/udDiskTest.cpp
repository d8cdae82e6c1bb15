// Tests of the file attribute test.
#include "udDisk.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"

namespace korvane {
namespace {

TEST(udDisk, AttributesOfFilesAndFolders) {
  testing::TTempDir dir;
  const std::string file = (dir / "plain.edf").string();
  testing::WriteFileBytes(file, "0");
  EXPECT_FALSE(IsFileCompressed(file));  // a fresh file is not stored compressed
  EXPECT_FALSE(FileHasAttributes(file, faDirectory));
  EXPECT_TRUE(FileHasAttributes(dir.Path().string(), faDirectory));
  std::filesystem::permissions(file,
                               std::filesystem::perms::owner_write |
                                   std::filesystem::perms::group_write |
                                   std::filesystem::perms::others_write,
                               std::filesystem::perm_options::remove);
  EXPECT_TRUE(FileHasAttributes(file, faReadOnly));
  EXPECT_FALSE(FileHasAttributes(file, faReadOnly | faCompressed));  // every bit of the mask
  // A failed query counts as no attributes.
  const std::string missing = (dir / "missing.edf").string();
  EXPECT_FALSE(FileHasAttributes(missing, faReadOnly));
  EXPECT_FALSE(IsFileCompressed(missing));
  EXPECT_FALSE(IsFileCompressed(""));
}

}  // namespace
}  // namespace korvane
