// One WAV file per event: the stretch of each annotation (padded, cut to the recording)
// converted through the same run as a time window, under a file name made safe.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Conversion.h"
#include "ConversionRequest.h"
#include "uEDFAnnotations.h"

namespace korvane {

// How long a clip of an annotation without a duration is when none is given, in seconds.
inline constexpr double kDefaultClipLength = 10;
// The most characters (code points) of an annotation's text in a clip's file name.
inline constexpr std::size_t kMaxClipTextLength = 80;

// Which annotations become clips, and how long.
struct TClipRequest {
  std::string Match;                   // part of the text, any letter case; empty: all
  double Pad = 0;                      // seconds added before the onset and after the end
  double Length = kDefaultClipLength;  // seconds, for an annotation without a duration

  bool operator==(const TClipRequest&) const = default;
};

// One clip: the time window of its stretch and the WAV file it is written to.
struct TEventClip {
  int32_t Number = 0;  // from 1, over the matching annotations in onset order
  std::string Text;    // the annotation's text
  TTimeWindow Window;  // recorded seconds, as a time window counts them
  std::string WavFileName;

  bool operator==(const TEventClip&) const = default;
};

// The text holds `match` (ASCII letters in any case; other bytes as they are); an empty match
// matches every text.
bool ClipTextMatches(std::string_view text, std::string_view match);

// An annotation's text fit for a file name: letters (any script), digits, '-', '.' and '_'
// kept; blanks, path separators, control characters, the characters some file systems refuse
// and bytes that are not UTF-8 become '_' (one for a run of them); no '.' or '_' at either end
// (so no leading dot and never "." or ".."); at most kMaxClipTextLength characters; "event"
// when nothing is left.
std::string SafeClipText(std::string_view text);

// The same rules for any text in a file name, `empty` standing for a text of which nothing is
// left.
std::string SafeNameText(std::string_view text, std::string_view empty);

// The file name of clip `number` of `stem` (a WAV name without ".wav", WavFileStem):
// STEM_NNN_TEXT.wav, the number with at least three digits.
std::string ClipFileName(const std::string& stem, int32_t number, std::string_view text);

// The clips of the annotations matching `clips` for a run of `plan` (a whole recording's: its
// channel 1 gives the samples): onset - Pad to onset + (duration or Length) + Pad on the
// recording's clock, mapped to samples as markers are (a moment in a gap to the first sample
// after it), cut to the recording, so that one at the recording's end is its pad before the
// end. The doors choose the annotations with EventsInStretch (none outside the recording). An
// annotation whose stretch holds fewer samples than the subsample factor (one at the end
// without a pad, say) makes no clip, but keeps its number.
std::vector<TEventClip> EventClips(const TEDFAnnotationList& annotations,
                                   const TConversionPlan& plan, const TClipRequest& clips,
                                   const std::string& stem);

// The request of one clip: `request` with the clip's time window and file name (as given).
TConversionRequest ClipConversionRequest(const TConversionRequest& request, const TEventClip& clip);

// Converts the clips one after the other on `file`, each as its own run (RunConversion with
// the same observer), calling `starting` before each; stops after a run that was cancelled
// or not valid and returns its result (Complete when every clip was written). Errors of a
// run are raised as RunConversion raises them; the clips written before stay whole.
TConversionResult RunEventClips(TEDFFile& file, const TConversionRequest& request,
                                std::span<const TEventClip> clips, IConversionObserver& observer,
                                TConversionThreads threads = TConversionThreads::Sequential,
                                const std::function<void(const TEventClip&)>& starting = {});

}  // namespace korvane
