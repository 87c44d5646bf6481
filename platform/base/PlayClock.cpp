/*
 * Worker is a handle holding a clock and the id that the clock's addWorker gave it. Its sleeps,
 * idleness and retirement forward to the clock's protected hooks, and a default or moved-from
 * handle forwards nothing. A thread-local pointer names the worker bound to each thread and is
 * cleared when that worker retires.
 */
#include "platform/base/PlayClock.h"

#include <utility>

#include "platform/base/RealPlayClock.h"

namespace base {
namespace {

thread_local const PlayClock::Worker* tThreadWorker = nullptr;

}  // namespace

PlayClock& PlayClock::real() {
  static RealPlayClock clock;
  return clock;
}

PlayClock::Worker::Worker(Worker&& other) noexcept
    : clock_(std::exchange(other.clock_, nullptr)), id_(std::exchange(other.id_, 0)) {}

PlayClock::Worker& PlayClock::Worker::operator=(Worker&& other) noexcept {
  if (this != &other) {
    // The target gives up its own registration before it takes over the other's.
    retire();
    clock_ = std::exchange(other.clock_, nullptr);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

int64_t PlayClock::Worker::heldUp(int64_t wakeUs) const {
  if (holdUp_.count() <= 0 || wakeUs < holdUpAtUs_) return wakeUs;
  // The exchange zeroes the hold-up, so only one sleep is delayed: a wake at 5000 with atUs 4000
  // and extra 300 becomes 5300, and later sleeps get nothing.
  return wakeUs + std::exchange(holdUp_, std::chrono::microseconds(0)).count();
}

void PlayClock::Worker::sleepFor(std::chrono::microseconds span, const Cancel& cancelled) const {
  if (clock_ == nullptr) return;
  if (holdUp_.count() > 0) {
    const int64_t now = clock_->nowUs();
    span = std::chrono::microseconds(heldUp(now + span.count()) - now);
  }
  clock_->sleepWorkerFor(id_, span, cancelled);
}

void PlayClock::Worker::sleepUntilUs(int64_t wakeUs, const Cancel& cancelled) const {
  if (clock_ != nullptr) clock_->sleepWorkerUntil(id_, heldUp(wakeUs), cancelled);
}

void PlayClock::Worker::setIdle(bool idle) const {
  if (clock_ != nullptr) clock_->setWorkerIdle(id_, idle);
}

void PlayClock::Waker::wake() const {
  if (clock_ != nullptr) clock_->wakeWorker(id_);
}

void PlayClock::Worker::bindThisThread() const { tThreadWorker = this; }

const PlayClock::Worker* PlayClock::Worker::ofThisThread() { return tThreadWorker; }

void PlayClock::Worker::retire() {
  if (tThreadWorker == this) tThreadWorker = nullptr;
  if (clock_ != nullptr) clock_->removeWorker(id_);
  clock_ = nullptr;
  id_ = 0;
}

}  // namespace base
