// The errors of the data file library: one family rooted at EDataFile, each with its message.
#include "uDataFile.h"

#include <utility>

namespace korvane {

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
EDataFileHeaderInvalid::EDataFileHeaderInvalid() : EDataFile("Invalid or incomplete file header") {}

}  // namespace korvane
