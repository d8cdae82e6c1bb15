// The command's description of a recording (--list): header, verdict, EDF+ subfields, signals.
#pragma once

#include <string>

namespace korvane {

class TEDFFile;

// The FileStatus of an opened file in words, one phrase per member joined by "; " ("none"
// when empty); a size rule that the lenient checks let pass says so, and a file size that
// would match the header's record count at the other kind's sample size says that too.
std::string FileStatusWords(TEDFFile& file);

// What the command says of an opened file that is not valid: kInvalidRecordingText and,
// after a colon, why: its FileStatus in words with the fields that did not read (the
// file-level fields, or the first signals' fields), when there is anything to say.
std::string InvalidRecordingText(TEDFFile& file);

// A file name for JSON, which must be UTF-8: as the file system gives it when it is, read
// one character per byte when it is not.
std::string JsonFileName(const std::string& name);

// The description as text: the file name as given, the validity verdict with its FileStatus
// in words, the EDF+ subfields (a date subfield that does not read as written) and a table of
// the signals. `file` has been opened (Active).
std::string DescribeRecordingText(TEDFFile& file, const std::string& name);

// The same as one JSON object (keys in the documented order; texts as the header model holds
// them, read one character per byte; the file name as given when it is UTF-8; FileStatus as
// member names; date subfields also as written; numbers as JSON numbers; unknown values null).
std::string DescribeRecordingJson(TEDFFile& file, const std::string& name);

}  // namespace korvane
