#pragma once

#include <string>

#include "platform/avplayer/VideoFrame.h"

namespace avplayer {

// The picture of `uri` at `seconds` (the exact one, not the key frame
// before it), taken by a playbin of its own so the one on screen is not
// disturbed; nullptr and `error` when none came within a few seconds.
VideoFramePtr copyStillImage(const std::string& uri, double seconds, std::string* error);

}  // namespace avplayer
