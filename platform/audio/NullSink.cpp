#include "platform/audio/NullSink.h"

#include <algorithm>

namespace audio {

bool NullSink::open(const StreamFormat& format) {
  format_ = format;
  restart_ = true;
  return format.valid();
}

NullSink::Time NullSink::timeOf(uint64_t bytes) const {
  return start_ + std::chrono::microseconds(int64_t(bytes * 1'000'000 / uint64_t(format_.bytesPerSecond())));
}

uint64_t NullSink::latencyGrainBytes() const {
  return uint64_t(kSlack.count()) * uint64_t(format_.bytesPerSecond()) / 1'000'000;
}

size_t NullSink::play(const uint8_t*, size_t size, Interrupter& interrupter) {
  using namespace std::chrono;
  const auto now = steady_clock::now();
  if (restart_ || now > timeOf(bytesSinceStart_) + kSlack) {
    // After a pause, a starved queue or a hand-over too late the device
    // played silence; the next sound starts now, it does not catch up.
    start_ = now;
    bytesSinceStart_ = 0;
    restart_ = false;
  }
  lastHeardAt_ = timeOf(bytesSinceStart_);
  if (interrupter.waitUntil(timeOf(bytesSinceStart_ + size))) {
    bytesSinceStart_ += size;
    return size;
  }
  // Interrupted: count what had been played by now, in whole frames.
  const auto elapsed = duration_cast<microseconds>(steady_clock::now() - start_).count();
  uint64_t played = uint64_t(std::max<int64_t>(0, elapsed)) * uint64_t(format_.bytesPerSecond()) / 1'000'000;
  played = std::min<uint64_t>(played, bytesSinceStart_ + size) - bytesSinceStart_;
  played -= played % uint64_t(format_.bytesPerFrame());
  bytesSinceStart_ += played;
  return size_t(played);
}

}  // namespace audio
