// Work off the window's thread: one job at a time on a thread of its own, with a generation and
// a cancel flag, its results handed back to the owner's thread and dropped there once the job
// is stale.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

namespace korvane {

// The jobs of one kind (the preview's loads, its spectral column batches, the spectrum of its stretch).
// A new job replaces the one before: that one is cancelled and waited for, and whatever it
// still hands back is dropped. Started, cancelled and asked on one thread, the owner's; each
// job runs on a thread of its own.
class TBackgroundWork {
public:
  // Runs a function on the owner's thread later, in the order given (a window posts it to its
  // event loop). The function must not run after this object is gone.
  using TPost = std::function<void(std::function<void()>)>;

  // What a job is given.
  class TJob {
  public:
    // Polled by the job's work; raised when the job is cancelled or replaced.
    const std::atomic<bool>& CancelFlag() const { return m_Shared->Cancel; }
    bool Cancelled() const { return m_Shared->Cancel; }
    // Runs `deliver` on the owner's thread, unless the job is stale by then.
    void Hand(std::function<void()> deliver) const;

  private:
    friend class TBackgroundWork;
    struct TShared {
      std::atomic<bool> Cancel{false};
    };
    TJob(TBackgroundWork& owner, uint64_t generation)
        : m_Owner(owner), m_Generation(generation), m_Shared(std::make_shared<TShared>()) {}

    TBackgroundWork& m_Owner;
    uint64_t m_Generation;
    std::shared_ptr<TShared> m_Shared;
  };

  explicit TBackgroundWork(TPost post) : m_Post(std::move(post)) {}
  ~TBackgroundWork() { Cancel(); }  // waits for the job's thread
  TBackgroundWork(const TBackgroundWork&) = delete;
  TBackgroundWork& operator=(const TBackgroundWork&) = delete;

  // Cancels the job before (waiting for its thread) and runs `work` on a thread of its own.
  // Once `work` has returned and what it handed back has been delivered, `ended` runs on the
  // owner's thread (while the job is current) and the job is no longer Busy.
  void Start(std::function<void(const TJob&)> work, std::function<void()> ended = {});
  // The current job is stale from now on, asked to stop and waited for.
  void Cancel();
  // A job was started and has neither ended nor been cancelled.
  bool Busy() const { return m_Busy; }

private:
  // Runs `deliver` on the owner's thread while `generation` is current.
  void Deliver(uint64_t generation, std::function<void()> deliver);
  void Join();

  TPost m_Post;
  uint64_t m_Generation = 0;
  bool m_Busy = false;
  std::shared_ptr<TJob::TShared> m_Current;  // the cancel flag of the current job
  std::thread m_Thread;
};

}  // namespace korvane
