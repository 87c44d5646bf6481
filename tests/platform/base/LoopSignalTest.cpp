#include "platform/base/LoopSignal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "platform/base/RunLoop.h"

namespace {

using namespace std::chrono_literals;

TEST(LoopSignalTest, ABurstOfSignalsRunsTheTaskOnceAfterThePostedTasks) {
  base::RunLoop loop;
  std::vector<char> order;
  base::LoopSignal signal(loop, [&] { order.push_back('s'); });
  loop.post([&] { order.push_back('p'); });
  signal.signal();
  signal.signal();
  loop.post([&] { order.push_back('q'); });
  while (loop.runPending() > 0) {
  }
  EXPECT_EQ(std::string(order.begin(), order.end()), "pqs");
  // Raised again while nothing is pending: runs again, once.
  signal.signal();
  EXPECT_TRUE(loop.runOnce(1s));
  EXPECT_EQ(std::string(order.begin(), order.end()), "pqss");
  EXPECT_EQ(loop.runPending(), 0u);
}

TEST(LoopSignalTest, SignalsFromAnotherThreadWakeTheLoopAndNoneIsLost) {
  base::RunLoop loop;
  constexpr int kSignals = 2000;
  std::atomic<int> sent{0};
  int runs = 0, lastSeen = -1;
  base::LoopSignal signal(loop, [&] {
    ++runs;
    lastSeen = sent.load();
  });
  // The loop sleeps in poll(): only the signal can wake it before the limit.
  std::thread first([&] {
    std::this_thread::sleep_for(20ms);
    signal.signal();
  });
  EXPECT_TRUE(loop.runOnce(30s));
  first.join();
  std::thread sender([&] {
    for (int i = 0; i < kSignals; ++i) {
      ++sent;
      signal.signal();
    }
  });
  while (sent.load() < kSignals) loop.runOnce(10ms);
  sender.join();
  loop.runPending();
  // The last run came after the last signal.
  EXPECT_EQ(lastSeen, kSignals);
  EXPECT_GE(runs, 2);
  EXPECT_LE(runs, kSignals + 1);
}

TEST(LoopSignalTest, ADestroyedSignalNeverRunsAndOneOutlivingItsLoopDoesNothing) {
  auto loop = std::make_unique<base::RunLoop>();
  int runs = 0;
  auto gone = std::make_unique<base::LoopSignal>(*loop, [&] { ++runs; });
  gone->signal();
  gone.reset();
  loop->runPending();
  EXPECT_EQ(runs, 0);

  base::LoopSignal orphan(*loop, [&] { ++runs; });
  loop.reset();
  orphan.signal();  // its loop and wake-up descriptor are gone
  EXPECT_EQ(runs, 0);
}

}  // namespace
