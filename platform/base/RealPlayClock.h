#pragma once

#include "platform/base/PlayClock.h"

namespace base {

// The system's monotonic clock and its sleeps: what the program plays by.
// Sleeps that can be cancelled wait on one condition for the whole
// process, which wakeSleepers() signals; every thread may use it.
class RealPlayClock : public PlayClock {
 public:
  int64_t nowUs() const override;
  void wakeSleepers() override;

 protected:
  void sleepWorkerFor(uint64_t id, std::chrono::microseconds span, const Cancel& cancelled) override;
  void sleepWorkerUntil(uint64_t id, int64_t wakeUs, const Cancel& cancelled) override;
};

}  // namespace base
