#pragma once

#include <functional>
#include <vector>

#include "platform/ui/View.h"

namespace ui {

enum ControlEvents : unsigned {
  ControlEventTouchDown = 1u << 0,
  ControlEventTouchDownRepeat = 1u << 1,
  ControlEventTouchDragInside = 1u << 2,
  ControlEventTouchDragOutside = 1u << 3,
  ControlEventTouchDragEnter = 1u << 4,
  ControlEventTouchDragExit = 1u << 5,
  ControlEventTouchUpInside = 1u << 6,
  ControlEventTouchUpOutside = 1u << 7,
  ControlEventTouchCancel = 1u << 8,
  ControlEventValueChanged = 1u << 12,
  ControlEventEditingDidBegin = 1u << 16,
  ControlEventEditingChanged = 1u << 17,
  ControlEventEditingDidEnd = 1u << 18,
  ControlEventEditingDidEndOnExit = 1u << 19,
  ControlEventAllTouchEvents = 0x00000FFFu,
  ControlEventAllEditingEvents = 0x000F0000u,
  ControlEventAllEvents = 0xFFFFFFFFu,
};

enum ControlState : unsigned {
  ControlStateNormal = 0,
  ControlStateHighlighted = 1u << 0,
  ControlStateDisabled = 1u << 1,
  ControlStateSelected = 1u << 2,
};

enum class ControlContentHorizontalAlignment { Center = 0, Left, Right, Fill };
enum class ControlContentVerticalAlignment { Center = 0, Top, Bottom, Fill };

// A view that tracks a touch and sends actions for control events to its
// targets, in the order they were added. An action gets the sender and
// the event (null when sent by code).
class Control : public View {
 public:
  using Action = std::function<void(Control* sender, Event* event)>;

  explicit Control(const Rect& frame = {});

  void addTarget_action_forControlEvents(const void* target, Action action, unsigned events);
  // Removes the target's actions for those events; a null target removes all.
  void removeTarget_forControlEvents(const void* target, unsigned events);
  void sendActionsForControlEvents(unsigned events);
  size_t actionCount(unsigned events) const;

  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled);
  bool isSelected() const { return selected_; }
  void setSelected(bool selected);
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool highlighted);
  unsigned state() const;
  bool isTracking() const { return tracking_; }
  bool isTouchInside() const { return touchInside_; }

  ControlContentHorizontalAlignment contentHorizontalAlignment() const { return hAlign_; }
  void setContentHorizontalAlignment(ControlContentHorizontalAlignment a);
  ControlContentVerticalAlignment contentVerticalAlignment() const { return vAlign_; }
  void setContentVerticalAlignment(ControlContentVerticalAlignment a);

  // Tracking hooks for subclasses; answering false from begin or continue
  // stops tracking the touch.
  virtual bool beginTrackingWithTouch_withEvent(Touch* touch, Event* event);
  virtual bool continueTrackingWithTouch_withEvent(Touch* touch, Event* event);
  virtual void endTrackingWithTouch_withEvent(Touch* touch, Event* event);
  virtual void cancelTrackingWithEvent(Event* event);

  void touchesBegan_withEvent(const TouchSet& touches, Event* event) override;
  void touchesMoved_withEvent(const TouchSet& touches, Event* event) override;
  void touchesEnded_withEvent(const TouchSet& touches, Event* event) override;
  void touchesCancelled_withEvent(const TouchSet& touches, Event* event) override;

  // A touch still counts as inside this far past the bounds.
  static constexpr double kTouchSlop = 70;

 protected:
  // Called when enabled, selected or highlighted changes.
  virtual void stateDidChange();
  void sendActions(unsigned events, Event* event);

 private:
  bool isInside(Point p) const;

  struct Target {
    const void* target;
    Action action;
    unsigned events;
  };
  std::vector<Target> targets_;
  bool enabled_ = true;
  bool selected_ = false;
  bool highlighted_ = false;
  bool tracking_ = false;
  bool touchInside_ = false;
  ControlContentHorizontalAlignment hAlign_ = ControlContentHorizontalAlignment::Center;
  ControlContentVerticalAlignment vAlign_ = ControlContentVerticalAlignment::Center;
};

}  // namespace ui
