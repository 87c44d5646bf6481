#include "platform/base/VirtualPlayClock.h"

#include <pthread.h>

#include <algorithm>

namespace base {
namespace {

using Steady = std::chrono::steady_clock;

// How often a sleeping worker checks its cancel condition (a stop sets a
// flag; it does not notify this clock), and how often the driver looks
// again at its run loop while waiting for the workers.
constexpr auto kCancelPoll = std::chrono::milliseconds(2);
constexpr auto kDriverPoll = std::chrono::microseconds(200);

}  // namespace

VirtualPlayClock::VirtualPlayClock(std::chrono::milliseconds realLimit) : realLimit_(realLimit) {}

int64_t VirtualPlayClock::nowUs() const {
  std::lock_guard lock(mutex_);
  return nowUs_;
}

uint64_t VirtualPlayClock::addWorker() {
  std::lock_guard lock(mutex_);
  const uint64_t id = nextId_++;
  parts_[id] = Part{};
  return id;
}

void VirtualPlayClock::removeWorker(uint64_t id) {
  std::lock_guard lock(mutex_);
  parts_.erase(id);
  changed_.notify_all();
}

void VirtualPlayClock::setWorkerIdle(uint64_t id, bool idle) {
  std::lock_guard lock(mutex_);
  const auto it = parts_.find(id);
  if (it == parts_.end()) return;
  it->second.idle = idle;
  changed_.notify_all();
}

void VirtualPlayClock::recheck(Part& part) {
  if (part.wakeUs < 0 || !part.cancellable) return;
  part.recheck = true;
  changed_.notify_all();
}

void VirtualPlayClock::wakeWorker(uint64_t id) {
  std::lock_guard lock(mutex_);
  const auto it = parts_.find(id);
  if (it != parts_.end()) recheck(it->second);
}

void VirtualPlayClock::wakeSleepers() {
  std::lock_guard lock(mutex_);
  for (auto& [id, part] : parts_) recheck(part);
}

void VirtualPlayClock::sleepWorkerFor(uint64_t id, std::chrono::microseconds span, const Cancel& cancelled) {
  sleepWorkerUntil(id, nowUs() + span.count(), cancelled);
}

void VirtualPlayClock::sleepWorkerUntil(uint64_t id, int64_t wakeUs, const Cancel& cancelled) {
  std::unique_lock lock(mutex_);
  const auto it = parts_.find(id);
  if (it == parts_.end() || wakeUs <= nowUs_) return;
  Part& part = it->second;  // map nodes stay put while others come and go
  part.wakeUs = wakeUs;
  part.cancellable = static_cast<bool>(cancelled);
  char name[16] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  ++sleepsByThread_[name];
  changed_.notify_all();
  const auto giveUp = Steady::now() + realLimit_;
  while (nowUs_ < wakeUs) {
    if (cancelled && cancelled()) break;
    if (part.recheck) {
      part.recheck = false;
      changed_.notify_all();  // asleep again: the driver may move on
    }
    if (Steady::now() >= giveUp) {
      ++stalls_;
      break;
    }
    if (cancelled) {
      changed_.wait_for(lock, kCancelPoll);
    } else {
      changed_.wait_until(lock, giveUp);
    }
  }
  part.wakeUs = -1;
  part.recheck = false;
}

bool VirtualPlayClock::quiet() const {
  return std::all_of(parts_.begin(), parts_.end(), [&](const auto& entry) {
    const Part& part = entry.second;
    return part.idle || (part.wakeUs > nowUs_ && !part.recheck);
  });
}

bool VirtualPlayClock::settle(const Pump& pump, std::chrono::milliseconds limit) {
  const auto giveUp = Steady::now() + limit;
  for (;;) {
    if (pump) pump();
    std::unique_lock lock(mutex_);
    if (quiet()) return true;
    if (Steady::now() >= giveUp) return false;
    changed_.wait_for(lock, kDriverPoll);
  }
}

bool VirtualPlayClock::advance(std::chrono::microseconds by, const Pump& pump, std::chrono::milliseconds limit) {
  const int64_t target = nowUs() + by.count();
  for (;;) {
    if (!settle(pump, limit)) return false;
    std::lock_guard lock(mutex_);
    if (nowUs_ >= target) return true;
    int64_t next = target;
    for (const auto& [id, part] : parts_)
      if (part.wakeUs > nowUs_) next = std::min(next, part.wakeUs);
    nowUs_ = next;
    changed_.notify_all();
  }
}

int VirtualPlayClock::stalls() const {
  std::lock_guard lock(mutex_);
  return stalls_;
}

int VirtualPlayClock::sleepsOf(const std::string& threadName) const {
  std::lock_guard lock(mutex_);
  const auto it = sleepsByThread_.find(threadName);
  return it == sleepsByThread_.end() ? 0 : it->second;
}

size_t VirtualPlayClock::workers() const {
  std::lock_guard lock(mutex_);
  return parts_.size();
}

}  // namespace base
