#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>

namespace base {

class RunLoop;

// A one-shot or repeating timer on a run loop. The loop keeps it alive while
// it is valid; invalidate() stops it (from any thread) and drops the callback
// so nothing it captured stays alive.
class Timer {
 public:
  using Duration = std::chrono::microseconds;
  using Callback = std::function<void(Timer&)>;

  Timer(Duration interval, bool repeats, Callback callback, Duration fireTime);
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  void invalidate();
  bool isValid() const { return valid_.load(std::memory_order_acquire); }
  bool repeats() const { return repeats_; }
  Duration interval() const { return interval_; }
  // When the timer fires next, on its loop's clock.
  Duration fireTime() const;

 private:
  friend class RunLoop;
  // Runs the callback once; answers false when the timer was invalid.
  bool fire();
  void setFireTime(Duration t);

  const Duration interval_;
  const bool repeats_;
  // Cleared once, under mutex_, by invalidate() from any thread; read
  // without the lock by isValid().
  std::atomic<bool> valid_{true};
  // mutex_ guards callback_ and fireTime_: the run loop's thread fires and
  // reschedules, any thread may invalidate.
  mutable std::mutex mutex_;
  Callback callback_;
  Duration fireTime_;
};

}  // namespace base
