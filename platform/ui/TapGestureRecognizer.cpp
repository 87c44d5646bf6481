/*
 * Tracks the first touch of a tap gesture. touchesBegan records where it starts in the window. A
 * move more than kSlop points away fails the gesture while it is still Possible. The gesture ends
 * when the touch lifts with a tap count equal to taps_.
 */
#include "platform/ui/TapGestureRecognizer.h"

#include <cmath>

namespace ui {

void TapGestureRecognizer::touchesBegan(const TouchSet& touches, Event* event) {
  GestureRecognizer::touchesBegan(touches, event);
  if (!touches.empty()) start_ = touches.front()->locationInWindow();
}

void TapGestureRecognizer::touchesMoved(const TouchSet& touches, Event* event) {
  GestureRecognizer::touchesMoved(touches, event);
  if (touches.empty() || state() != State::Possible) return;
  const Point p = touches.front()->locationInWindow();
  // A move of (6, 8) is exactly 10 points away, which is not more than kSlop, so the gesture can
  // still succeed.
  if (std::hypot(p.x - start_.x, p.y - start_.y) > kSlop) setState(State::Failed);
}

void TapGestureRecognizer::touchesEnded(const TouchSet& touches, Event* event) {
  GestureRecognizer::touchesEnded(touches, event);
  if (touches.empty() || state() != State::Possible) return;
  // A lift whose tap count differs from taps_ leaves the state at Possible.
  if (touches.front()->tapCount() == taps_) setState(State::Ended);
}

}  // namespace ui
