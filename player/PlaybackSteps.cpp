#include "player/PlaybackSteps.h"

#include <algorithm>

namespace PlaybackSteps {

namespace {

// The speed rounded down to tenths, in double precision, so that 1.9000001
// and 1.8999999 both step from 1.8 or 1.9 as the label shows them.
double tenths(float speed) { return static_cast<int>(static_cast<double>(speed) * 10.0 + 1e-6) / 10.0; }

}  // namespace

float speedUp(float speed) {
  const double t = tenths(speed);
  const double next = t < 2.0 - 1e-9 ? t + 0.1 : t + 0.5;
  return static_cast<float>(std::min(next, static_cast<double>(kMaxSpeed)));
}

float speedDown(float speed) {
  const double t = tenths(speed);
  const double next = t > 2.0 + 1e-9 ? t - 0.5 : t - 0.1;
  return next < kMinSpeed - 1e-6 ? kMinSpeed : static_cast<float>(next);
}

int channelFor(bool leftMute, bool rightMute) {
  if (leftMute && rightMute) return 3;
  if (leftMute) return 2;
  if (rightMute) return 1;
  return 0;
}

int steppedPosition(int position, int delta, int total) {
  int p = position + delta;
  if (total > 0 && p >= total) p = std::max(total - 10, 0);
  if (p <= 0) p = 0;
  return p;
}

}  // namespace PlaybackSteps
