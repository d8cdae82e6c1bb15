// The files a run writes.
#include "RunFiles.h"

#include "EventMarks.h"
#include "FileStream.h"
#include "Recording.h"

namespace korvane {

namespace {

// With `askExists` off, no file's Exists is looked up (planning needs only the problems).
void AddRunFiles(TRunFiles& files, const std::string& recordingFileName,
                 const TConversionRequest& request, bool askExists = true) {
  const std::string wav = RunWavFileName(request);
  // The WAV file comes first, then the label track; the loop breaks before the label track when
  // the request has none.
  for (const bool labelTrack : {false, true}) {
    if (labelTrack && !request.LabelTrack) break;
    TRunFile file{.FileName = labelTrack ? LabelTrackFileName(wav) : wav, .LabelTrack = labelTrack};
    // Exists stays false without askExists, so no existence lookup is made.
    file.Exists = askExists && FileExists(file.FileName);
    // The recording check runs even without askExists; each file that is the recording adds its
    // own problem.
    if (SameFile(file.FileName, recordingFileName))
      files.Problems.push_back(labelTrack ? TConversionProblem::LabelTrackIsRecording(file.FileName)
                                          : TConversionProblem::WavIsRecording(file.FileName));
    files.Files.push_back(std::move(file));
  }
}

}  // namespace

const TRunFile* TRunFiles::FirstExisting() const {
  // Files keeps the write order, so the WAV file is found before its label track.
  for (const TRunFile& file : Files)
    if (file.Exists) return &file;
  return nullptr;
}

TRunFiles RunFiles(const std::string& recordingFileName, const TConversionRequest& request) {
  TRunFiles files;
  AddRunFiles(files, recordingFileName, request);
  return files;
}

TConversionProblems RunFileProblems(const std::string& recordingFileName,
                                    const TConversionRequest& request) {
  TRunFiles files;
  AddRunFiles(files, recordingFileName, request, false);
  // Only the problems are moved out; the file list is discarded.
  return std::move(files.Problems);
}

TRunFiles RunFiles(const std::string& recordingFileName, const TConversionRequest& request,
                   std::span<const TEventClip> clips) {
  TRunFiles files;
  for (const TEventClip& clip : clips)
    AddRunFiles(files, recordingFileName, ClipConversionRequest(request, clip));
  return files;
}

}  // namespace korvane
