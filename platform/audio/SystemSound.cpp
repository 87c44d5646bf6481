/*
 * Counts each requested sound by id and forwards it to an optional installed player; the map and
 * the player are function-local statics, created on first use.
 */
#include "platform/audio/SystemSound.h"

#include <map>

#include "platform/base/Logger.h"

namespace audio {

namespace {

const base::Logger kLog("audio/sound");

// Main thread only, like the screens that play them.
std::map<SystemSound::SystemSoundID, int>& counts() {
  static std::map<SystemSound::SystemSoundID, int> c;
  return c;
}
std::function<void(SystemSound::SystemSoundID)>& player() {
  static std::function<void(SystemSound::SystemSoundID)> p;
  return p;
}

}  // namespace

void SystemSound::play(SystemSoundID id) {
  // operator[] creates a zero entry for a new id, so even a request no player makes heard is
  // counted.
  ++counts()[id];
  if (player()) {
    player()(id);
  } else {
    kLog.debug("system sound %u (no player)", static_cast<unsigned>(id));
  }
}

int SystemSound::playCount(SystemSoundID id) {
  auto it = counts().find(id);
  return it == counts().end() ? 0 : it->second;
}

void SystemSound::resetCounts() { counts().clear(); }

void SystemSound::setPlayer(std::function<void(SystemSoundID)> p) { player() = std::move(p); }

}  // namespace audio
