#include "platform/base/RealPlayClock.h"

#include <thread>

#include "platform/base/Clock.h"

namespace base {

int64_t RealPlayClock::nowUs() const { return monotonicUs(); }

void RealPlayClock::sleepWorkerFor(uint64_t, std::chrono::microseconds span, const Cancel&) {
  std::this_thread::sleep_for(span);
}

void RealPlayClock::sleepWorkerUntil(uint64_t, int64_t wakeUs, const Cancel&) {
  const int64_t rest = wakeUs - monotonicUs();
  if (rest > 0) std::this_thread::sleep_for(std::chrono::microseconds(rest));
}

}  // namespace base
