#include "platform/base/RealPlayClock.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/base/Clock.h"

namespace base {
namespace {

// Guards nothing but the sleepers' wait: what `cancelled` reads is the
// callers' own (atomics), changed before wakeSleepers() takes the mutex.
std::mutex gSleepMutex;
std::condition_variable gSleepers;

}  // namespace

int64_t RealPlayClock::nowUs() const { return monotonicUs(); }

void RealPlayClock::sleepWorkerFor(uint64_t, std::chrono::microseconds span, const Cancel& cancelled) {
  if (!cancelled) {
    std::this_thread::sleep_for(span);
    return;
  }
  std::unique_lock lock(gSleepMutex);
  gSleepers.wait_for(lock, span, cancelled);
}

void RealPlayClock::sleepWorkerUntil(uint64_t id, int64_t wakeUs, const Cancel& cancelled) {
  const int64_t rest = wakeUs - monotonicUs();
  if (rest > 0) sleepWorkerFor(id, std::chrono::microseconds(rest), cancelled);
}

void RealPlayClock::wakeSleepers() {
  { std::lock_guard lock(gSleepMutex); }
  gSleepers.notify_all();
}

}  // namespace base
