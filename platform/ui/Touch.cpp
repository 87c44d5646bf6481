/*
 * Maps a touch's window-space locations into a view's space, and picks an event's touches by the
 * view they began in.
 */
#include "platform/ui/Touch.h"

#include "platform/ui/View.h"

namespace ui {

Point Touch::locationInView(const View* view) const {
  if (!view) return location_;
  return view->convertPoint_fromView(location_, nullptr);
}

Point Touch::previousLocationInView(const View* view) const {
  if (!view) return previous_;
  return view->convertPoint_fromView(previous_, nullptr);
}

void Touch::moveTo(Point locationInWindow) {
  // The old location is saved before it is overwritten, so previousLocationInView gives where the
  // last move started.
  previous_ = location_;
  location_ = locationInWindow;
}

TouchSet Event::touchesForView(const View* view) const {
  TouchSet out;
  for (const auto& t : touches_) {
    if (t->view() == view) out.push_back(t);
  }
  return out;
}

}  // namespace ui
