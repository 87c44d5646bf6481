/*
 * Follows the first touch from its start point and time. On each move or end it ends the
 * recognizer when the travel is mostly along one axis, long enough and in an enabled direction. It
 * fails when the touch takes longer than kMaximumDuration, or ends without a match.
 */
#include "platform/ui/SwipeGestureRecognizer.h"

#include <cmath>

namespace ui {

void SwipeGestureRecognizer::touchesBegan(const TouchSet& touches, Event* event) {
  GestureRecognizer::touchesBegan(touches, event);
  if (touches.empty()) return;
  start_ = touches.front()->locationInWindow();
  startTime_ = touches.front()->timestamp();
}

void SwipeGestureRecognizer::evaluate(const Touch& touch) {
  // Once Ended or Failed, later moves change nothing.
  if (state() != State::Possible) return;
  const Point p = touch.locationInWindow();
  const double dx = p.x - start_.x, dy = p.y - start_.y;
  if (touch.timestamp() - startTime_ > kMaximumDuration) {
    setState(State::Failed);
    return;
  }
  // Mostly along one axis, and far enough.
  unsigned dir = 0;
  // The main axis must be at least twice the other: dx 60 with dy 25 means Right, but dy 35
  // matches no direction.
  if (std::fabs(dx) >= kMinimumDistance && std::fabs(dx) >= 2 * std::fabs(dy))
    dir = dx > 0 ? Right : Left;
  else if (std::fabs(dy) >= kMinimumDistance && std::fabs(dy) >= 2 * std::fabs(dx))
    dir = dy > 0 ? Down : Up;
  // A swipe in a direction not in the mask leaves the state at Possible, so touchesEnded fails it.
  if (dir & direction_) setState(State::Ended);
}

void SwipeGestureRecognizer::touchesMoved(const TouchSet& touches, Event* event) {
  GestureRecognizer::touchesMoved(touches, event);
  if (!touches.empty()) evaluate(*touches.front());
}

void SwipeGestureRecognizer::touchesEnded(const TouchSet& touches, Event* event) {
  GestureRecognizer::touchesEnded(touches, event);
  if (!touches.empty()) evaluate(*touches.front());
  if (state() == State::Possible) setState(State::Failed);
}

}  // namespace ui
