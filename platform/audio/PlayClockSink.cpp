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

size_t PlayClockSink::play(const uint8_t*, size_t size, Interrupter& interrupter) {
  if (restart_.exchange(false)) {
    startUs_ = clock_.nowUs();
    bytesSinceStart_ = 0;
  }
  const uint64_t rate = uint64_t(format_.bytesPerSecond());
  const uint64_t frame = uint64_t(format_.bytesPerFrame());
  const uint64_t end = bytesSinceStart_ + size;
  // Rounded up, so at the wake-up all of `end` has been heard.
  const int64_t dueUs = startUs_ + int64_t((end * 1'000'000 + rate - 1) / rate);
  worker_.sleepUntilUs(dueUs, [&] { return interrupter.interrupted(); });
  // Interrupted or not, what has been heard is what the clock says, in whole frames.
  const uint64_t elapsed = uint64_t(std::max<int64_t>(0, clock_.nowUs() - startUs_));
  uint64_t heard = std::min<uint64_t>(elapsed * rate / 1'000'000, end);
  heard -= heard % frame;
  const uint64_t played = heard > bytesSinceStart_ ? heard - bytesSinceStart_ : 0;
  bytesSinceStart_ += played;
  return size_t(played);
}

void PlayClockSink::idle() {
  restart_ = true;
  worker_.setIdle(true);
}

}  // namespace audio
