// The command's description of a recording's annotations (--list): where its data records
// lie in time, the annotations and the annotation bytes that could not be read.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace korvane {

class TEDFFile;
struct TEDFAnnotationList;

// The annotations part of the text description, from a blank line on. `readable` is the
// recording's verdict: annotations are read only from a valid recording. Annotations outside
// the recording are counted, and the table says of each whether it lies before or after it.
std::string DescribeAnnotationsText(TEDFFile& file, bool readable);

// The same as a JSON value: null when the recording is not valid, otherwise an object with
// "signals", "discontinuous", "record_runs", "items" (each one "outside" the recording or
// not), "outside_count", "problems" and "problem_count" (signals and records counted from 1,
// times in seconds from the recording's start).
nlohmann::ordered_json DescribeAnnotationsJson(TEDFFile& file, bool readable);

// An annotation text fit for a terminal: control characters become U+FFFD.
std::string PrintableText(const std::string& utf8);

}  // namespace korvane
