/*
 * Both clocks read CLOCK_MONOTONIC; nanoseconds truncate to microseconds, and milliseconds divide
 * that result.
 */
#include "platform/base/Clock.h"

#include <time.h>

namespace base {

int64_t monotonicUs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1000;
}

int64_t monotonicMs() { return monotonicUs() / 1000; }

}  // namespace base
