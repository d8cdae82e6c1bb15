// The command's batch of clips, one WAV file per event, several at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "EventClips.h"

namespace korvane {

// What became of one clip.
struct TClipOutcome {
  std::optional<TConversionResult> Result;  // none: not converted (see Error, or cancelled before)
  std::string Error;                        // why it was not converted or failed
  std::string ExistingFile;  // not converted: a file it writes is there, and not to be replaced
  TConversionPlan Plan;      // the clip's plan, once its run started
};

// Converts `clips` of the recording `input` as `request` asks, `jobs` at once, each clip by
// RunEventClips on its worker's own opening of the recording (one after the other on the
// calling thread for one job); unlike one RunEventClips over them all, a clip that fails or
// is not converted stops none of the others. A
// clip a file of which would replace the recording is not converted; nor, unless `force`, one
// a file of which (its WAV file or label track) is there already. After Ctrl-C the clips being
// converted end as cancelled runs (valid files) and no other clip starts.
std::vector<TClipOutcome> ConvertClipBatch(const std::string& input, bool strict,
                                           const TConversionRequest& request,
                                           std::span<const TEventClip> clips, bool force,
                                           std::size_t jobs);

}  // namespace korvane
