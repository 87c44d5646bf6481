#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "platform/base/PlayClock.h"

namespace base {

// A play clock for tests: time stands still until the driver (the test's
// main thread) advances it. The driver moves it from one worker's wake-up
// to the next, and before each move waits until every enlisted worker is
// asleep on the clock (or idle): so each worker sees every time it asked to
// wake at, after all the others have done what was due before it, however
// slowly the machine runs them.
//
// Every wait is bounded in real time: a worker's sleep ends on its cancel
// check (a stop) or after `realLimit` (counted in stalls()), and the
// driver's wait for the workers answers false after its limit, so a fault
// fails a test instead of hanging it.
//
// All members are thread-safe. Workers sleep through their Worker; only the
// driver calls advance() and settle().
class VirtualPlayClock : public PlayClock {
 public:
  using Pump = std::function<void()>;

  explicit VirtualPlayClock(std::chrono::milliseconds realLimit = std::chrono::seconds(30));

  int64_t nowUs() const override;
  // A sleep that may now be cancelled is looked at again before the clock
  // moves: the driver waits for its worker to check its cancel.
  void wakeSleepers() override;

  // Waits until every worker sleeps (or is idle), calling `pump` meanwhile
  // (the driver's run loop: workers may wait for the main thread); false
  // when that takes longer than `limit` of real time.
  bool settle(const Pump& pump, std::chrono::milliseconds limit);
  // Moves time on by `by`, through every wake-up on the way, settling
  // before each step and at the end; false when a settle timed out.
  bool advance(std::chrono::microseconds by, const Pump& pump, std::chrono::milliseconds limit);

  // Sleeps that ended on the real-time limit instead of their wake-up.
  int stalls() const;
  // Workers enlisted and not yet retired.
  size_t workers() const;
  // Sleeps that waited (their wake-up was still to come), by the name of
  // the thread that slept (see pthread_setname_np): how often a worker
  // woke.
  int sleepsOf(const std::string& threadName) const;

 protected:
  uint64_t addWorker() override;
  void removeWorker(uint64_t id) override;
  void setWorkerIdle(uint64_t id, bool idle) override;
  void wakeWorker(uint64_t id) override;
  void sleepWorkerFor(uint64_t id, std::chrono::microseconds span, const Cancel& cancelled) override;
  void sleepWorkerUntil(uint64_t id, int64_t wakeUs, const Cancel& cancelled) override;

 private:
  struct Part {
    int64_t wakeUs = -1;  // asleep until then; -1 awake
    bool idle = false;
    bool cancellable = false;  // the sleep has a cancel
    bool recheck = false;      // woken: awake until it has looked at its cancel
  };
  // Under mutex_: marks the part's sleep to look at its cancel again.
  void recheck(Part& part);
  // Under mutex_: no worker is awake with work to do.
  bool quiet() const;

  const std::chrono::milliseconds realLimit_;
  mutable std::mutex mutex_;  // guards everything below
  std::condition_variable changed_;
  int64_t nowUs_ = 0;
  uint64_t nextId_ = 1;
  std::map<uint64_t, Part> parts_;
  int stalls_ = 0;
  std::map<std::string, int> sleepsByThread_;
};

}  // namespace base
