// Tests of the data file error family and its messages.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "uDataFile.h"

namespace korvane {
namespace {

// Each row pairs a throwing lambda with the exact text its exception must carry, and both
// Message() and what() are compared, so for every type the two must agree.
TEST(DataFileErrorTest, EachErrorCarriesItsMessage) {
  struct Row {
    std::function<void()> raise;
    const char* message;
  } rows[] = {
      {[] { throw EDataFile(); }, "No filename"},
      {[] { throw EDataFileIsOpen(); }, "Data file is already open"},
      {[] { throw EDataFileReadOnly(); }, "File is opened read-only"},
      {[] { throw EDataFileReadData(); }, "Error reading file data"},
      {[] { throw EDataFileExists(); }, "Data file already exists"},
      {[] { throw EDataFileDataExists(); }, "Data file already contains data"},
      {[] { throw EDataFileBufferAllocation(); }, "Unable to allocate data buffer"},
      {[] { throw EDataFileFieldValue(); }, "Invalid field value(s)"},
      {[] { throw EDataFileHeaderInvalid(); }, "Invalid or incomplete file header"},
  };
  // A row whose lambda throws something not derived from EDataFile is not caught here and ends the
  // test with an uncaught exception rather than a failed expectation.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.message);
    try {
      row.raise();
      // Reached only when the lambda returns normally.
      ADD_FAILURE() << "nothing raised";
    } catch (const EDataFile& e) {  // every one is caught as the family's root
      EXPECT_EQ(e.Message(), row.message);
      EXPECT_STREQ(e.what(), row.message);
    }
  }
}

}  // namespace
}  // namespace korvane
