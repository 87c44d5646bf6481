#pragma once

#include <poll.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/base/FdWatch.h"
#include "platform/base/LoopSignal.h"
#include "platform/base/Timer.h"

namespace base {

// An event loop for one thread: posted tasks, timers and file-descriptor
// watchers. One loop is the main loop; the program's screens, servers and
// timers all run on it.
//
// A loop on the virtual clock never moves time by itself: advance() moves it
// and fires exactly the timers that fall due, at their own times, so tests
// of timing are deterministic. Tasks and descriptors still work as usual.
class RunLoop {
 public:
  using Duration = std::chrono::microseconds;
  enum class ClockKind { Real, Virtual };

  explicit RunLoop(ClockKind clock = ClockKind::Real);
  ~RunLoop();
  RunLoop(const RunLoop&) = delete;
  RunLoop& operator=(const RunLoop&) = delete;

  // The main loop and its thread. makeMain() binds this loop to the calling
  // thread; the loop stops being main when destroyed.
  static RunLoop* main();
  void makeMain();
  static bool isMainThread();
  // A number that changes each time the main loop changes.
  static uint64_t mainGeneration();

  // Runs `fn` on the main loop. With `waitUntilDone` on the main thread it runs
  // inline; from another thread the caller blocks until it has run. Answers
  // false when it could not run: the main loop was shut down first. Without
  // a main loop `fn` runs inline on the caller.
  static bool performOnMainThread(std::function<void()> fn, bool waitUntilDone);

  // Thread-safe.
  void post(std::function<void()> fn);
  std::shared_ptr<Timer> scheduleTimer(Duration interval, bool repeats, Timer::Callback callback);
  void dispatchAfter(Duration delay, std::function<void()> fn);

  // Loop thread only.
  FdWatch watchFd(int fd, unsigned events, std::function<void(unsigned revents)> callback);

  // Handles whatever is ready; waits up to `timeout` (for ever when nullopt)
  // when nothing is. Answers true once a task, timer or watcher ran. May be
  // called from inside a task (a nested loop).
  bool runOnce(std::optional<Duration> timeout = std::nullopt);
  // Handles what is ready now without waiting; answers how many things ran.
  size_t runPending();
  // Turns the loop until `done` holds, for at most `limit` of real time;
  // answers whether it held. `done` is checked at least every 10 ms, so it
  // may watch state other threads change.
  bool runUntil(const std::function<bool()>& done, Duration limit);
  // Turns the loop for `span` of real time.
  void runFor(Duration span);
  // Runs until stop().
  void run();
  // Makes run() return after the current item; thread-safe.
  void stop();
  // Stops for good: pending and later waiting performOnMainThread callers are
  // released without their task running (nothing can deadlock on a loop that
  // will never turn again).
  void shutdown();

  // Tasks posted and not yet run.
  size_t pendingTaskCount() const;

  Duration now() const;
  bool isVirtual() const { return clock_ == ClockKind::Virtual; }
  // Virtual clock only: moves time forward by `by`, firing due timers in order.
  void advance(Duration by);

 private:
  struct Task;
  friend class LoopSignal;

  size_t runTasks();
  // Runs the signals raised so far, each once.
  size_t runSignals();
  size_t fireDueTimers();
  size_t pollOnce(int timeoutMs);
  std::optional<Duration> nextTimerTime();
  static void fireTimer(const std::shared_ptr<Timer>& timer, Duration due, Duration now, bool catchUp);
  void wake();

  const ClockKind clock_;
  const int64_t startUs_;
  int wakeFd_ = -1;
  std::thread::id thread_;
  // The loop thread's poll lists, kept between polls (see pollOnce).
  bool polling_ = false;
  std::vector<std::shared_ptr<FdWatch::Entry>> pollWatched_;
  std::vector<pollfd> pollFds_;
  std::shared_ptr<LoopSignal::Hub> signalHub_ = std::make_shared<LoopSignal::Hub>();
  // The outermost runSignals()'s list, kept so that it allocates nothing.
  bool signalling_ = false;
  std::vector<std::shared_ptr<LoopSignal::State>> firing_;

  mutable std::mutex mutex_;  // guards everything below
  std::deque<std::shared_ptr<Task>> tasks_;
  std::vector<std::shared_ptr<Timer>> timers_;
  std::vector<std::shared_ptr<FdWatch::Entry>> watchers_;
  Duration virtualNow_{0};
  bool stopRequested_ = false;
  bool shutDown_ = false;
};

}  // namespace base
