// The command's one way of doing several things at once (-j): inputs, and the clips of one.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace korvane {

// Items 0..count-1 done `jobs` at once, each whole on one thread, taken in order. With one job
// nothing runs on a thread of its own: WaitFor does the items on the calling thread.
class TJobPool {
public:
  // work(item, worker): does one item on worker 0..jobs-1 (a worker does one item at a time,
  // so what it keeps between its items needs no lock). No item is taken once `stopped` says so
  // (Ctrl-C); those being done go on.
  using TWork = std::function<void(std::size_t item, std::size_t worker)>;
  TJobPool(std::size_t count, std::size_t jobs, TWork work, std::function<bool()> stopped);
  // Takes no further item and waits for those being done.
  ~TJobPool();
  TJobPool(const TJobPool&) = delete;
  TJobPool& operator=(const TJobPool&) = delete;

  // Waits until `item` is done: true; false when it was never taken and never will be, the
  // pool having stopped before it.
  bool WaitFor(std::size_t item);

private:
  void Work(std::size_t worker);
  // Takes the next item under the lock; false when none is left to take.
  bool Take(std::size_t& item);

  std::size_t m_Count;
  TWork m_Work;
  std::function<bool()> m_Stopped;
  std::mutex m_Mutex;
  std::condition_variable m_Done;
  std::size_t m_Next = 0;        // the next item to take
  bool m_Closing = false;        // the pool goes: no item is taken any more
  std::vector<bool> m_Finished;  // per item
  std::vector<std::thread> m_Threads;
};

}  // namespace korvane
