#include "platform/avplayer/VideoGravity.h"

#include <algorithm>

namespace avplayer {

Rect videoRect(VideoGravity gravity, int width, int height, const Rect& bounds) {
  if (width <= 0 || height <= 0 || bounds.width <= 0 || bounds.height <= 0) return {};
  // For a 1920x1080 picture in 800x800 bounds, aspect scales by 0.417 to 800x450 at y 175. Aspect
  // fill scales by 0.741 to 1422x800 at x -311, so the sides are cropped.
  const double sx = bounds.width / width, sy = bounds.height / height;
  const double scale = gravity == VideoGravity::ResizeAspect ? std::min(sx, sy) : std::max(sx, sy);
  const double w = width * scale, h = height * scale;
  return {bounds.x + (bounds.width - w) / 2, bounds.y + (bounds.height - h) / 2, w, h};
}

}  // namespace avplayer
