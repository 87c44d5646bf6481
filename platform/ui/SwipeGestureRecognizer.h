/*
 * Declares a swipe recognizer whose direction_ is a mask of Direction bits, Right by default. The
 * start point and time it keeps are set in touchesBegan.
 */
#pragma once

#include "platform/ui/GestureRecognizer.h"

namespace ui {

// Recognises a quick straight drag in one of its directions.
class SwipeGestureRecognizer : public GestureRecognizer {
 public:
  // Single bits, so a mask such as Left | Right accepts both directions.
  enum Direction : unsigned { Right = 1 << 0, Left = 1 << 1, Up = 1 << 2, Down = 1 << 3 };
  using GestureRecognizer::GestureRecognizer;

  unsigned direction() const { return direction_; }
  void setDirection(unsigned d) { direction_ = d; }

  void touchesBegan(const TouchSet& touches, Event* event) override;
  void touchesMoved(const TouchSet& touches, Event* event) override;
  void touchesEnded(const TouchSet& touches, Event* event) override;

  static constexpr double kMinimumDistance = 50;   // points
  static constexpr double kMaximumDuration = 0.5;  // seconds

 private:
  void evaluate(const Touch& touch);

  unsigned direction_ = Right;
  Point start_;
  double startTime_ = 0;
};

}  // namespace ui
