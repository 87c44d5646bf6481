/*
 * Turns test calls into window events. Each touch gesture finds the view under its point by hit
 * testing first. It then feeds touch begin, move and end (or key calls) to the window, using a
 * fresh touch id and the run loop's time. Pending loop tasks run after each step, so that work a
 * handler schedules takes effect before the next step. Without a run loop, time reads 0 and
 * nothing is run. Gestures aimed at a view use the middle of the part left visible by clipping
 * ancestors.
 */
#include "platform/ui/TestDriver.h"

#include <chrono>

#include "platform/base/RunLoop.h"
#include "platform/ui/Renderer.h"

namespace ui {

TestDriver::TestDriver(Window& window, base::RunLoop* loop)
    : window_(window), loop_(loop ? loop : base::RunLoop::main()) {}

// Divides the clock's count by a million, the same scale advance uses when it turns seconds into
// microseconds.
double TestDriver::now() const { return loop_ ? loop_->now().count() / 1e6 : 0; }

void TestDriver::runPending() {
  if (loop_) loop_->runPending();
}

void TestDriver::advance(double seconds) {
  if (!loop_) return;
  // Truncates to whole microseconds, so 0.0000015 seconds becomes 1 microsecond.
  const auto d = std::chrono::microseconds(static_cast<int64_t>(seconds * 1e6));
  if (loop_->isVirtual()) {
    // Tasks queued before the wait run first, before the clock jumps past any timers.
    loop_->runPending();
    loop_->advance(d);
  } else {
    // Keeps running the loop for the time that remains until its clock reaches the deadline.
    const auto end = loop_->now() + d;
    while (loop_->now() < end) loop_->runOnce(end - loop_->now());
  }
  loop_->runPending();
}

Point TestDriver::visibleCentre(const View* view) {
  // The part of the view inside every clipping ancestor, in window space.
  Rect r = view->convertRect_toView(view->bounds(), nullptr);
  // Every ancestor that clips, by the view flag or by its layer's mask, narrows the rectangle. For
  // example, a 200-point-wide view inside a 100-point clipping parent at the same origin gets a
  // centre x of 50.
  for (const View* v = view->superview(); v; v = v->superview()) {
    if (v->clipsToBounds() || v->layer().masksToBounds())
      r = r.intersection(v->convertRect_toView(v->bounds(), nullptr));
  }
  return {r.midX(), r.midY()};
}

View* TestDriver::hitAt(Point p) const {
  // The window's hit test takes the point converted from window coordinates.
  return window_.hitTest_withEvent(window_.convertPoint_fromView(p, nullptr), nullptr);
}

View* TestDriver::tapAt(Point p, int tapCount) {
  View* hit = hitAt(p);
  // Each touch gets a new id, so successive taps and drags are never taken for one touch.
  const int id = nextTouchId_++;
  window_.touchBegan(id, p, tapCount, now());
  runPending();
  window_.touchEnded(id, p, now());
  runPending();
  return hit;
}

bool TestDriver::tap(const View* view, int tapCount) {
  if (!view || !view->window()) return false;
  // Whether the tap lands on the view is decided before it is made: the tap
  // may close what it hits (an alert's button goes with its alert).
  const Point centre = visibleCentre(view);
  View* hit = hitAt(centre);
  const bool onView = hit && hit->isDescendantOfView(view);
  tapAt(centre, tapCount);
  return onView;
}

bool TestDriver::doubleTap(const View* view) {
  // The second tap, with count 2, is made only when the first one reached the view.
  if (!tap(view, 1)) return false;
  return tap(view, 2);
}

View* TestDriver::drag(Point from, Point to, int steps) {
  View* hit = hitAt(from);
  const int id = nextTouchId_++;
  window_.touchBegan(id, from, 1, now());
  runPending();
  // At least one move is always sent. With 4 steps from (0,0) to (8,0), the moves go to x = 2, 4,
  // 6 and 8, so the last one lands on `to`.
  steps = std::max(1, steps);
  for (int i = 1; i <= steps; ++i) {
    const double f = double(i) / steps;
    window_.touchMoved(id, {from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f}, now());
    runPending();
  }
  window_.touchEnded(id, to, now());
  runPending();
  return hit;
}

View* TestDriver::dragInView(const View* view, Point from, Point to, int steps) {
  return drag(view->convertPoint_toView(from, nullptr), view->convertPoint_toView(to, nullptr), steps);
}

bool TestDriver::pressAndHold(const View* view, double seconds) {
  if (!view || !view->window()) return false;
  const Point p = visibleCentre(view);
  View* hit = hitAt(p);
  const int id = nextTouchId_++;
  window_.touchBegan(id, p, 1, now());
  // Time passes while the touch is down, so hold timers set at the touch's start can fire before
  // the release.
  advance(seconds);
  window_.touchEnded(id, p, now());
  runPending();
  return hit && hit->isDescendantOfView(view);
}

void TestDriver::typeText(const std::string& text) {
  // One character at a time, as keys arrive.
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // Finds the length of each UTF-8 character from its lead byte, so that a multi-byte character
    // is never split across two typeText calls.
    const size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
    window_.typeText(text.substr(i, len));
    i += len;
  }
  runPending();
}

void TestDriver::pressReturn() {
  window_.pressReturn();
  runPending();
}

bool TestDriver::pressKey(Key key, unsigned modifiers) {
  const bool used = window_.pressKey(key, modifiers);
  runPending();
  return used;
}

void TestDriver::pressBackspace() {
  window_.pressBackspace();
  runPending();
}

void TestDriver::scrollWheel(Point p, double dx, double dy) {
  window_.scrollWheel(p, dx, dy);
  runPending();
}

bool TestDriver::writePNG(const std::string& path, double scale) { return window_.writePNG(path, scale); }

bool TestDriver::writePNG(View& view, const std::string& path, double scale) {
  return Renderer::writePNG(view, path, scale);
}

}  // namespace ui
