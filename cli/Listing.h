// The command's description of a recording (--list): header, verdict, EDF+ subfields, signals.
#pragma once

#include <string>

namespace korvane {

class TEDFFile;

// Header text (single-byte characters) as UTF-8, read one character per byte (Latin-1), so
// that every byte shows.
std::string HeaderTextUtf8(const std::string& text);

// The description as text: the file-level header, the validity verdict with its FileStatus
// flags, the EDF+ subfields and a table of the signals. `file` has been opened (Active).
std::string DescribeRecordingText(TEDFFile& file, const std::string& name);

// The same as one JSON object (keys in the documented order; texts as the header model holds
// them, read one character per byte; numbers as JSON numbers; unknown values null).
std::string DescribeRecordingJson(TEDFFile& file, const std::string& name);

}  // namespace korvane
