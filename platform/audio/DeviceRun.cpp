/*
 * Implements the run bookkeeping: a run is a start time plus a byte count, converted through the
 * format's byte rate. handOver() starts or extends a run, accept() and cutShort() settle the last
 * hand-over, and pause() and resume() shift the start so paused time is not counted.
 */
#include "platform/audio/DeviceRun.h"

#include <algorithm>

namespace audio {

void DeviceRun::reset(const StreamFormat& format, int64_t slackUs) {
  format_ = format;
  slackUs_ = slackUs;
  startUs_ = 0;
  written_ = 0;
  lastSize_ = 0;
  fresh_ = true;
  idle_ = false;
  pausedAtUs_ = -1;
}

int64_t DeviceRun::usOf(uint64_t bytes) const {
  const uint64_t rate = uint64_t(format_.bytesPerSecond());
  // Rounds up: at 176400 bytes/s, 1765 bytes is 10005.67 µs, giving 10006.
  return int64_t((bytes * 1'000'000 + rate - 1) / rate);
}

uint64_t DeviceRun::bytesOf(int64_t us) const {
  const uint64_t bytes = uint64_t(std::max<int64_t>(0, us)) * uint64_t(format_.bytesPerSecond()) / 1'000'000;
  // Rounds down to whole frames: 15 µs at 176400 bytes/s is 2 bytes, giving 0 with 4-byte frames.
  return bytes - bytes % uint64_t(format_.bytesPerFrame());
}

uint64_t DeviceRun::heardBy(int64_t atUs) const {
  if (pausedAtUs_ >= 0) atUs = std::min(atUs, pausedAtUs_);
  return std::min(written_, bytesOf(atUs - startUs_));
}

int64_t DeviceRun::handOver(int64_t nowUs, uint64_t size, bool filler) {
  if (pausedAtUs_ >= 0) resume(nowUs);
  // With a run from 0 holding 10 ms and a slack of 20 ms, a hand-over at 30000 µs extends it; one
  // at 30001 starts a new run.
  if (fresh_ || nowUs > startUs_ + usOf(written_) + slackUs_) {
    if (!fresh_ && !idle_ && !filler_) ++underruns_;
    startUs_ = nowUs;
    written_ = 0;
    fresh_ = false;
  }
  idle_ = false;
  filler_ = filler;
  const int64_t heardAt = startUs_ + usOf(written_);
  written_ += size;
  lastSize_ = size;
  taking_ = true;
  return heardAt;
}

int64_t DeviceRun::dueUs(int64_t leadUs) const { return startUs_ + usOf(written_) - leadUs; }

uint64_t DeviceRun::cutShort(int64_t nowUs, int64_t leadUs) {
  const uint64_t before = written_ - lastSize_;
  // Never below the bytes given before this hand-over, nor above all that was given.
  const uint64_t kept = std::clamp(heardBy(nowUs) + bytesOf(leadUs), before, written_);
  written_ = kept;
  lastSize_ = kept - before;
  taking_ = false;
  return lastSize_;
}

void DeviceRun::discard(int64_t nowUs) {
  written_ = heardBy(nowUs);
  fresh_ = true;
}

void DeviceRun::pause(int64_t nowUs) {
  if (pausedAtUs_ >= 0) return;
  pausedAtUs_ = nowUs;
  // If everything was already heard, the next sound begins a new run.
  if (heardBy(nowUs) == written_) fresh_ = true;
}

void DeviceRun::resume(int64_t nowUs) {
  if (pausedAtUs_ < 0) return;
  // Moves the start later by the paused span, so what was unheard plays on from now.
  startUs_ += nowUs - pausedAtUs_;
  pausedAtUs_ = -1;
}

uint64_t DeviceRun::unheardBytes(int64_t nowUs) const {
  if (fresh_) return 0;
  const uint64_t accepted = taking_ ? written_ - lastSize_ : written_;
  return accepted - std::min(accepted, heardBy(nowUs));
}

}  // namespace audio
