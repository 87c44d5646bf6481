#include "platform/base/RealPlayClock.h"

#include <array>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/base/Clock.h"

namespace base {
namespace {

// The sleepers' conditions. Each guards nothing but its wait: what
// `cancelled` reads is the callers' own (atomics), changed before a wake
// takes the mutex. A worker waits on the one of its number, so a wake
// meant for one worker reaches few others (who look at their cancel and
// sleep on), not every worker of every play.
struct Sleepers {
  std::mutex mutex;
  std::condition_variable woken;
};
constexpr size_t kSleeperSets = 64;
std::array<Sleepers, kSleeperSets> gSleepers;

Sleepers& sleepersOf(uint64_t id) { return gSleepers[id % kSleeperSets]; }

void wake(Sleepers& sleepers) {
  { std::lock_guard lock(sleepers.mutex); }
  sleepers.woken.notify_all();
}

}  // namespace

int64_t RealPlayClock::nowUs() const { return monotonicUs(); }

uint64_t RealPlayClock::addWorker() { return nextId_.fetch_add(1); }

void RealPlayClock::sleepWorkerFor(uint64_t id, std::chrono::microseconds span, const Cancel& cancelled) {
  if (!cancelled) {
    std::this_thread::sleep_for(span);
    return;
  }
  Sleepers& sleepers = sleepersOf(id);
  std::unique_lock lock(sleepers.mutex);
  sleepers.woken.wait_for(lock, span, cancelled);
}

void RealPlayClock::sleepWorkerUntil(uint64_t id, int64_t wakeUs, const Cancel& cancelled) {
  const int64_t rest = wakeUs - monotonicUs();
  if (rest > 0) sleepWorkerFor(id, std::chrono::microseconds(rest), cancelled);
}

void RealPlayClock::wakeWorker(uint64_t id) { wake(sleepersOf(id)); }

void RealPlayClock::wakeSleepers() {
  for (Sleepers& sleepers : gSleepers) wake(sleepers);
}

}  // namespace base
