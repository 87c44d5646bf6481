#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace testsupport {

// A limit on a test's wait for another thread, where no run loop turns
// (a loop's runUntil does the same for it). The limit only keeps a broken
// test from hanging: make it generous, many times what a slow machine under
// a sanitizer needs, and let the assertions after the wait judge the result.
class Deadline {
 public:
  using Clock = std::chrono::steady_clock;

  explicit Deadline(Clock::duration limit) : end_(Clock::now() + limit) {}

  bool passed() const { return Clock::now() >= end_; }

  // Polls `done` until it holds or the deadline passes; answers whether it held.
  bool waitFor(const std::function<bool()>& done) const {
    while (!done()) {
      if (passed()) return done();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

 private:
  Clock::time_point end_;
};

}  // namespace testsupport
