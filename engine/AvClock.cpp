#include "engine/AvClock.h"

#include <mutex>

#include "engine/TAVDecoderShared.h"

int64_t av_clock_ms(TAVDecoderShared* shared, int64_t nowMs) {
  const bool hasAudio = shared->iVideoProperties.iHasAudio != 0;
  if (hasAudio && shared->livestream != 0) return shared->iAudioRefPts.load();
  // From the anchor (a piece of sound and when it is heard), media time runs
  // `speed` times as fast as the wall clock. The time of the piece being
  // filled would lead the sound by everything still queued ahead of it.
  const double speed = av_clock_rate(shared);
  std::lock_guard lock(shared->Sync_Value_Lock);
  const int64_t elapsed = nowMs - static_cast<int64_t>(shared->AvSyncTime);
  return shared->AvSyncPts + static_cast<int64_t>(static_cast<double>(elapsed) * speed);
}

double av_clock_rate(const TAVDecoderShared* shared) {
  const double speed = shared->iVideoProperties.iHasAudio != 0 ? double(shared->fspeed.load()) : 1.0;
  return speed > 0 ? speed : 1.0;
}
