#pragma once

#include <functional>
#include <vector>

#include "platform/ui/Geometry.h"
#include "platform/ui/Touch.h"

namespace ui {

class GestureRecognizer;
class View;

class GestureRecognizerDelegate {
 public:
  virtual ~GestureRecognizerDelegate() = default;
  // Answering false keeps the touch from the recogniser altogether.
  virtual bool gestureRecognizer_shouldReceiveTouch(GestureRecognizer*, Touch*) { return true; }
  virtual bool gestureRecognizerShouldBegin(GestureRecognizer*) { return true; }
};

// Watches the touches that go to its view (and the view's subviews) and
// calls its actions when it recognises its gesture. Once recognised it
// cancels the touch in the view, unless told not to.
class GestureRecognizer {
 public:
  enum class State { Possible, Began, Changed, Ended, Cancelled, Failed };
  using Action = std::function<void(GestureRecognizer&)>;

  explicit GestureRecognizer(Action action = {});
  virtual ~GestureRecognizer();
  GestureRecognizer(const GestureRecognizer&) = delete;
  GestureRecognizer& operator=(const GestureRecognizer&) = delete;

  void addTarget_action(const void* target, Action action);
  void removeTarget(const void* target);

  State state() const { return state_; }
  View* view() const { return view_; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled) { enabled_ = enabled; }
  bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
  void setCancelsTouchesInView(bool v) { cancelsTouchesInView_ = v; }
  GestureRecognizerDelegate* delegate() const { return delegate_; }
  void setDelegate(GestureRecognizerDelegate* d) { delegate_ = d; }
  Point locationInView(const View* view) const;

  // Called by the window.
  virtual void touchesBegan(const TouchSet& touches, Event* event);
  virtual void touchesMoved(const TouchSet& touches, Event* event);
  virtual void touchesEnded(const TouchSet& touches, Event* event);
  virtual void touchesCancelled(const TouchSet& touches, Event* event);
  virtual void reset();
  void setView(View* view) { view_ = view; }

 protected:
  // Moves to `state`; Began, Changed and Ended call the actions (Ended and
  // Began only when the delegate lets the gesture begin).
  void setState(State state);
  void setLocation(Point locationInWindow) { location_ = locationInWindow; }

 private:
  struct Target {
    const void* target;
    Action action;
  };
  std::vector<Target> targets_;
  State state_ = State::Possible;
  View* view_ = nullptr;
  bool enabled_ = true;
  bool cancelsTouchesInView_ = true;
  GestureRecognizerDelegate* delegate_ = nullptr;
  Point location_;
};

}  // namespace ui
