#include "render/VideoViewport.h"

namespace {

int trunc(double v) { return static_cast<int>(v); }

}  // namespace

VideoViewport compute_video_viewport(int bw, int bh, bool retina, bool fill, double W, double H, bool screenLock) {
  if (bw <= 0 || bh <= 0 || !(W > 0) || !(H > 0)) return {};
  double X = W, Y = H;
  if (screenLock && H > W) {
    X = H;
    Y = trunc(W);
  }

  // Fit: whichever side limits sets the size, the other keeps the shape.
  const bool widthLimits = X / bw < Y / bh;
  int w = 0, h = 0;
  if (widthLimits) {
    w = trunc(X);
    h = trunc(bh * X / bw);
  } else {
    h = trunc(Y);
    w = trunc(bw * Y / bh);
  }
  if (w <= 0 || h <= 0) return {};

  if (fill) {
    // From the integer fit values, so the rounding matches the fitted shape.
    if (widthLimits) {
      const int fitW = w;
      w = trunc(Y * fitW / h);
      h = trunc(Y);
    } else {
      const int fitH = h;
      h = trunc(X * fitH / w);
      w = trunc(X);
    }
  }

  if (!retina) {
    const int x = trunc((X - w) / 2);
    const int y = w < X ? 0 : trunc((Y - h) / 2);
    return {x, y, w, h};
  }
  // The same rectangle in pixels of a render buffer twice the point size.
  const int x = trunc(X - w);
  const int y = w < X ? 0 : trunc(Y - h);
  return {x, y, 2 * w, 2 * h};
}
