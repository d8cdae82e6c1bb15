// Tests of the work the preview runs off its window's thread: what a job hands back arrives on
// the owner's thread in order and only while the job is current, a new job cancels the one
// before, and the job counts as busy until everything it handed back has arrived.
#include "BackgroundWork.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace korvane {
namespace {

// The owner's thread: what the jobs post waits here until the test runs it.
class TOwnerQueue {
public:
  TBackgroundWork::TPost Post() {
    return [this](std::function<void()> deliver) {
      const std::lock_guard lock(m_Mutex);
      m_Posted.push_back(std::move(deliver));
    };
  }
  // Waits (up to five seconds) until `count` functions were posted, then runs them all.
  bool RunWhenPosted(std::size_t count) {
    for (int i = 0; i < 5000 && Posted() < count; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::vector<std::function<void()>> posted;
    {
      const std::lock_guard lock(m_Mutex);
      posted.swap(m_Posted);
    }
    for (const auto& deliver : posted) deliver();
    return posted.size() >= count;
  }

private:
  std::size_t Posted() {
    const std::lock_guard lock(m_Mutex);
    return m_Posted.size();
  }

  std::mutex m_Mutex;
  std::vector<std::function<void()>> m_Posted;
};

TEST(BackgroundWork, ResultsArriveInOrderThenTheEndAndTheJobIsNoLongerBusy) {
  TOwnerQueue owner;
  TBackgroundWork work(owner.Post());
  std::vector<int> arrived;
  bool busyAtTheEnd = true;
  EXPECT_FALSE(work.Busy());
  work.Start(
      [&arrived](const TBackgroundWork::TJob& job) {
        for (int i = 0; i < 3; ++i) job.Hand([&arrived, i] { arrived.push_back(i); });
      },
      [&] { busyAtTheEnd = work.Busy(); });
  EXPECT_TRUE(work.Busy());
  ASSERT_TRUE(owner.RunWhenPosted(4));  // three results and the end
  EXPECT_EQ(arrived, (std::vector<int>{0, 1, 2}));
  EXPECT_FALSE(busyAtTheEnd);
  EXPECT_FALSE(work.Busy());
}

TEST(BackgroundWork, ANewJobCancelsTheOneBeforeWhoseResultsAreDropped) {
  TOwnerQueue owner;
  TBackgroundWork work(owner.Post());
  std::vector<int> arrived;
  bool firstEnded = false, secondEnded = false, firstSawCancel = false;
  work.Start(
      [&](const TBackgroundWork::TJob& job) {
        job.Hand([&arrived] { arrived.push_back(1); });
        while (!job.Cancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        firstSawCancel = job.CancelFlag();
        job.Hand([&arrived] { arrived.push_back(2); });
      },
      [&] { firstEnded = true; });
  // Starting waits for the first job, which runs until its flag is raised.
  work.Start([&](const TBackgroundWork::TJob& job) { job.Hand([&] { arrived.push_back(3); }); },
             [&] { secondEnded = true; });
  EXPECT_TRUE(firstSawCancel);
  ASSERT_TRUE(owner.RunWhenPosted(5));  // the first job's two results and end, the second's
  EXPECT_EQ(arrived, (std::vector<int>{3}));
  EXPECT_FALSE(firstEnded);
  EXPECT_TRUE(secondEnded);
  EXPECT_FALSE(work.Busy());
}

TEST(BackgroundWork, CancelDropsWhatIsOnItsWayAndIsNotBusy) {
  TOwnerQueue owner;
  bool arrived = false, ended = false;
  {
    TBackgroundWork work(owner.Post());
    work.Start([&](const TBackgroundWork::TJob& job) { job.Hand([&] { arrived = true; }); },
               [&] { ended = true; });
    work.Cancel();  // waits for the job; it has handed everything over by then
    EXPECT_FALSE(work.Busy());
    ASSERT_TRUE(owner.RunWhenPosted(2));
    EXPECT_FALSE(arrived);
    EXPECT_FALSE(ended);
    // A job still running when its owner goes is cancelled and waited for.
    work.Start([](const TBackgroundWork::TJob& job) {
      while (!job.Cancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
  }
  SUCCEED();
}

}  // namespace
}  // namespace korvane
