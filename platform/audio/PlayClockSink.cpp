/*
 * Implements the virtual-clock sink. Each hand-over is recorded in a DeviceRun under mutex_, then
 * the queue's thread sleeps as a clock worker until only the lead is left to hear. The clock
 * therefore decides how fast sound is used up. The worker is marked idle whenever the queue stops
 * handing over, so the clock can advance without waiting on it.
 */
#include "platform/audio/PlayClockSink.h"

#include <algorithm>

#include "platform/audio/NullSink.h"

namespace audio {

bool PlayClockSink::open(const StreamFormat& format) {
  if (!format.valid()) return false;
  {
    std::lock_guard lock(mutex_);
    run_.reset(format, slackUs_);
  }
  bytesPerSecond_ = uint64_t(format.bytesPerSecond());
  worker_ = clock_.enlist();
  worker_.setIdle(true);  // nothing to play before the queue starts
  return true;
}

void PlayClockSink::holdUp(int64_t atUs, std::chrono::microseconds span) {
  holdUpUs_ = span.count();
  holdUpAtUs_ = atUs;
}

size_t PlayClockSink::play(const uint8_t*, size_t size, Interrupter& interrupter) {
  return take(size, interrupter, false);
}

size_t PlayClockSink::playFiller(const uint8_t*, size_t size, Interrupter& interrupter) {
  return take(size, interrupter, true);
}

size_t PlayClockSink::take(size_t size, Interrupter& interrupter, bool filler) {
  // A filler caps the lead: with a 200 ms lead, a filler waits until 10 ms is left.
  const int64_t leadUs = filler ? std::min(leadUs_, NullSink::kFillerLead.count()) : leadUs_;
  const auto interrupted = [&] { return interrupter.interrupted(); };
  const int64_t holdAt = holdUpAtUs_.load();
  if (holdAt >= 0 && clock_.nowUs() >= holdAt) {
    // Cleared before sleeping, so the hold-up fires only once; the sleep ends early when
    // interrupted.
    holdUpAtUs_ = -1;
    worker_.sleepUntilUs(clock_.nowUs() + holdUpUs_.load(), interrupted);
  }
  int64_t dueUs = 0;
  {
    std::lock_guard lock(mutex_);
    run_.handOver(clock_.nowUs(), size, filler);
    dueUs = run_.dueUs(leadUs);
  }
  // Rounded up, so at the wake-up no more than the lead is left to hear.
  worker_.sleepUntilUs(dueUs, interrupted);
  std::lock_guard lock(mutex_);
  // Checked after the sleep: uninterrupted, all bytes count as accepted.
  if (!interrupter.interrupted()) {
    run_.accept();
    return size;
  }
  // Interrupted: what has been heard is what the clock says, in whole frames.
  return size_t(run_.cutShort(clock_.nowUs(), leadUs));
}

void PlayClockSink::idle() {
  {
    std::lock_guard lock(mutex_);
    run_.idle();
  }
  worker_.setIdle(true);
}

void PlayClockSink::pause() {
  {
    std::lock_guard lock(mutex_);
    run_.pause(clock_.nowUs());
  }
  worker_.setIdle(true);
}

void PlayClockSink::resume() {
  {
    std::lock_guard lock(mutex_);
    run_.resume(clock_.nowUs());
  }
  // Busy again, so the clock waits for the next hand-over.
  worker_.setIdle(false);
}

void PlayClockSink::discard() {
  {
    std::lock_guard lock(mutex_);
    run_.discard(clock_.nowUs());
  }
  worker_.setIdle(true);
}

uint64_t PlayClockSink::latencyBytes() const {
  std::lock_guard lock(mutex_);
  return run_.unheardBytes(clock_.nowUs());
}

// A 20 ms slack at 176400 bytes/s is 3528 bytes.
uint64_t PlayClockSink::latencyGrainBytes() const { return uint64_t(slackUs_) * bytesPerSecond_ / 1'000'000; }

int PlayClockSink::underruns() const {
  std::lock_guard lock(mutex_);
  return run_.underruns();
}

}  // namespace audio
