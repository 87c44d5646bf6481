#include "render/VideoViewport.h"

namespace {

int truncated(double v) { return static_cast<int>(v); }

}  // namespace

VideoViewport compute_video_viewport(int bw, int bh, bool retina, bool fill, double W, double H, bool screenLock) {
  if (bw <= 0 || bh <= 0 || !(W > 0) || !(H > 0)) return {};
  double X = W, Y = H;
  if (screenLock && H > W) {
    X = H;
    Y = truncated(W);
  }

  // Fit: whichever side limits sets the size, the other keeps the shape.
  const bool widthLimits = X / bw < Y / bh;
  int w = 0, h = 0;
  if (widthLimits) {
    w = truncated(X);
    h = truncated(bh * X / bw);
  } else {
    h = truncated(Y);
    w = truncated(bw * Y / bh);
  }
  if (w <= 0 || h <= 0) return {};

  if (fill) {
    // From the integer fit values, so the rounding matches the fitted shape.
    if (widthLimits) {
      const int fitW = w;
      w = truncated(Y * fitW / h);
      h = truncated(Y);
    } else {
      const int fitH = h;
      h = truncated(X * fitH / w);
      w = truncated(X);
    }
  }

  if (!retina) {
    const int x = truncated((X - w) / 2);
    const int y = w < X ? 0 : truncated((Y - h) / 2);
    return {x, y, w, h};
  }
  // The same rectangle in pixels of a render buffer twice the point size.
  const int x = truncated(X - w);
  const int y = w < X ? 0 : truncated(Y - h);
  return {x, y, 2 * w, 2 * h};
}
