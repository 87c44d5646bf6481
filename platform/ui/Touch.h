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

enum class EventType { Touches = 0, Motion = 1, RemoteControl = 2 };
// What a remote-control event asks for (media keys, a desktop media
// controller). The numbers are fixed: receivers may switch on them.
enum class EventSubtype {
  None = 0,
  RemoteControlPlay = 100,
  RemoteControlPause = 101,
  RemoteControlStop = 102,
  RemoteControlTogglePlayPause = 103,
  RemoteControlNextTrack = 104,
  RemoteControlPreviousTrack = 105,
};

// One input event: the touches of a touch event, or a remote-control
// command with no touches.
class Event {
 public:
  explicit Event(TouchSet touches = {}, double timestamp = 0) : touches_(std::move(touches)), timestamp_(timestamp) {}
  Event(EventType type, EventSubtype subtype, double timestamp = 0)
      : type_(type), subtype_(subtype), timestamp_(timestamp) {}
  EventType type() const { return type_; }
  EventSubtype subtype() const { return subtype_; }
  const TouchSet& allTouches() const { return touches_; }
  TouchSet touchesForView(const View* view) const;
  double timestamp() const { return timestamp_; }

 private:
  EventType type_ = EventType::Touches;
  EventSubtype subtype_ = EventSubtype::None;
  TouchSet touches_;
  double timestamp_;
};

}  // namespace ui
