// The recording of a run as both doors open and check it: read-only, the verdict's words, the
// WAV file that would replace it, and the signals that hold text rather than samples.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

class TEDFFile;
struct TConversionRequest;

// What a door says of a recording that opens but fails IsValid.
inline constexpr std::string_view kInvalidRecordingText =
    "The selected file is not a valid EDF file";

// Opens a recording only to read it (it converts from read-only media, and converting can
// never change it), strictly or leniently; raises what the engine raises while opening.
std::unique_ptr<TEDFFile> OpenRecording(const std::string& fileName, bool strict);

// Whether `fileName` names a recording to open: a plain file that is there (not a folder, a
// device or a pipe, which could not be one and a read of which could wait for ever).
bool RecordingFileExists(const std::string& fileName);

// Whether two names lead to the same file (false when either does not exist).
bool SameFile(const std::string& a, const std::string& b);

// Header text (single-byte characters) as UTF-8, read one character per byte (Latin-1), so
// that every byte shows.
std::string HeaderTextUtf8(const std::string& text);

// The 1-based signals the request chooses that the recording holds, in order: the first
// channel's, and in stereo the second's (also when it is the same signal).
std::vector<int32_t> SignalsOfRequest(const TEDFFile& file, const TConversionRequest& request);

// The 1-based signals of the request (the second only in stereo, each once) that are
// annotation signals ("EDF Annotations", in a BDF file also "BDF Annotations"): they hold
// text, and their sound is noise. Signals outside the recording are left out.
std::vector<int32_t> ChosenAnnotationSignals(const TEDFFile& file,
                                             const TConversionRequest& request);

// What a door says of such a signal, one sentence without a full stop, naming the signal's
// label ("EDF Annotations" unless given).
std::string AnnotationSignalText(int32_t signal, std::string_view label = "EDF Annotations");
// The same for 1-based signal `signal` of `file`, under its own label.
std::string AnnotationSignalText(const TEDFFile& file, int32_t signal);

}  // namespace korvane
