// Every signal of a recording as its own WAV file.
#include "EachSignal.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "EventClips.h"
#include "Recording.h"
#include "SharedRecords.h"
#include "uEDFAnnotations.h"
#include "uEDFFile.h"

namespace korvane {

namespace {

// How often the calling thread hands the observer its turn while the runs go on.
constexpr std::chrono::milliseconds kObserverInterval{5};

// One run's observer on its own thread: cancelled with all the others, its progress and what
// it tells kept for the calling thread.
class TSignalObserver final : public IConversionObserver {
public:
  // Holds references only: the cancel flag, this run's progress slot and its outcome belong to
  // RunEachSignal's frame and must outlive the run's thread.
  TSignalObserver(const std::atomic<bool>& cancel, std::atomic<int>& progress,
                  TSignalOutcome& outcome)
      : m_Cancel(cancel), m_Progress(progress), m_Outcome(outcome) {}
  void Started(const TConversionPlan& plan) override { m_Outcome.Plan = plan; }
  // Reads the flag shared by every run, which the calling thread sets when the outer observer
  // cancels or a thread cannot be started, so one cancel stops every run going on.
  bool Cancelled() override { return m_Cancel; }
  // Writes only this run's slot; showProgress averages all the slots on the calling thread.
  void Progress(int position) override { m_Progress = position; }
  // Copies the counts into the outcome, replacing any earlier report of this run.
  void Clipped(std::span<const int64_t> perChannel) override {
    m_Outcome.Clipped.assign(perChannel.begin(), perChannel.end());
  }
  void AnnotationsLeftOut(int64_t count) override { m_Outcome.LeftOut = count; }

private:
  const std::atomic<bool>& m_Cancel;
  std::atomic<int>& m_Progress;
  TSignalOutcome& m_Outcome;
};

// The zero-based signals the runs read, each once, in order.
std::vector<int> SignalsRead(std::span<const TSignalRun> runs) {
  // Channel 2 and its reference are taken only in stereo, so a mono run's Channel2 is never read.
  std::vector<int> signals;
  for (const TSignalRun& run : runs) {
    const TConversionPlan& plan = run.Reading.Plan;
    signals.push_back(plan.Channel1);
    if (plan.Stereo) signals.push_back(plan.Channel2);
    // A derived channel reads its reference's signals too.
    signals.insert(signals.end(), plan.ReferenceSignals1.begin(), plan.ReferenceSignals1.end());
    if (plan.Stereo)
      signals.insert(signals.end(), plan.ReferenceSignals2.begin(), plan.ReferenceSignals2.end());
  }
  // Sorting and dropping repeats makes each signal appear once: runs of signals 3 and 1, each
  // referenced to the average of 1, 2 and 3, give {1, 2, 3}.
  std::sort(signals.begin(), signals.end());
  signals.erase(std::unique(signals.begin(), signals.end()), signals.end());
  return signals;
}

}  // namespace

std::string EachSignalFileName(const std::string& stem, int32_t number, int32_t highest,
                               std::string_view label) {
  std::string digits = std::to_string(number);
  // The width comes from the larger of `highest` and `number`, so padding never goes negative:
  // number 7 with highest 12 gives width 2 and "07", and number 7 with highest 120 gives "007".
  const std::size_t width = std::to_string(std::max(highest, number)).size();
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  // The label goes through HeaderTextUtf8 and then the same name rules as a clip's text, with
  // "signal" when nothing of it is left.
  return stem + "_" + digits + "_" + SafeNameText(HeaderTextUtf8(std::string(label)), "signal") +
         ".wav";
}

std::vector<int32_t> EachSignalNumbers(const TEDFFile& file) {
  std::vector<int32_t> numbers;
  // Numbers are one-based and skip annotation signals, so they may have gaps: four signals with an
  // annotation signal at index 2 give {1, 2, 4}.
  for (int32_t i = 0; i < file.SignalCount(); ++i)
    if (!IsAnnotationSignal(file, i)) numbers.push_back(i + 1);
  return numbers;
}

std::vector<TSignalRun> EachSignalRuns(const TEDFFile& file, const TConversionTexts& texts,
                                       const std::string& stem, const FormatSettings& settings) {
  const std::vector<int32_t> numbers = EachSignalNumbers(file);
  std::vector<TSignalRun> runs;
  for (const int32_t number : numbers) {
    TConversionTexts signalTexts = texts;
    signalTexts.Channel1 = std::to_string(number);
    signalTexts.Channel2 = signalTexts.Channel1;
    signalTexts.Stereo = false;
    // numbers.back() is the highest number because the loop above fills them in ascending order;
    // number - 1 turns it back into a zero-based signal.
    signalTexts.WavFileName =
        EachSignalFileName(stem, number, numbers.back(), file.Signals(number - 1).SignalLabel());
    signalTexts.WavFileNameAsGiven = true;
    // Any problem of this signal's texts lands in its plan, where FirstRunWithProblem finds it.
    runs.push_back({number, ReadConversionTexts(&file, signalTexts, settings)});
  }
  return runs;
}

const TSignalRun* FirstRunWithProblem(std::span<const TSignalRun> runs) {
  for (const TSignalRun& run : runs)
    if (!run.Reading.Plan.Problems.empty()) return &run;
  return nullptr;
}

TRunFiles EachSignalRunFiles(const std::string& recordingFileName,
                             std::span<const TSignalRun> runs) {
  TRunFiles files;
  for (const TSignalRun& run : runs) {
    TRunFiles one = RunFiles(recordingFileName, run.Reading.Request);
    files.Files.insert(files.Files.end(), one.Files.begin(), one.Files.end());
    files.Problems.insert(files.Problems.end(), one.Problems.begin(), one.Problems.end());
  }
  return files;
}

std::vector<TSignalOutcome> RunEachSignal(const std::string& fileName, bool strict,
                                          std::span<const TSignalRun> runs, std::size_t jobs,
                                          IConversionObserver& observer) {
  const std::size_t count = runs.size();
  std::vector<TSignalOutcome> outcomes(count);
  // With no runs the observer hears Finished(Complete) without a Started.
  if (count == 0) {
    observer.Finished(TConversionResult::Complete);
    return outcomes;
  }
  jobs = std::clamp<std::size_t>(jobs, 1, 1024);
  std::atomic<bool> cancel = false;
  // Atomic because each worker writes its own slot while the calling thread sums them all.
  std::vector<std::atomic<int>> progress(count);
  const auto showProgress = [&] {
    int64_t sum = 0;
    for (const std::atomic<int>& position : progress) sum += position;
    // A plain mean of the slots: three runs at 100, 50 and 0 show 50, truncated toward zero.
    observer.Progress(static_cast<int>(sum / static_cast<int64_t>(count)));
  };
  // A zero-phase run keeps its whole stretch: no more of them at once than work at once.
  const TBand& band = runs.front().Reading.Plan.Band;
  // The first run's band stands for all the runs.
  const std::size_t atOnce = band.On() && band.ZeroPhase ? jobs : kMaxSignalRunsAtOnce;

  observer.Started(runs.front().Reading.Plan);
  // Runs go in consecutive groups: 150 runs with atOnce 64 make groups from 0, 64 and 128, of 64,
  // 64 and 22 runs. Once cancel is set no further group starts, and those runs keep an empty
  // Result.
  for (std::size_t from = 0; from < count && !cancel; from += atOnce) {
    const std::span<const TSignalRun> group = runs.subspan(from, std::min(atOnce, count - from));
    std::unique_ptr<TSharedRecords> shared;
    try {
      shared = std::make_unique<TSharedRecords>(OpenRecording(fileName, strict), SignalsRead(group),
                                                group.size(), jobs);
    } catch (const std::exception& e) {
      for (std::size_t i = 0; i < group.size(); ++i) {
        // When the shared reader cannot be made, every run of this group fails with that error,
        // and the next group is still tried.
        outcomes[from + i].Result = TConversionResult::NotValid;
        outcomes[from + i].Error = e.what();
      }
      continue;
    }
    std::mutex mutex;
    std::condition_variable ended;
    // Counts this group's runs not yet ended; it is changed only under `mutex`, and `ended` wakes
    // the calling thread when it drops.
    std::size_t running = group.size();
    std::vector<std::thread> threads;
    // However this group ends (an error of the observer's included), its runs are stopped and
    // waited for before what they use goes.
    struct TJoinAll {
      std::vector<std::thread>& Threads;
      std::atomic<bool>& Cancel;
      // On the normal path the threads were joined below and none is joinable, so this only acts
      // when something leaves the group early; setting cancel first makes the runs end instead of
      // being waited out.
      ~TJoinAll() {
        for (std::thread& thread : Threads)
          if (thread.joinable()) {
            Cancel = true;
            thread.join();
          }
      }
    } joinAll{threads, cancel};
    for (std::size_t i = 0; i < group.size(); ++i) {
      // `i` is taken by value; everything else is by reference and stays alive until the threads
      // are joined.
      const auto work = [&, i] {
        TSignalOutcome& outcome = outcomes[from + i];
        shared->Enter();
        if (!cancel) {
          try {
            // Each run opens its own recording for its header and plan, but takes its records
            // through shared->Source instead of reading the file, and runs sequentially because
            // the runs already share the work.
            const std::unique_ptr<TEDFFile> file = OpenRecording(fileName, strict);
            TSignalObserver runObserver(cancel, progress[from + i], outcome);
            outcome.Result = RunConversion(*file, group[i].Reading.Request, runObserver,
                                           TConversionThreads::Sequential,
                                           [&shared, i](TEDFFile&, std::vector<int> signals) {
                                             return shared->Source(i, std::move(signals));
                                           });
          } catch (const std::exception& e) {
            outcome.Result = TConversionResult::NotValid;
            outcome.Error = e.what();
          }
        }
        // A cancelled or failed run counts as done, so the average reaches the maximum once all
        // have ended.
        progress[from + i] = kConversionProgressMax;
        // Leave and Exit run on every path, cancelled or failed, so the shared reader hears of the
        // end of each run.
        shared->Leave(i);
        shared->Exit();
        const std::lock_guard<std::mutex> lock(mutex);
        --running;
        ended.notify_all();
      };
      try {
        threads.emplace_back(work);
      } catch (const std::exception& e) {
        // No thread for this run: it and those after it are not converted, and hold none of
        // the others back.
        cancel = true;
        const std::lock_guard<std::mutex> lock(mutex);
        for (std::size_t j = i; j < group.size(); ++j) {
          outcomes[from + j].Result = TConversionResult::NotValid;
          outcomes[from + j].Error = e.what();
          // Each run that never started is marked as ended and takes itself off `running`, so the
          // wait below still ends.
          shared->Leave(j);
          --running;
        }
        break;
      }
    }
    {
      std::unique_lock<std::mutex> lock(mutex);
      while (running > 0) {
        // The lock is released around the observer's calls so workers ending meanwhile are not
        // held up by it.
        lock.unlock();
        observer.ProcessMessages();
        if (observer.Cancelled()) cancel = true;
        showProgress();
        lock.lock();
        // Wakes when a run ends, or after kObserverInterval to give the observer its turn again.
        ended.wait_for(lock, kObserverInterval);
      }
    }
    for (std::thread& thread : threads) thread.join();
  }
  // A last progress report after every group, with every slot at the maximum unless a later group
  // never started.
  showProgress();

  TConversionResult result = TConversionResult::Complete;
  for (const TSignalOutcome& outcome : outcomes)
    if (outcome.Result == TConversionResult::NotValid) result = TConversionResult::NotValid;
  if (result == TConversionResult::Complete &&
      (cancel || std::any_of(outcomes.begin(), outcomes.end(), [](const TSignalOutcome& o) {
         // A run that never started has no Result, which also differs from Complete, so the whole
         // is Cancelled.
         return o.Result != TConversionResult::Complete;
       })))
    result = TConversionResult::Cancelled;
  observer.Finished(result);
  return outcomes;
}

}  // namespace korvane
