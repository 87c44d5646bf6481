#include "platform/base/VirtualPlayClock.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/base/RealPlayClock.h"
#include "tests/support/Deadline.h"

namespace {

using namespace std::chrono_literals;
using base::PlayClock;
using base::VirtualPlayClock;

// A worker thread that sleeps `period` at a time on the clock and notes the
// clock's time at each wake-up, until stopped.
class TickingWorker {
 public:
  TickingWorker(VirtualPlayClock& clock, std::chrono::microseconds period, std::chrono::milliseconds firstWork = 0ms)
      : clock_(clock), pace_(clock.enlist()) {
    thread_ = std::thread([this, period, firstWork] {
      // Work that takes real time before the first sleep: the clock must wait for it.
      std::this_thread::sleep_for(firstWork);
      note();
      while (!stop_) {
        pace_.sleepFor(period, [this] { return stop_.load(); });
        if (!stop_) note();
      }
      pace_.retire();
    });
  }
  ~TickingWorker() {
    stop_ = true;
    thread_.join();
  }
  std::vector<int64_t> wakes() const {
    std::lock_guard lock(mutex_);
    return wakes_;
  }

 private:
  void note() {
    std::lock_guard lock(mutex_);
    wakes_.push_back(clock_.nowUs() / 1000);
  }

