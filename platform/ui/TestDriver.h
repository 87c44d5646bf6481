#pragma once

#include <string>
#include <vector>

#include "platform/ui/Window.h"

namespace base {
class RunLoop;
}

namespace ui {

// Drives a window as a user would, for tests: finds views, taps them
// through hit testing (a covered or hidden view is not reached), drags,
// holds, types, lets time pass on the run loop, and renders to PNG.
// Touch times come from the run loop's clock.
class TestDriver {
 public:
  explicit TestDriver(Window& window, base::RunLoop* loop = nullptr);

  Window& window() const { return window_; }

  View* viewWithTag(int tag) const { return window_.viewWithTag(tag); }
  // The index-th view of class T, depth first, in drawing order.
  template <typename T>
  T* findView(size_t index = 0) const {
    std::vector<T*> found;
    collect<T>(&window_, found);
    return index < found.size() ? found[index] : nullptr;
  }

  // Taps the middle of the view's visible part; the touch goes wherever hit
  // testing sends it. Answers whether it reached the view (or a subview).
  bool tap(const View* view, int tapCount = 1);
  // A double tap: a tap with count 1, then one with count 2.
  bool doubleTap(const View* view);
  // Taps at a point in window coordinates; answers the view that got it.
  View* tapAt(Point p, int tapCount = 1);
  // Press at `from`, `steps` moves to `to`, release there (window points).
  View* drag(Point from, Point to, int steps = 10);
  // The same with points in `view`'s coordinates.
  View* dragInView(const View* view, Point from, Point to, int steps = 10);
  // Presses the view's middle, lets `seconds` pass, releases.
  bool pressAndHold(const View* view, double seconds);
  void typeText(const std::string& text);
  void pressReturn();
  void pressBackspace();
  // An editing key with modifiers (KeyModifierShift, KeyModifierControl).
  bool pressKey(Key key, unsigned modifiers = KeyModifierNone);
  void scrollWheel(Point p, double dx, double dy);

  // Lets time pass: a virtual clock moves by `seconds` (firing timers due);
  // a real one runs the loop for that long. Pending tasks run either way.
  void advance(double seconds);
  void runPending();

  bool writePNG(const std::string& path, double scale = 1);
  bool writePNG(View& view, const std::string& path, double scale = 1);

  // Where a tap on the view lands, in window coordinates.
  static Point visibleCentre(const View* view);

 private:
  template <typename T>
  static void collect(View* v, std::vector<T*>& out) {
    if (auto* t = dynamic_cast<T*>(v)) out.push_back(t);
    for (auto& sub : v->subviews()) collect<T>(sub.get(), out);
  }
  double now() const;
  View* hitAt(Point p) const;

  Window& window_;
  base::RunLoop* loop_;
  int nextTouchId_ = 1;
};

}  // namespace ui
