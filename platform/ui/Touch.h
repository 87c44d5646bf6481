#pragma once

#include <memory>
#include <vector>

#include "platform/ui/Geometry.h"

namespace ui {

class View;
class Window;

// One finger (or the mouse) from press to release.
class Touch {
 public:
  enum class Phase { Began, Moved, Stationary, Ended, Cancelled };

  Phase phase() const { return phase_; }
  int tapCount() const { return tapCount_; }
  double timestamp() const { return timestamp_; }  // seconds
  // The view the touch began in; it receives every phase of it.
  View* view() const { return view_; }
  Window* window() const { return window_; }
  Point locationInView(const View* view) const;
  Point previousLocationInView(const View* view) const;
  Point locationInWindow() const { return location_; }

  // Set by the window that delivers the touch (and by tests).
  void setPhase(Phase p) { phase_ = p; }
  void setTapCount(int n) { tapCount_ = n; }
  void setTimestamp(double t) { timestamp_ = t; }
  void setView(View* v) { view_ = v; }
  void setWindow(Window* w) { window_ = w; }
  // Moves the touch; the old place becomes the previous location.
  void moveTo(Point locationInWindow);
  void setLocation(Point locationInWindow) { location_ = previous_ = locationInWindow; }

 private:
  Phase phase_ = Phase::Began;
  int tapCount_ = 1;
  double timestamp_ = 0;
  View* view_ = nullptr;
  Window* window_ = nullptr;
  Point location_, previous_;
};

using TouchSet = std::vector<std::shared_ptr<Touch>>;

// The touches of one input event.
class Event {
 public:
  explicit Event(TouchSet touches = {}, double timestamp = 0) : touches_(std::move(touches)), timestamp_(timestamp) {}
  const TouchSet& allTouches() const { return touches_; }
  TouchSet touchesForView(const View* view) const;
  double timestamp() const { return timestamp_; }

 private:
  TouchSet touches_;
  double timestamp_;
};

}  // namespace ui