  VirtualPlayClock& clock_;
  PlayClock::Worker pace_;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<int64_t> wakes_;
  std::thread thread_;
};

TEST(VirtualPlayClock, EveryWorkerWakesAtExactlyTheTimesItAskedFor) {
  VirtualPlayClock clock;
  // The slow starter works 30 ms of real time before its first sleep: the
  // clock may not move on meanwhile, or its first note would be late.
  TickingWorker fast(clock, 10ms), slow(clock, 25ms, 30ms);
  ASSERT_TRUE(clock.advance(60ms, nullptr, 10s));
  EXPECT_EQ(clock.nowUs(), 60'000);
  EXPECT_EQ(fast.wakes(), (std::vector<int64_t>{0, 10, 20, 30, 40, 50, 60}));
  EXPECT_EQ(slow.wakes(), (std::vector<int64_t>{0, 25, 50}));
  EXPECT_EQ(clock.stalls(), 0);
}

TEST(VirtualPlayClock, TimeStandsStillWhileAWorkerIsBusyAndMovesWhenItIsIdle) {
  VirtualPlayClock clock;
  PlayClock::Worker busy = clock.enlist();  // enlisted and never asleep
  int pumps = 0;
  EXPECT_FALSE(clock.advance(
      10ms, [&] { ++pumps; }, 50ms));
  EXPECT_EQ(clock.nowUs(), 0);
  EXPECT_GT(pumps, 0) << "the driver's loop turns while it waits";
  busy.setIdle(true);
  EXPECT_TRUE(clock.advance(10ms, nullptr, 1s));
  EXPECT_EQ(clock.nowUs(), 10'000);
  busy.setIdle(false);
  EXPECT_FALSE(clock.settle(nullptr, 20ms));
  busy.retire();
  EXPECT_TRUE(clock.settle(nullptr, 20ms));
  EXPECT_EQ(clock.workers(), 0u);
}

TEST(VirtualPlayClock, ASleepEndsOnItsCancelOrItsRealTimeLimitWithoutTheClockMoving) {
  VirtualPlayClock clock(100ms);
  std::atomic<bool> cancel{false}, cancelledReturned{false}, limitedReturned{false};
  PlayClock::Worker a = clock.enlist(), b = clock.enlist();
  std::thread cancelled([&] {
    a.sleepFor(1h, [&] { return cancel.load(); });
    cancelledReturned = true;
  });
  std::thread limited([&] {
    b.sleepFor(1h);
    limitedReturned = true;
  });
  cancel = true;
  EXPECT_TRUE(testsupport::Deadline(10s).waitFor([&] { return cancelledReturned.load(); }));
  EXPECT_TRUE(testsupport::Deadline(10s).waitFor([&] { return limitedReturned.load(); }));
  cancelled.join();
  limited.join();
  EXPECT_EQ(clock.nowUs(), 0);
  EXPECT_EQ(clock.stalls(), 1) << "only the sleep nobody ended counts as a stall";
}

// Another thread hands a sleeping worker work (its cancel now holds) and
// wakes it, through the worker's waker or all sleepers at once: the clock
// does not move on until that worker has looked at its cancel, so it wakes
// at the very time it was handed the work, however slowly its thread runs.
// Sleeps are counted by the name of the thread that slept.
TEST(VirtualPlayClock, AWokenWorkerLooksAtItsCancelBeforeTheClockMovesOn) {
  for (const bool oneWorker : {true, false}) {
    VirtualPlayClock clock;
    TickingWorker ticks(clock, 1ms);
    std::atomic<bool> handed{false};
    std::atomic<int64_t> wokeAtUs{-1};
    PlayClock::Worker sleeper = clock.enlist();
    const PlayClock::Waker waker = sleeper.waker();
    std::thread thread([&] {
      pthread_setname_np(pthread_self(), "clock-sleeper");
      sleeper.sleepFor(1h, [&] { return handed.load(); });
      wokeAtUs = clock.nowUs();
      sleeper.retire();
    });
    ASSERT_TRUE(clock.advance(5ms, nullptr, 10s));
    handed = true;
    if (oneWorker) {
      waker.wake();
    } else {
      clock.wakeSleepers();
    }
    ASSERT_TRUE(clock.advance(20ms, nullptr, 10s));
    thread.join();
    EXPECT_EQ(wokeAtUs.load(), 5000) << (oneWorker ? "waker" : "all sleepers");
    EXPECT_EQ(clock.sleepsOf("clock-sleeper"), 1);
    EXPECT_EQ(clock.stalls(), 0);
  }
}

TEST(VirtualPlayClock, ASleepOnAThreadWithoutAWorkerOrInThePastDoesNotWait) {
  VirtualPlayClock clock;
  PlayClock::Worker none;
  none.sleepFor(1h);  // a default worker belongs to no clock
  PlayClock::Worker w = clock.enlist();
  EXPECT_FALSE(clock.settle(nullptr, 20ms)) << "an awake worker holds the clock";
  w.sleepUntilUs(clock.nowUs());  // due already: returns at once
  EXPECT_EQ(PlayClock::Worker::ofThisThread(), nullptr);
  w.bindThisThread();
  EXPECT_EQ(PlayClock::Worker::ofThisThread(), &w);
  w.retire();
  EXPECT_EQ(PlayClock::Worker::ofThisThread(), nullptr) << "a retired worker is no thread's any more";
}

TEST(RealPlayClock, IsTheMonotonicClockAndSleepsForReal) {
  PlayClock& clock = PlayClock::real();
  PlayClock::Worker w = clock.enlist();
  const int64_t before = clock.nowUs();
  w.sleepFor(5ms);
  EXPECT_GE(clock.nowUs() - before, 5000);
}

// A worker waiting long for its next picture is ended at once by a control
// from another thread (a pause, a seek, a stop), and only when its own
// cancel says so; one whose cancel stays false sleeps its whole span.
TEST(RealPlayClock, AWakeEndsTheSleepsWhoseCancelNowHolds) {
  PlayClock& clock = PlayClock::real();
  std::atomic<bool> stop{false};
  std::atomic<int64_t> cancelledSleptUs{-1}, cancelledEndUs{-1}, keptSleptUs{-1};
  std::thread cancelled([&] {
    PlayClock::Worker w = clock.enlist();
    const int64_t before = clock.nowUs();
    w.sleepFor(20s, [&] { return stop.load(); });
    cancelledEndUs = clock.nowUs();
    cancelledSleptUs = cancelledEndUs - before;
  });
  std::thread kept([&] {
    PlayClock::Worker w = clock.enlist();
    const int64_t before = clock.nowUs();
    w.sleepFor(300ms, [] { return false; });
    keptSleptUs = clock.nowUs() - before;
  });
  std::this_thread::sleep_for(50ms);
  const int64_t wokenAtUs = clock.nowUs();
  stop = true;
  clock.wakeSleepers();
  cancelled.join();
  kept.join();
  EXPECT_LT(cancelledSleptUs.load(), 10'000'000) << "the wake did not end the sleep";
  EXPECT_GE(cancelledEndUs.load(), wokenAtUs) << "the sleep ended before its cancel held";
  EXPECT_GE(keptSleptUs.load(), 300'000) << "a sleep whose cancel is false ended early";
}

// The decoder waiting for a free slot is woken by the display through its
// own waker: only its sleep ends, at once; another worker's goes on.
TEST(RealPlayClock, AWakerEndsItsWorkersSleepWhoseCancelNowHolds) {
  PlayClock& clock = PlayClock::real();
  std::atomic<bool> handed{false};
  std::atomic<int64_t> wokenSleptUs{-1}, keptSleptUs{-1};
  PlayClock::Worker woken = clock.enlist(), kept = clock.enlist();
  const PlayClock::Waker waker = woken.waker();
  std::thread wokenThread([&] {
    const int64_t before = clock.nowUs();
    woken.sleepFor(20s, [&] { return handed.load(); });
    wokenSleptUs = clock.nowUs() - before;
  });
  std::thread keptThread([&] {
    const int64_t before = clock.nowUs();
    kept.sleepFor(300ms, [&] { return false; });
    keptSleptUs = clock.nowUs() - before;
  });
  std::this_thread::sleep_for(50ms);
  handed = true;
  waker.wake();
  wokenThread.join();
  keptThread.join();
  EXPECT_LT(wokenSleptUs.load(), 10'000'000) << "the waker did not end the sleep";
  EXPECT_GE(keptSleptUs.load(), 300'000) << "another worker's sleep ended early";
}

}  // namespace
