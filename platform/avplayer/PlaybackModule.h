#pragma once

#include <memory>
#include <string>

#include "platform/avplayer/Pipeline.h"

namespace avplayer {

// The system player's module: the media framework and everything it pulls
// in are loaded with it, on first use, not when the program starts.
struct PlaybackModule {
  // A pipeline for `uri` (allowed by UriPolicy already); nullptr when it
  // cannot be made, and `error` says why. `listener` outlives it.
  std::unique_ptr<Pipeline> (*makePipeline)(const std::string& uri, bool soundAvailable, PipelineListener& listener,
                                            std::string* error);
  // The picture at `seconds` (the exact one, not the key frame before it);
  // nullptr and `error` when there is none within a few seconds.
  VideoFramePtr (*copyImageAtTime)(const std::string& uri, double seconds, std::string* error);

  static constexpr const char* kName = "petrel_avplayer_engine";
  // The module's one exported function returns its PlaybackModule.
  static constexpr const char* kEntry = "petrel_playback_module_v1";
  using Entry = const PlaybackModule* (*)();

  // The module, loaded on first use; nullptr when it or its libraries are
  // missing, and `error` says why.
  static const PlaybackModule* shared(std::string* error);
};

}  // namespace avplayer
