// The errors of the data file library: one family rooted at EDataFile, each with its message.
#include "uDataFile.h"

#include <utility>

namespace korvane {

// Made without a message it reports "No filename"; every subclass below passes its own fixed text
// through the second constructor instead.
EDataFile::EDataFile() : Exception("No filename") {}
EDataFile::EDataFile(std::string message) : Exception(std::move(message)) {}

EDataFileIsOpen::EDataFileIsOpen() : EDataFile("Data file is already open") {}
EDataFileReadOnly::EDataFileReadOnly() : EDataFile("File is opened read-only") {}
EDataFileReadData::EDataFileReadData() : EDataFile("Error reading file data") {}
EDataFileExists::EDataFileExists() : EDataFile("Data file already exists") {}
EDataFileDataExists::EDataFileDataExists() : EDataFile("Data file already contains data") {}
EDataFileBufferAllocation::EDataFileBufferAllocation()
    : EDataFile("Unable to allocate data buffer") {}
EDataFileFieldValue::EDataFileFieldValue() : EDataFile("Invalid field value(s)") {}
// Only a width of exactly 24 picks the first text; any other value, 16 or not, gets the 16-bit
// text. Example: EDataFileSampleSize(24) says a 16-bit buffer cannot hold the samples.
EDataFileSampleSize::EDataFileSampleSize(int sampleBits)
    : EDataFile(sampleBits == 24
                    ? "The file's samples are 24 bits wide: a 16-bit buffer cannot hold them"
                    : "The file's samples are 16 bits wide: they are read into a 16-bit buffer") {}
EDataFileHeaderInvalid::EDataFileHeaderInvalid() : EDataFile("Invalid or incomplete file header") {}

}  // namespace korvane
