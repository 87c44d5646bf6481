#pragma once

#include <chrono>
#include <functional>

#include "platform/base/RunLoop.h"
#include "platform/base/VirtualPlayClock.h"

namespace testsupport {

// Drives a virtual play clock from the test's main thread: moves it on in
// small steps, turning the main loop while the workers settle (they may
// wait for the main thread), and looks at the test's condition after each
// step. Every wait is bounded; a settle that times out fails the test.
class PlayClockDriver {
 public:
  PlayClockDriver(base::VirtualPlayClock& clock, base::RunLoop& loop) : clock_(clock), loop_(loop) {}

  // Moves the clock on by `span`; false when the workers did not settle.
  bool advanceFor(std::chrono::microseconds span);
  // Moves the clock on until `done` holds, for at most `limit` of the
  // clock's time; answers whether it held.
  bool advanceUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);

 private:
  base::VirtualPlayClock& clock_;
  base::RunLoop& loop_;
};

}  // namespace testsupport
