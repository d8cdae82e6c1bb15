// Work off the window's thread: one job at a time, its results handed back to the owner's thread.
#include "BackgroundWork.h"

namespace korvane {

void TBackgroundWork::TJob::Hand(std::function<void()> deliver) const {
  m_Owner.Deliver(m_Generation, std::move(deliver));
}

void TBackgroundWork::Deliver(uint64_t generation, std::function<void()> deliver) {
  // Posted from the job's thread; the generation is compared on the owner's.
  m_Post([this, generation, deliver = std::move(deliver)] {
    if (generation == m_Generation) deliver();
  });
}

void TBackgroundWork::Start(std::function<void(const TJob&)> work, std::function<void()> ended) {
  Cancel();
  const TJob job(*this, m_Generation);
  m_Current = job.m_Shared;
  m_Busy = true;
  m_Thread = std::thread([this, job, work = std::move(work), ended = std::move(ended)] {
    work(job);
    // After everything the work handed back.
    job.Hand([this, ended] {
      Join();
      m_Busy = false;
      if (ended) ended();
    });
  });
}

void TBackgroundWork::Cancel() {
  ++m_Generation;
  if (m_Current) m_Current->Cancel = true;
  Join();
  m_Current.reset();
  m_Busy = false;
}

void TBackgroundWork::Join() {
  if (m_Thread.joinable()) m_Thread.join();
}

}  // namespace korvane
