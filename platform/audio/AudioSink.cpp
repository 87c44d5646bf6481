/*
 * Implements Interrupter as a flag under a mutex, with a condition variable that wakes every
 * waiter as soon as interrupt() sets it.
 */
#include "platform/audio/AudioSink.h"

namespace audio {

void Interrupter::interrupt() {
  std::lock_guard lock(mutex_);
  interrupted_ = true;
  cv_.notify_all();
}

void Interrupter::clear() {
  std::lock_guard lock(mutex_);
  interrupted_ = false;
}

bool Interrupter::interrupted() const {
  std::lock_guard lock(mutex_);
  return interrupted_;
}

bool Interrupter::waitUntil(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  // wait_until answers true when the flag was set, so it is negated.
  return !cv_.wait_until(lock, deadline, [&] { return interrupted_; });
}

}  // namespace audio
