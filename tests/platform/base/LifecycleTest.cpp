/*
 * Checks that Lifecycle runs its termination handlers once and stops the RunLoop, and that
 * SignalWatcher turns a signal into a call on the loop.
 */
#include "platform/base/Lifecycle.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include "platform/base/RunLoop.h"
#include "platform/base/SignalWatcher.h"

using namespace std::chrono_literals;

// The second terminate(9) changes nothing: the handlers have already run, in the order registered,
// and the exit code stays 3.
TEST(Lifecycle, TerminateRunsHandlersOnceInOrderThenStopsTheLoop) {
  base::RunLoop loop;
  base::Lifecycle lifecycle(loop);
  std::vector<int> order;
  lifecycle.onWillTerminate([&] { order.push_back(1); });
  lifecycle.onWillTerminate([&] { order.push_back(2); });
  lifecycle.terminate(3);
  lifecycle.terminate(9);
  loop.run();  // returns only because termination stopped it
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_EQ(lifecycle.exitCode(), 3);
  EXPECT_TRUE(lifecycle.isTerminating());
}

TEST(SignalWatcher, DeliversASignalToTheLoop) {
  base::RunLoop loop;
  int received = 0;
  base::SignalWatcher watcher(loop, {SIGUSR1}, [&](int signo) { received = signo; });
  ASSERT_TRUE(watcher.ok());
  pthread_kill(pthread_self(), SIGUSR1);  // blocked here, so it waits in the signalfd
  EXPECT_TRUE(loop.runOnce(1s));
  EXPECT_EQ(received, SIGUSR1);
}
