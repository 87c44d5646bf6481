#include "engine/AvClock.h"

#include <mutex>

#include "engine/TAVDecoderShared.h"

int64_t av_clock_ms(TAVDecoderShared* shared, int64_t nowMs) {
  const bool hasAudio = shared->iVideoProperties.iHasAudio != 0;
  if (hasAudio && (shared->livestream != 0 || shared->fspeed.load() != 1.0f)) return shared->iAudioRefPts.load();
  std::lock_guard lock(shared->Sync_Value_Lock);
  return shared->AvSyncPts + (nowMs - static_cast<int64_t>(shared->AvSyncTime));
}
