#include "engine/AvClock.h"

#include <mutex>

#include "engine/TAVDecoderShared.h"

namespace {

double clock_speed(const TAVDecoderShared* shared) {
  return shared->iVideoProperties.iHasAudio != 0 ? double(shared->fspeed.load()) : 1.0;
}

}  // namespace

int64_t av_clock_ms(TAVDecoderShared* shared, int64_t nowMs) {
  const bool hasAudio = shared->iVideoProperties.iHasAudio != 0;
  if (hasAudio && shared->livestream != 0) return shared->iAudioRefPts.load();
  // From the anchor (a piece of sound and when it is heard), media time runs
  // `speed` times as fast as the wall clock. The time of the piece being
  // filled would lead the sound by everything still queued ahead of it.
  const double speed = clock_speed(shared);
  std::lock_guard lock(shared->Sync_Value_Lock);
  const int64_t elapsed = nowMs - static_cast<int64_t>(shared->AvSyncTime);
  return shared->AvSyncPts + static_cast<int64_t>(static_cast<double>(elapsed) * speed);
}

int64_t av_clock_wall_us(const TAVDecoderShared* shared, int64_t mediaMs) {
  const double speed = clock_speed(shared);
  return speed > 0 ? static_cast<int64_t>(static_cast<double>(mediaMs) * 1000.0 / speed) : mediaMs * 1000;
}
