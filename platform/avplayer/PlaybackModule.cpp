#include "platform/avplayer/PlaybackModule.h"

#include "platform/base/Module.h"

namespace avplayer {

const PlaybackModule* PlaybackModule::shared(std::string* error) {
  std::string why;
  const PlaybackModule* module = base::Module::table<PlaybackModule>(kName, kEntry, &why);
  if (!module && error) *error = "the system player is not available: " + why;
  return module;
}

}  // namespace avplayer
