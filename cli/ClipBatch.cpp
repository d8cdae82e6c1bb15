// The command's batch of clips, one WAV file per event, several at once.
#include "ClipBatch.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <filesystem>
#include <thread>

#include "ConsoleObserver.h"
#include "EventMarks.h"
#include "Recording.h"
#include "uEDF.h"

namespace korvane {

namespace {

// Cancels the clip's run after Ctrl-C and keeps its plan.
class TClipObserver : public IConversionObserver {
public:
  explicit TClipObserver(TClipOutcome& outcome) : m_Outcome(outcome) {}
  void Started(const TConversionPlan& plan) override { m_Outcome.Plan = plan; }
  bool Cancelled() override { return Interrupted(); }

private:
  TClipOutcome& m_Outcome;
};

void ConvertClip(TEDFFile& file, const TConversionRequest& request, const TEventClip& clip,
                 bool force, TClipOutcome& outcome) {
  const TConversionRequest clipRequest = ClipConversionRequest(request, clip);
  std::vector<std::string> written{clipRequest.WavFileName};
  if (request.LabelTrack) written.push_back(LabelTrackFileName(clipRequest.WavFileName));
  for (const std::string& name : written) {
    if (!force && std::filesystem::exists(name)) {
      outcome.Error = "file exists (use --force to overwrite it)";
      outcome.ErrorFile = name;
      return;
    }
  }
  try {
    TClipObserver observer(outcome);
    outcome.Result = RunConversion(file, clipRequest, observer);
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
  std::atomic<std::size_t> next = 0;
  const auto work = [&] {
    std::unique_ptr<TEDFFile> file;
    for (;;) {
      const std::size_t i = next++;
      if (i >= clips.size() || Interrupted()) return;
      try {
        if (!file) file = OpenRecording(input, strict);
      } catch (const std::exception& e) {
        outcomes[i].Error = e.what();
        continue;
      }
      ConvertClip(*file, request, clips[i], force, outcomes[i]);
    }
  };
  const std::size_t threads = std::min(std::max<std::size_t>(jobs, 1), clips.size());
  if (threads <= 1) {
    work();
    return outcomes;
  }
  std::vector<std::thread> pool;
  for (std::size_t t = 0; t < threads; ++t) pool.emplace_back(work);
  for (std::thread& thread : pool) thread.join();
  return outcomes;
}

}  // namespace korvane
