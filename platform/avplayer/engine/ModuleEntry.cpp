// The system player's module: its one exported function, which the program
// finds by name when it loads the module (see PlaybackModule).
#include "platform/avplayer/PlaybackModule.h"
#include "platform/avplayer/engine/GstPipeline.h"
#include "platform/avplayer/engine/GstStillImage.h"

extern "C" __attribute__((visibility("default"))) const avplayer::PlaybackModule* petrel_playback_module_v1() {
  static const avplayer::PlaybackModule module{&avplayer::GstPipeline::make, &avplayer::copyStillImage};
  return &module;
}
