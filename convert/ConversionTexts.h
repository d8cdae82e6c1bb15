// What a person typed for a run, as a door receives it (the window's boxes, edf2wav's options),
// and its one reading into the request, the clips and every problem.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ConversionProblem.h"
#include "ConversionRequest.h"
#include "EventClips.h"
#include "FormatSettings.h"
#include "ReplayFrequency.h"

namespace korvane {

class TEDFFile;

// Every setting of a run as a door receives it: the texts a person typed, as typed, and the
// choices made in lists and check boxes. A text left out (none) takes the setting's default.
struct TConversionTexts {
  std::string Channel1 = "1";  // the signal of the first (or only) channel, counted from 1
  std::string Channel2 = "1";  // the second channel's, read in stereo only
  // Each channel's reference (the second's read in stereo only): empty or blank for none, a
  // signal's number, or "average" (any letter case).
  std::string Reference1 = {};
  std::string Reference2 = {};
  bool Stereo = false;
  TReplayPreset Preset = TReplayPreset::EEGDefault;
  std::string Acceleration = {};  // "User defined...": the acceleration factor
  std::string SubSample = "1";    // the subsample factor the computed presets start from
  bool Resample = false;          // subsample without aliasing (with a factor above 1)
  bool FilterOn = true;
  std::optional<std::string> Cutoff = {};  // Hz, with the filter on; none: kDefaultCutoff
  TLevelMode LevelMode = TLevelMode::AsRecorded;
  // The gain in dB or the peak in dBFS; none: the mode's default (0 dB, kDefaultPeakDbfs).
  std::optional<std::string> LevelNumber = {};
  std::string Start = {};   // the time window's start: seconds or h:mm:ss; empty: the first sample
  std::string Length = {};  // its length; empty: to the end
  // A stretch chosen elsewhere (the preview's selection, all of the recording for clips),
  // taken as it is in place of Start and Length.
  std::optional<TTimeWindow> Window = {};
  std::optional<std::string> Pad = {};  // clips: seconds before and after each event; none: 0
  std::optional<std::string> ClipLength = {};  // clips: an event without a duration; none: 10 s
  std::string Match = {};  // clips: the text of the annotations to take; empty: all
  std::string WavFileName = {};
  bool WavFileNameAsGiven = false;  // written exactly as named; else its extension becomes .wav
  bool Markers = false;
  bool LabelTrack = false;
  // The filters for listening: a low-pass (its cutoff in BandHigh) or band-pass (BandLow to
  // BandHigh) of an order, and notches; none by default.
  TBandPass BandPass = TBandPass::None;
  std::string BandLow = {};
  std::string BandHigh = {};
  std::string BandOrder = {};  // with a low-pass or band-pass; empty or blank: kDefaultBandOrder
  std::vector<std::string> Notches = {};  // each a frequency in Hz
  bool ZeroPhase = false;
  // A discontinuous recording's gaps: joined, or as silence on the recording's clock.
  TGapMode Gaps = TGapMode::Join;
};

// The reference a text gives: none for an empty or blank text, the average for "average" (any
// letter case, blanks around it allowed), a signal for a whole number (1-based, not checked
// against a recording); no reference at all for any other text.
std::optional<TReference> ReadReferenceText(const std::string& text);

// The text of a reference as a box holds it: empty, the signal's number (1-based), "average".
std::string ReferenceText(const TReference& reference);

// The notch frequencies one box holds: its words, apart at blanks or semicolons.
std::vector<std::string> NotchTexts(const std::string& text);

// What the texts give for a recording.
struct TConversionReading {
  // The settings read; a text that does not read leaves the setting's default.
  TConversionRequest Request;
  TClipRequest Clips;
  // The plan of Request, its Problems holding every problem in the order a person mends them:
  // the texts' (no WAV file name, a channel or reference that is no number, a time, a cutoff, the band's
  // frequencies or order, a level, a pad
  // or a clip length that does not read), then the plan's, where "no replay rate" (the
  // acceleration and subsample factor give none) stands for the replay rate and the subsample
  // factor that follow from it. No recording: that problem only.
  TConversionPlan Plan;
};

// Reads `texts` for the recording `file` (none, or not open: no recording) under `settings`:
// numbers in their notation or with a full stop (ReadNumberText), whole numbers, times
// (ReadTimeWindowTexts); the replay rate and subsample factor as the preset gives them for the
// first channel's sampling frequency ("EEG default" and "EMG default" fix the acceleration and
// start from the subsample text; "User defined..." takes both texts; the fixed rates give
// theirs and factor 1), the factor raised to keep the rate at or below 50000 Hz
// (CalcReplayFrequency); the second channel is the first in mono. Raises nothing.
TConversionReading ReadConversionTexts(const TEDFFile* file, const TConversionTexts& texts,
                                       const FormatSettings& settings = DefaultFormatSettings());

// The problems the texts show whatever the recording, in the same order: those of the texts
// (as ReadConversionTexts finds them), then the band's order or edges (BandProblems), then a
// level outside its range. For a door that checks
// what a person typed once before it opens any recording.
TConversionProblems TextProblems(const TConversionTexts& texts,
                                 const FormatSettings& settings = DefaultFormatSettings());

// The signal a channel text stands for in a recording of `signalCount` signals, as a channel
// box shows it: its number held to 1..signalCount; 1 for a text that is no whole number.
int32_t NearestSignal(const std::string& channelText, int32_t signalCount);

}  // namespace korvane
