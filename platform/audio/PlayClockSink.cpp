#include "platform/audio/PlayClockSink.h"

#include <algorithm>

namespace audio {

bool PlayClockSink::open(const StreamFormat& format) {
  if (!format.valid()) return false;
  format_ = format;
  worker_ = clock_.enlist();
  worker_.setIdle(true);  // nothing to play before the queue starts
  restart_ = true;
  return true;
}

void PlayClockSink::holdUp(int64_t atUs, std::chrono::microseconds span) {
  holdUpUs_ = span.count();
  holdUpAtUs_ = atUs;
}

int64_t PlayClockSink::heardByUs(uint64_t bytes) const {
  const uint64_t rate = uint64_t(format_.bytesPerSecond());
  return startUs_ + int64_t((bytes * 1'000'000 + rate - 1) / rate);
}

size_t PlayClockSink::play(const uint8_t*, size_t size, Interrupter& interrupter) {
  const auto interrupted = [&] { return interrupter.interrupted(); };
  const int64_t holdAt = holdUpAtUs_.load();
  if (holdAt >= 0 && clock_.nowUs() >= holdAt) {
    holdUpAtUs_ = -1;
    worker_.sleepUntilUs(clock_.nowUs() + holdUpUs_.load(), interrupted);
  }
  const bool ranDry = clock_.nowUs() > heardByUs(bytesSinceStart_) + slackUs_;
  if (restart_.exchange(false) || ranDry) {
    startUs_ = clock_.nowUs();
    bytesSinceStart_ = 0;
  }
  const uint64_t rate = uint64_t(format_.bytesPerSecond());
  const uint64_t frame = uint64_t(format_.bytesPerFrame());
  const uint64_t end = bytesSinceStart_ + size;
  // Rounded up, so at the wake-up all of `end` has been heard.
  worker_.sleepUntilUs(heardByUs(end), interrupted);
  // Interrupted or not, what has been heard is what the clock says, in whole frames.
  const uint64_t elapsed = uint64_t(std::max<int64_t>(0, clock_.nowUs() - startUs_));
  uint64_t heard = std::min<uint64_t>(elapsed * rate / 1'000'000, end);
  heard -= heard % frame;
  const uint64_t played = heard > bytesSinceStart_ ? heard - bytesSinceStart_ : 0;
  bytesSinceStart_ += played;
  return size_t(played);
}

uint64_t PlayClockSink::latencyGrainBytes() const {
  return uint64_t(slackUs_) * uint64_t(format_.bytesPerSecond()) / 1'000'000;
}

void PlayClockSink::idle() {
  restart_ = true;
  worker_.setIdle(true);
}

}  // namespace audio
