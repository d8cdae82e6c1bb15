// The errors of the data file library: one family rooted at EDataFile, each with its message.
#pragma once

#include <string>

#include "Exceptions.h"

namespace korvane {

// Root of every data file error; made without arguments it says "No filename".
class EDataFile : public Exception {
public:
  EDataFile();
  explicit EDataFile(std::string message);
};

// Setting the file name, or creating, while a file is open or being created.
class EDataFileIsOpen : public EDataFile {
public:
  EDataFileIsOpen();
};

// Writing a data record to a file opened read-only.
class EDataFileReadOnly : public EDataFile {
public:
  EDataFileReadOnly();
};

// Reading or writing a data record whose index is out of range.
class EDataFileReadData : public EDataFile {
public:
  EDataFileReadData();
};

// Creating over an existing file without permission to overwrite.
class EDataFileExists : public EDataFile {
public:
  EDataFileExists();
};

// Changing the header size, the number of signals or a signal's samples per record
// once data records exist.
class EDataFileDataExists : public EDataFile {
public:
  EDataFileDataExists();
};

// Asking for the record buffer when no samples are loaded.
class EDataFileBufferAllocation : public EDataFile {
public:
  EDataFileBufferAllocation();
};

// Asking an invalid header for a derived value such as the end of the recording.
class EDataFileFieldValue : public EDataFile {
public:
  EDataFileFieldValue();
};

// Asking for the samples of a record in a buffer of the wrong width: the 16-bit buffer of a
// 24-bit (BDF) file, or the 24-bit buffer of a 16-bit (EDF) file. `sampleBits` is the
// width of the file's samples.
class EDataFileSampleSize : public EDataFile {
public:
  explicit EDataFileSampleSize(int sampleBits);
};

// Reading or writing a data record while no file is open.
class EDataFileHeaderInvalid : public EDataFile {
public:
  EDataFileHeaderInvalid();
};

}  // namespace korvane
