#pragma once

#include "platform/ui/GestureRecognizer.h"

namespace ui {

// Recognises a touch that lifts near where it began, after the required
// number of taps.
class TapGestureRecognizer : public GestureRecognizer {
 public:
  using GestureRecognizer::GestureRecognizer;

  int numberOfTapsRequired() const { return taps_; }
  void setNumberOfTapsRequired(int n) { taps_ = n > 0 ? n : 1; }

  void touchesBegan(const TouchSet& touches, Event* event) override;
  void touchesMoved(const TouchSet& touches, Event* event) override;
  void touchesEnded(const TouchSet& touches, Event* event) override;

  // A touch that moves this far is no tap.
  static constexpr double kSlop = 10;

 private:
  int taps_ = 1;
  Point start_;
};

}  // namespace ui
