/*
 * Tests RunLoop two ways: a MainLoop fixture with a virtual clock registered as the main loop,
 * where advance() moves time so timers fire at exact instants, and real loops running on
 * wall-clock time with threads, pipes and timeouts. The virtual tests cover timer deadlines,
 * repetition, ordering and invalidation, and performOnMainThread inline, queued, blocking and
 * after shutdown. The real tests cover runOnce returning after work or a timeout, reentrant
 * runOnce, file-descriptor watches, stop() from another thread, and runUntil re-checking a
 * condition up to its limit.
 */
#include "platform/base/RunLoop.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "tests/support/Deadline.h"

using namespace std::chrono_literals;
using base::RunLoop;
using Ms = std::chrono::milliseconds;

namespace {

// Truncates to whole milliseconds so timestamps compare as plain integers.
long long ms(RunLoop::Duration d) { return std::chrono::duration_cast<Ms>(d).count(); }

struct MainLoop : ::testing::Test {
  // Built anew for each test, so clock time and queued work start empty every time.
  RunLoop loop{RunLoop::ClockKind::Virtual};
  void SetUp() override { loop.makeMain(); }
};

}  // namespace

TEST_F(MainLoop, OneShotTimerFiresExactlyWhenDueAndThenIsInvalid) {
  int fired = 0;
  auto timer = loop.scheduleTimer(500ms, false, [&](base::Timer&) { ++fired; });
  // 499ms leaves the 500ms timer one millisecond short; the next 1ms reaches its deadline exactly.
  loop.advance(499ms);
  EXPECT_EQ(fired, 0);
  EXPECT_TRUE(timer->isValid());
  loop.advance(1ms);
  EXPECT_EQ(fired, 1);
  EXPECT_FALSE(timer->isValid());
  loop.advance(10s);
  EXPECT_EQ(fired, 1);
}

TEST_F(MainLoop, RepeatingTimerFiresAtEachIntervalUntilItInvalidatesItself) {
  std::vector<long long> times;
  // With a 300ms interval, advancing 1000ms fires at 300, 600 and 900; the fourth call, at 1200,
  // invalidates the timer, so the next 5s add only that one entry.
  loop.scheduleTimer(300ms, true, [&](base::Timer& t) {
    times.push_back(ms(loop.now()));
    if (times.size() == 4) t.invalidate();
  });
  loop.advance(1000ms);
  EXPECT_EQ(times, (std::vector<long long>{300, 600, 900}));
  loop.advance(5s);
  EXPECT_EQ(times, (std::vector<long long>{300, 600, 900, 1200}));
  // advance moves the clock the whole way even with nothing left to fire: 1000 + 5000 = 6000.
  EXPECT_EQ(ms(loop.now()), 6000);
}

TEST_F(MainLoop, TimersFireInDeadlineOrderIncludingOnesScheduledByACallback) {
  std::vector<std::string> order;
  loop.scheduleTimer(300ms, false, [&](base::Timer&) { order.push_back("b@" + std::to_string(ms(loop.now()))); });
  loop.scheduleTimer(100ms, false, [&](base::Timer&) {
    order.push_back("a@" + std::to_string(ms(loop.now())));
    // Queued at 100 + 50 = 150, before b's 300, so it runs within the same advance call and ahead
    // of b.
    loop.dispatchAfter(50ms, [&] { order.push_back("c@" + std::to_string(ms(loop.now()))); });
  });
  loop.advance(1s);
  EXPECT_EQ(order, (std::vector<std::string>{"a@100", "c@150", "b@300"}));
}

TEST_F(MainLoop, InvalidateFromAnotherThreadStopsTheTimerAndReleasesItsCaptures) {
  auto owned = std::make_shared<int>(7);
  std::weak_ptr<int> watch = owned;
  int fired = 0;
  // The timer holds the only remaining reference to owned, captured by value, once the reset below
  // runs.
  auto timer = loop.scheduleTimer(100ms, true, [&fired, owned](base::Timer&) { ++fired; });
  owned.reset();
  std::thread([&] { timer->invalidate(); }).join();
  // Invalidation releases the callback right away on the calling thread, before the loop runs
  // again.
  EXPECT_TRUE(watch.expired());
  loop.advance(1s);
  EXPECT_EQ(fired, 0);
}

TEST_F(MainLoop, PerformOnMainThreadRunsInlineOnlyWhenWaiting) {
  std::vector<int> order;
  // Waiting on the main thread runs the task inline, before performOnMainThread returns.
  EXPECT_TRUE(RunLoop::performOnMainThread([&] { order.push_back(1); }, true));
  EXPECT_EQ(order, std::vector<int>{1});
  EXPECT_TRUE(RunLoop::performOnMainThread([&] { order.push_back(2); }, false));
  order.push_back(3);
  // Without waiting, the task is queued; runPending runs it and reports one task, after the 3
  // pushed in between.
  EXPECT_EQ(loop.runPending(), 1u);
  EXPECT_EQ(order, (std::vector<int>{1, 3, 2}));
}

