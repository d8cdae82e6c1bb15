// The files a run writes, asked once for both doors: which they are, which of them are there
// already, and which would replace the recording.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "ConversionProblem.h"
#include "ConversionRequest.h"
#include "EventClips.h"

namespace korvane {

// One file a run writes.
struct TRunFile {
  std::string FileName;
  bool LabelTrack = false;  // the label track beside a WAV file
  bool Exists = false;      // a file (not a folder) of that name is there already

  bool operator==(const TRunFile&) const = default;
};

// The files a run writes, in the order it writes them, and what refuses them.
struct TRunFiles {
  std::vector<TRunFile> Files;
  // One WavIsRecording or LabelTrackIsRecording problem for each file that is the recording:
  // writing it would destroy what is being converted.
  TConversionProblems Problems;

  // The first of Files that is there already; none when none is.
  const TRunFile* FirstExisting() const;
};

// The files a run of `request` on the recording `recordingFileName` writes: its WAV file
// (RunWavFileName) and, with LabelTrack, the label track beside it (LabelTrackFileName).
TRunFiles RunFiles(const std::string& recordingFileName, const TConversionRequest& request);

// Only RunFiles(recordingFileName, request).Problems, without asking which files exist.
TConversionProblems RunFileProblems(const std::string& recordingFileName,
                                    const TConversionRequest& request);

// The files the runs of `clips` write, each clip's WAV file and label track in turn
// (ClipConversionRequest of `request`).
TRunFiles RunFiles(const std::string& recordingFileName, const TConversionRequest& request,
                   std::span<const TEventClip> clips);

}  // namespace korvane
