#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace avplayer {

// One decoded picture as RGBA bytes, 4 per pixel, rows `stride` bytes apart.
struct VideoFrame {
  int width = 0;
  int height = 0;
  int stride = 0;
  double time = 0;  // seconds on the item's timeline
  std::vector<uint8_t> rgba;

  const uint8_t* pixel(int x, int y) const { return rgba.data() + size_t(y) * size_t(stride) + size_t(x) * 4; }
};

using VideoFramePtr = std::shared_ptr<const VideoFrame>;

}  // namespace avplayer
