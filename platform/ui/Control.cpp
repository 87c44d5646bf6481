/*
 * Keeps targets as entries of target, action and event mask, and turns the first touch of each
 * touch set into control events: began highlights and sends TouchDown, moved recomputes inside
 * against bounds widened by kTouchSlop and sends drag events, ended sends TouchUpInside or
 * TouchUpOutside, and cancelled sends TouchCancel. Enabled, selected and highlighted fold into the
 * state() bit mask, and every change of them goes through stateDidChange, which subclasses
 * override to restyle. The tracking hooks run between these steps; a false from begin or continue
 * stops later hooks but never the events.
 */
#include "platform/ui/Control.h"

#include <algorithm>

namespace ui {

Control::Control(const Rect& frame) : View(frame) {}

void Control::addTarget_action_forControlEvents(const void* target, Action action, unsigned events) {
  // Duplicates are kept, so a target added twice for an event gets its action twice.
  if (!action || events == 0) return;
  targets_.push_back({target, std::move(action), events});
}

void Control::removeTarget_forControlEvents(const void* target, unsigned events) {
  // Clears only the given bits; an entry keeps its other events, e.g. TouchDown | TouchUpInside
  // minus TouchUpInside leaves TouchDown, and is dropped once its mask is empty.
  for (Target& t : targets_) {
    if (!target || t.target == target) t.events &= ~events;
  }
  targets_.erase(std::remove_if(targets_.begin(), targets_.end(), [](const Target& t) { return t.events == 0; }),
                 targets_.end());
}

size_t Control::actionCount(unsigned events) const {
  return static_cast<size_t>(
      std::count_if(targets_.begin(), targets_.end(), [events](const Target& t) { return (t.events & events) != 0; }));
}

void Control::sendActions(unsigned events, Event* event) {
  auto keep = shared_from_this();  // an action may release the control
  // Iterating a copy means targets added or removed by an action take effect from the next send.
  const auto targets = targets_;   // an action may change the targets
  for (const Target& t : targets) {
    if (t.events & events) t.action(this, event);
  }
}

void Control::sendActionsForControlEvents(unsigned events) { sendActions(events, nullptr); }

void Control::setEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  // Disabling also clears the highlight directly, so the single stateDidChange below covers both
  // changes.
  if (!enabled) highlighted_ = false;
  stateDidChange();
}

void Control::setSelected(bool selected) {
  if (selected == selected_) return;
  selected_ = selected;
  stateDidChange();
}

void Control::setHighlighted(bool highlighted) {
  if (highlighted == highlighted_) return;
  highlighted_ = highlighted;
  stateDidChange();
}

// Example: highlighted and selected give 1 | 4, a state of 5.
unsigned Control::state() const {
  unsigned s = ControlStateNormal;
  if (highlighted_) s |= ControlStateHighlighted;
  if (!enabled_) s |= ControlStateDisabled;
  if (selected_) s |= ControlStateSelected;
  return s;
}

void Control::setContentHorizontalAlignment(ControlContentHorizontalAlignment a) {
  hAlign_ = a;
  setNeedsLayout();
}

void Control::setContentVerticalAlignment(ControlContentVerticalAlignment a) {
  vAlign_ = a;
  setNeedsLayout();
}

void Control::stateDidChange() {
  setNeedsDisplay();
  setNeedsLayout();
}

bool Control::beginTrackingWithTouch_withEvent(Touch*, Event*) { return true; }
bool Control::continueTrackingWithTouch_withEvent(Touch*, Event*) { return true; }
void Control::endTrackingWithTouch_withEvent(Touch*, Event*) {}
void Control::cancelTrackingWithEvent(Event*) {}

// Negative insets grow the rectangle, so a touch up to 70 points past any edge still counts as
// inside.
bool Control::isInside(Point p) const { return bounds().insetBy(-kTouchSlop, -kTouchSlop).contains(p); }

void Control::touchesBegan_withEvent(const TouchSet& touches, Event* event) {
  if (!enabled_ || touches.empty()) return;  // a disabled control swallows the touch
  Touch* touch = touches.front().get();
  touchInside_ = true;
  tracking_ = beginTrackingWithTouch_withEvent(touch, event);
  setHighlighted(true);
  // A repeat tap sends TouchDown and TouchDownRepeat together in one send.
  sendActions(touch->tapCount() > 1 ? (ControlEventTouchDown | ControlEventTouchDownRepeat) : ControlEventTouchDown,
              event);
}

void Control::touchesMoved_withEvent(const TouchSet& touches, Event* event) {
  if (!enabled_ || touches.empty()) return;
  Touch* touch = touches.front().get();
  const bool inside = isInside(touch->locationInView(this));
  const bool wasInside = touchInside_;
  touchInside_ = inside;
  setHighlighted(inside);
  if (tracking_) tracking_ = continueTrackingWithTouch_withEvent(touch, event);
  unsigned events = inside ? ControlEventTouchDragInside : ControlEventTouchDragOutside;
  // Enter and Exit are added only on the move that crosses the edge.
  if (inside != wasInside) events |= inside ? ControlEventTouchDragEnter : ControlEventTouchDragExit;
  sendActions(events, event);
}

void Control::touchesEnded_withEvent(const TouchSet& touches, Event* event) {
  if (!enabled_ || touches.empty()) return;
  Touch* touch = touches.front().get();
  touchInside_ = isInside(touch->locationInView(this));
  // The end hook runs only while tracking, so a false from begin or continue skips it.
  if (tracking_) endTrackingWithTouch_withEvent(touch, event);
  tracking_ = false;
  setHighlighted(false);
  sendActions(touchInside_ ? ControlEventTouchUpInside : ControlEventTouchUpOutside, event);
  // Reset only after sending, so actions can still read isTouchInside.
  touchInside_ = false;
}

// Unlike the others this does not check enabled, so a touch cancelled after disabling still clears
// tracking and highlight.
void Control::touchesCancelled_withEvent(const TouchSet&, Event* event) {
  if (tracking_) cancelTrackingWithEvent(event);
  tracking_ = false;
  touchInside_ = false;
  setHighlighted(false);
  sendActions(ControlEventTouchCancel, event);
}

}  // namespace ui
