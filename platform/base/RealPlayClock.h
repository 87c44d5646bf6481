#pragma once

#include <atomic>

#include "platform/base/PlayClock.h"

namespace base {

// The system's monotonic clock and its sleeps: what the program plays by.
// A sleep that can be cancelled waits on a condition its worker shares
// with few others (by its number), which the worker's Waker signals and
// wakeSleepers() signals with all the others; every thread may use it.
class RealPlayClock : public PlayClock {
 public:
  int64_t nowUs() const override;
  void wakeSleepers() override;

 protected:
  void wakeWorker(uint64_t id) override;
  uint64_t addWorker() override;
  void sleepWorkerFor(uint64_t id, std::chrono::microseconds span, const Cancel& cancelled) override;
  void sleepWorkerUntil(uint64_t id, int64_t wakeUs, const Cancel& cancelled) override;

 private:
  std::atomic<uint64_t> nextId_{1};
};

}  // namespace base