TEST_F(MainLoop, PerformOnMainThreadFromAWorkerWaitsForTheMainLoop) {
  std::atomic<bool> returned{false};
  std::thread::id ranOn;
  std::thread worker([&] {
    EXPECT_FALSE(RunLoop::isMainThread());
    EXPECT_TRUE(RunLoop::performOnMainThread([&] { ranOn = std::this_thread::get_id(); }, true));
    returned = true;
  });
  // 20ms gives the worker time to queue its task; it must still be blocked then.
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(returned.load()) << "the worker must block until the main loop runs its task";
  EXPECT_TRUE(loop.runUntil([&] { return returned.load(); }, 30s));
  if (!returned) loop.shutdown();  // releases the worker so the join ends
  worker.join();
  // The task ran on this test thread, the one that made the loop main.
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST_F(MainLoop, ShutdownReleasesWaitingWorkersWithoutRunningTheirTasks) {
  std::atomic<bool> ran{false};
  std::atomic<int> falseAnswers{0};
  std::thread worker([&] {
    if (!RunLoop::performOnMainThread([&] { ran = true; }, true)) ++falseAnswers;
  });
  // Waits until the worker's task is queued, so shutdown is known to find a blocked waiter.
  EXPECT_TRUE(testsupport::Deadline(30s).waitFor([&] { return loop.pendingTaskCount() > 0; }));
  loop.shutdown();
  worker.join();
  // The waiter is released with false and its task is discarded.
  EXPECT_EQ(falseAnswers, 1);
  EXPECT_FALSE(RunLoop::performOnMainThread([&] { ran = true; }, false)) << "nothing is queued after shutdown";
  EXPECT_EQ(loop.runPending(), 0u);
  EXPECT_FALSE(ran);
}

TEST(RunLoopWithoutMain, PerformOnMainThreadRunsInline) {
  // No loop is registered as main here, so there is no queue to post to.
  ASSERT_EQ(RunLoop::main(), nullptr);
  bool ran = false;
  EXPECT_TRUE(RunLoop::performOnMainThread([&] { ran = true; }, false));
  EXPECT_TRUE(ran);
}

TEST(RealRunLoop, RunOnceReturnsAfterATimerFires) {
  RunLoop loop;
  bool fired = false;
  // Read the clock first: the timer counts from its own scheduling, which a
  // loaded machine may delay past a later reading.
  auto before = loop.now();
  loop.scheduleTimer(20ms, false, [&](base::Timer&) { fired = true; });
  // With no limit, runOnce blocks until the 20ms timer has fired.
  EXPECT_TRUE(loop.runOnce());
  EXPECT_TRUE(fired);
  EXPECT_GE(loop.now() - before, 20ms);
  // After the one-shot timer, the loop has nothing to do and the 10ms limit ends the wait.
  EXPECT_FALSE(loop.runOnce(10ms)) << "nothing left to do: times out";
}

TEST(RealRunLoop, RunOnceIsReentrantFromInsideATask) {
  RunLoop loop;
  std::vector<std::string> order;
  loop.post([&] {
    order.push_back("outer-start");
    loop.post([&] { order.push_back("inner"); });
    // The nested runOnce runs "inner" before the outer task continues, giving the order checked
    // below.
    EXPECT_TRUE(loop.runOnce(1s));
    order.push_back("outer-end");
  });
  EXPECT_TRUE(loop.runOnce(1s));
  EXPECT_EQ(order, (std::vector<std::string>{"outer-start", "inner", "outer-end"}));
}

TEST(RealRunLoop, FdWatcherSeesDataUntilCancelled) {
  RunLoop loop;
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  std::string received;
  // The callback reads whatever is available, at most 16 bytes per wake.
  base::FdWatch watch = loop.watchFd(p[0], base::kFdReadable, [&](unsigned events) {
    EXPECT_TRUE(events & base::kFdReadable);
    char buf[16];
    ssize_t n = read(p[0], buf, sizeof buf);
    if (n > 0) received.append(buf, size_t(n));
  });
  ASSERT_EQ(write(p[1], "abc", 3), 3);
  EXPECT_TRUE(loop.runOnce(1s));
  EXPECT_EQ(received, "abc");
  watch.cancel();
  ASSERT_EQ(write(p[1], "d", 1), 1);
  // The "d" stays unread in the pipe; with the watch cancelled, the loop finds no work and times
  // out.
  EXPECT_FALSE(loop.runOnce(20ms));
  EXPECT_EQ(received, "abc");
  close(p[0]);
  close(p[1]);
}

TEST(RealRunLoop, StopFromAnotherThreadEndsRun) {
  RunLoop loop;
  std::atomic<int> ticks{0};
  // A 1ms repeating timer makes ticks rise once run() is underway, which the stopper waits for.
  loop.scheduleTimer(1ms, true, [&](base::Timer&) { ++ticks; });
  // Ends the run should the stop from the other thread be lost.
  bool guardFired = false;
  loop.scheduleTimer(30s, false, [&](base::Timer&) {
    guardFired = true;
    loop.stop();
  });
  std::thread stopper([&] {
    // Stopping only after a tick ensures run() has started before stop() is called.
    testsupport::Deadline(30s).waitFor([&] { return ticks > 0; });
    loop.stop();
  });
  loop.run();
  stopper.join();
  EXPECT_FALSE(guardFired);
  EXPECT_GT(ticks, 0);
}

TEST(RealRunLoop, RunUntilWatchesStateOtherThreadsChangeAndGivesUpAtItsLimit) {
  RunLoop loop;
  std::atomic<bool> flag{false};
  std::thread setter([&] {
    std::this_thread::sleep_for(20ms);
    // With no task posted, only runUntil's own periodic re-check can see the flag change.
    flag = true;  // no task is posted: only the periodic re-check sees it
  });
  EXPECT_TRUE(loop.runUntil([&] { return flag.load(); }, 2s));
  setter.join();
  const auto before = loop.now();
  // A condition that never holds returns false once the 30ms limit is reached.
  EXPECT_FALSE(loop.runUntil([] { return false; }, 30ms));
  EXPECT_GE(loop.now() - before, 30ms);
  int fired = 0;
  loop.dispatchAfter(5ms, [&] { ++fired; });
  // runFor runs for the whole 20ms, long enough for the 5ms dispatch to run once.
  loop.runFor(20ms);
  EXPECT_EQ(fired, 1);
}
