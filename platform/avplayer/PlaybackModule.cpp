/*
 * Looks up the playback module's table through base::Module, by name and entry function.
 */
#include "platform/avplayer/PlaybackModule.h"

#include "platform/base/Module.h"

namespace avplayer {

const PlaybackModule* PlaybackModule::shared(std::string* error) {
  return base::Module::table<PlaybackModule>(kName, kEntry, "the system player", error);
}

}  // namespace avplayer
