/*
 * Takes a still through the loaded playback module once the address passes UriPolicy, then scales
 * the RGBA result down with bilinear filtering.
 */
#include "platform/avplayer/ImageGenerator.h"

#include <algorithm>
#include <cmath>

#include "platform/avplayer/PlaybackModule.h"
#include "platform/avplayer/UriPolicy.h"

namespace avplayer {

VideoFramePtr ImageGenerator::copyImageAtTime(const std::string& address, double seconds, int maxWidth, int maxHeight,
                                              std::string* error) {
  // An empty result means the address was refused, and check() has filled `error`.
  const std::string uri = UriPolicy::shared().check(address, error);
  if (uri.empty()) return nullptr;
  const PlaybackModule* module = PlaybackModule::shared(error);
  if (!module) return nullptr;
  return scaledToFit(module->copyImageAtTime(uri, seconds, error), maxWidth, maxHeight);
}

VideoFramePtr ImageGenerator::scaledToFit(const VideoFramePtr& frame, int maxWidth, int maxHeight) {
  // Never enlarges: a null frame, a non-positive box, or a frame that already fits is returned as
  // the same pointer.
  if (!frame || maxWidth <= 0 || maxHeight <= 0 || (frame->width <= maxWidth && frame->height <= maxHeight))
    return frame;
  // The smaller ratio keeps the aspect; 1920x1080 into 320x320 gives min(0.1667, 0.2963) = 0.1667,
  // a 320x180 result.
  const double scale = std::min(double(maxWidth) / frame->width, double(maxHeight) / frame->height);
  auto out = std::make_shared<VideoFrame>();
  out->width = std::max(1, int(std::lround(frame->width * scale)));
  out->height = std::max(1, int(std::lround(frame->height * scale)));
  out->stride = out->width * 4;
  out->time = frame->time;
  out->rgba.resize(size_t(out->stride) * out->height);
  for (int y = 0; y < out->height; ++y) {
    // Maps the output pixel's centre to source coordinates, clamped so that edge pixels reuse the
    // last row or column.
    const double sy = std::clamp((y + 0.5) / scale - 0.5, 0.0, double(frame->height - 1));
    const int y0 = int(sy), y1 = std::min(y0 + 1, frame->height - 1);
    const double fy = sy - y0;
    for (int x = 0; x < out->width; ++x) {
      const double sx = std::clamp((x + 0.5) / scale - 0.5, 0.0, double(frame->width - 1));
      const int x0 = int(sx), x1 = std::min(x0 + 1, frame->width - 1);
      const double fx = sx - x0;
      for (int c = 0; c < 4; ++c) {
        const double top = frame->pixel(x0, y0)[c] * (1 - fx) + frame->pixel(x1, y0)[c] * fx;
        const double bottom = frame->pixel(x0, y1)[c] * (1 - fx) + frame->pixel(x1, y1)[c] * fx;
        // All four channels are blended the same way, alpha included.
        out->rgba[size_t(y) * out->stride + size_t(x) * 4 + c] = uint8_t(std::lround(top * (1 - fy) + bottom * fy));
      }
    }
  }
  return out;
}

}  // namespace avplayer
