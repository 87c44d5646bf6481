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
    retire();
    clock_ = std::exchange(other.clock_, nullptr);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

void PlayClock::Worker::sleepFor(std::chrono::microseconds span, const Cancel& cancelled) const {
  if (clock_ != nullptr) clock_->sleepWorkerFor(id_, span, cancelled);
}

void PlayClock::Worker::sleepUntilUs(int64_t wakeUs, const Cancel& cancelled) const {
  if (clock_ != nullptr) clock_->sleepWorkerUntil(id_, wakeUs, cancelled);
}

void PlayClock::Worker::setIdle(bool idle) const {
  if (clock_ != nullptr) clock_->setWorkerIdle(id_, idle);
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
