#include "platform/base/Timer.h"

namespace base {

Timer::Timer(Duration interval, bool repeats, Callback callback, Duration fireTime)
    : interval_(interval), repeats_(repeats), callback_(std::move(callback)), fireTime_(fireTime) {}

void Timer::invalidate() {
  Callback dropped;
  {
    std::lock_guard lock(mutex_);
    valid_.store(false, std::memory_order_release);
    dropped.swap(callback_);
  }
  // `dropped` is destroyed here, outside the lock: its captures may own
  // objects whose destructors touch this timer.
}

Timer::Duration Timer::fireTime() const {
  std::lock_guard lock(mutex_);
  return fireTime_;
}

void Timer::setFireTime(Duration t) {
  std::lock_guard lock(mutex_);
  fireTime_ = t;
}

bool Timer::fire() {
  Callback callback;
  {
    std::lock_guard lock(mutex_);
    if (!isValid() || !callback_) return false;
    // A copy, so the callback may invalidate its own timer while running.
    callback = callback_;
  }
  if (!repeats_) invalidate();
  callback(*this);
  return true;
}

}  // namespace base
