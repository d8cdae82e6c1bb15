// A run's annotations written out with its WAV file: as markers inside it, and as a label track
// beside it (the plain text that audio editors import).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "EventFrames.h"
#include "WaveMarkers.h"

namespace korvane {

class TEDFFile;
class TStream;

// The markers of the events: a cue point at each one's frame (the frame count for one at the
// end of the sound), labelled with its text, and a region of its length for one with a
// duration. Frames beyond the WAV header's 32 bits are left out.
std::vector<TWaveMarker> EventMarkers(std::span<const TEventFrame> events);

// The label track of the events in a WAV file of `sampleRate` frames per second: a line
// "start<TAB>end<TAB>text" each, start and end in seconds of the WAV file (frame / rate, six
// decimals, a full stop whatever the regional settings), end equal to start for a point;
// control characters of the text (tabs and line ends among them) become blanks.
std::string LabelTrackText(std::span<const TEventFrame> events, int32_t sampleRate);

// The label track beside a WAV file: NAME.labels.txt for NAME.wav (any letter case of the
// extension), the name with ".labels.txt" appended otherwise.
std::string LabelTrackFileName(const std::string& wavFileName);

// After a run of `plan` on `file` wrote `framesWritten` frames (all of them, or fewer when it
// was cancelled): reads the recording's annotations and, with `markers`, appends them to the
// WAV bytes (the file `wavFileName`, or `output` when given); with `labels`, writes the label
// track beside the file (not for a run into a stream). Only frames the file holds are marked;
// a whole file's end is a position too. Returns how many annotations were left out for lying
// outside the recording. Raises what reading the recording or writing the files raises.
int64_t WriteEventMarks(TEDFFile& file, const TConversionPlan& plan, bool markers, bool labels,
                        const std::string& wavFileName, TStream* output, int64_t framesWritten);

}  // namespace korvane
