#pragma once

#include <string>

#include "platform/avplayer/VideoFrame.h"

namespace avplayer {

// Still pictures of a media item, taken by a player of its own so the one
// on screen is not disturbed.
class ImageGenerator {
 public:
  // The picture shown at `seconds` (the accurate frame, not the key frame
  // before it), scaled down to fit within maxWidth x maxHeight when those
  // are positive. nullptr when the address is refused, has no picture, or
  // nothing came within a few seconds.
  static VideoFramePtr copyImageAtTime(const std::string& address, double seconds, int maxWidth = 0, int maxHeight = 0,
                                       std::string* error = nullptr);

  // `frame` scaled to fit within the box (aspect kept, bilinear); the frame
  // itself when it already fits.
  static VideoFramePtr scaledToFit(const VideoFramePtr& frame, int maxWidth, int maxHeight);
};

}  // namespace avplayer
