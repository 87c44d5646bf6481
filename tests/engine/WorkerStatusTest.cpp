/*
 * Tests WorkerStatus as the gate of a worker loop. passIfRunning runs its callable and returns the
 * result only while the state is kRunning. A stop is final, and it waits for a pass already in
 * progress.
 */
#include "engine/WorkerStatus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(WorkerStatus, APassRunsOnlyWhileRunningAndAStopIsFinal) {
  WorkerStatus status(WorkerStatus::kPaused);
  int passes = 0;
  const auto pass = [&] { return ++passes; };
  EXPECT_FALSE(status.passIfRunning(pass).has_value()) << "paused";
  {
    // setUnlessStopped is called with the status mutex held, as everywhere in this test.
    std::lock_guard lock(status.mutex());
    EXPECT_TRUE(status.setUnlessStopped(WorkerStatus::kRunning));
  }
  EXPECT_EQ(status.passIfRunning(pass), 1);
  status.stop();
  EXPECT_FALSE(status.passIfRunning(pass).has_value()) << "stopped";
  std::lock_guard lock(status.mutex());
  for (const auto next : {WorkerStatus::kRunning, WorkerStatus::kPaused}) {
    EXPECT_FALSE(status.setUnlessStopped(next)) << next;
    EXPECT_EQ(status.load(), WorkerStatus::kStopped) << next;
  }
  EXPECT_EQ(passes, 1);
}

TEST(WorkerStatus, AStopWaitsForThePassInProgress) {
  WorkerStatus status(WorkerStatus::kRunning);
  std::atomic<bool> inPass{false};
  std::atomic<bool> passDone{false};
  std::thread loop([&] {
    status.passIfRunning([&] {
      inPass = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      passDone = true;
      return 0;
    });
  });
  while (!inPass) std::this_thread::yield();
  // The pass sleeps 50 ms after setting inPass, so passDone is true here only if stop blocked
  // until the pass returned.
  status.stop();
  EXPECT_TRUE(passDone) << "the stop returned while the pass still ran";
  loop.join();
}

}  // namespace
