// The command's batch of clips, one WAV file per event, several at once: the job pool hands
// each clip to the one clip runner, RunEventClips.
#include "ClipBatch.h"

#include <algorithm>
#include <exception>
#include <memory>

#include "ConsoleObserver.h"
#include "JobPool.h"
#include "Recording.h"
#include "RunFiles.h"
#include "uEDF.h"

namespace korvane {

namespace {

// Cancels the clip's run after Ctrl-C and keeps its plan.
class TClipObserver : public IConversionObserver {
public:
  explicit TClipObserver(TClipOutcome& outcome) : m_Outcome(outcome) {}
  // Copied at start, so the outcome keeps the plan even when the run is then cancelled or throws.
  void Started(const TConversionPlan& plan) override { m_Outcome.Plan = plan; }
  bool Cancelled() override { return Interrupted(); }

private:
  TClipOutcome& m_Outcome;
};

void ConvertClip(TEDFFile& file, const TConversionRequest& request, const TEventClip& clip,
                 bool force, TClipOutcome& outcome) {
  // A one-element view: RunFiles and RunEventClips see just this clip, so its files and its run
  // stand apart from the other clips.
  const std::span<const TEventClip> one(&clip, 1);
  const TRunFiles files = RunFiles(file.FileName(), request, one);
  if (!files.Problems.empty()) {
    outcome.Error = ConversionProblemText(files.Problems.front());
    return;
  }
  if (const TRunFile* existing = files.FirstExisting(); existing && !force) {
    outcome.ExistingFile = existing->FileName;
    return;
  }
  try {
    TClipObserver observer(outcome);
    outcome.Result = RunEventClips(file, request, one, observer);
  } catch (const std::exception& e) {
    outcome.Result = TConversionResult::NotValid;
    outcome.Error = e.what();
  }
}

}  // namespace

std::vector<TClipOutcome> ConvertClipBatch(const std::string& input, bool strict,
                                           const TConversionRequest& request,
                                           std::span<const TEventClip> clips, bool force,
                                           std::size_t jobs) {
  std::vector<TClipOutcome> outcomes(clips.size());
  // One opening per worker, made on its first clip and reused after that; there is at least one
  // slot because with jobs 0 or 1 all clips run as worker 0.
  std::vector<std::unique_ptr<TEDFFile>> files(std::max<std::size_t>(jobs, 1));
  {
    TJobPool pool(
        clips.size(), jobs,
        [&](std::size_t i, std::size_t worker) {
          std::unique_ptr<TEDFFile>& file = files[worker];
          try {
            // A failed open leaves Result empty and the slot null, so the worker's next clip tries
            // to open the recording again.
            if (!file) file = OpenRecording(input, strict);
          } catch (const std::exception& e) {
            outcomes[i].Error = e.what();
            return;
          }
          ConvertClip(*file, request, clips[i], force, outcomes[i]);
        },
        Interrupted);
    // With one job these calls are what runs the clips; after Ctrl-C a clip never taken keeps its
    // empty outcome.
    for (std::size_t i = 0; i < clips.size(); ++i) pool.WaitFor(i);
  }
  // The pool's destructor joined its threads at the block's end, so no worker still writes into
  // the outcomes returned here.
  return outcomes;
}

}  // namespace korvane
