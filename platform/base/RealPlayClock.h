#pragma once

#include "platform/base/PlayClock.h"

namespace base {

// The system's monotonic clock and plain sleeps: what the program plays by.
// Keeps no state; every thread may use it.
class RealPlayClock : public PlayClock {
 public:
  int64_t nowUs() const override;

 protected:
  void sleepWorkerFor(uint64_t id, std::chrono::microseconds span, const Cancel& cancelled) override;
  void sleepWorkerUntil(uint64_t id, int64_t wakeUs, const Cancel& cancelled) override;
};

}  // namespace base
