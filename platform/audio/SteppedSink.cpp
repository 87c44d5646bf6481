#include "platform/audio/SteppedSink.h"

#include <algorithm>

namespace audio {

SteppedSink::SteppedSink(base::RunLoop& loop, base::RunLoop::Duration step) : loop_(loop), step_(step) {}

SteppedSink::~SteppedSink() {
  if (timer_) timer_->invalidate();
}

bool SteppedSink::open(const StreamFormat& format) {
  if (!format.valid()) return false;
  format_ = format;
  timer_ = loop_.scheduleTimer(step_, true, [this](base::Timer&) { tick(); });
  return true;
}

void SteppedSink::tick() {
  std::lock_guard lock(mutex_);
  if (paused_) return;
  ++ticks_;
  // From the tick count, so rounding to whole frames never drifts.
  const uint64_t frames = ticks_ * uint64_t(step_.count()) * uint64_t(format_.sampleRate) / 1'000'000;
  const uint64_t total = frames * uint64_t(format_.bytesPerFrame());
  if (!idle_) credit_ += total - granted_;
  granted_ = total;
  changed_.notify_all();
}

size_t SteppedSink::play(const uint8_t*, size_t size, Interrupter& interrupter) {
  std::unique_lock lock(mutex_);
  idle_ = false;
  size_t done = 0;
  while (done < size) {
    if (credit_ == 0) {
      if (interrupter.interrupted()) break;
      // The interrupter has its own lock; poll it briefly rather than nest them.
      changed_.wait_for(lock, std::chrono::milliseconds(1));
      continue;
    }
    const uint64_t take = std::min<uint64_t>(credit_, size - done);
    credit_ -= take;
    played_ += take;
    done += size_t(take);
    changed_.notify_all();
  }
  return done;
}

void SteppedSink::idle() {
  std::lock_guard lock(mutex_);
  idle_ = true;
  credit_ = 0;
  changed_.notify_all();
}

void SteppedSink::pause() {
  std::lock_guard lock(mutex_);
  paused_ = true;
  changed_.notify_all();
}

void SteppedSink::resume() {
  std::lock_guard lock(mutex_);
  paused_ = false;
  // The queue is about to play; until its thread says it is starved, time
  // granted from now on is for it.
  idle_ = false;
}

bool SteppedSink::settle(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return credit_ == 0 || idle_ || paused_; });
}

uint64_t SteppedSink::bytesPlayed() const {
  std::lock_guard lock(mutex_);
  return played_;
}

}  // namespace audio
