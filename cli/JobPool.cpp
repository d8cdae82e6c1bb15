// The command's one way of doing several things at once.
#include "JobPool.h"

#include <algorithm>
#include <chrono>

namespace korvane {

TJobPool::TJobPool(std::size_t count, std::size_t jobs, TWork work, std::function<bool()> stopped)
    : m_Count(count),
      m_Work(std::move(work)),
      m_Stopped(std::move(stopped)),
      m_Finished(count, false) {
  if (jobs <= 1) return;
  for (std::size_t worker = 0; worker < std::min(jobs, count); ++worker)
    m_Threads.emplace_back([this, worker] { Work(worker); });
}

TJobPool::~TJobPool() {
  {
    const std::lock_guard lock(m_Mutex);
    m_Closing = true;
  }
  for (std::thread& thread : m_Threads) thread.join();
}

bool TJobPool::Take(std::size_t& item) {
  const std::lock_guard lock(m_Mutex);
  if (m_Closing || m_Next == m_Count || m_Stopped()) return false;
  item = m_Next++;
  return true;
}

void TJobPool::Work(std::size_t worker) {
  std::size_t item = 0;
  while (Take(item)) {
    m_Work(item, worker);
    {
      const std::lock_guard lock(m_Mutex);
      m_Finished[item] = true;
    }
    m_Done.notify_all();
  }
}

bool TJobPool::WaitFor(std::size_t item) {
  if (m_Threads.empty()) {
    // One job: the items up to this one, in turn, on this thread.
    std::size_t next = 0;
    while (!m_Finished[item] && Take(next)) {
      m_Work(next, 0);
      m_Finished[next] = true;
    }
    return m_Finished[item];
  }
  std::unique_lock lock(m_Mutex);
  // After Ctrl-C the items not yet taken are never taken; Ctrl-C wakes nobody, hence the
  // polling.
  while (!m_Finished[item] && !(m_Stopped() && m_Next <= item))
    m_Done.wait_for(lock, std::chrono::milliseconds(100));
  return m_Finished[item];
}

}  // namespace korvane
