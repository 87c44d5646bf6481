/*
 * Draws a ring of twelve spokes whose brightest spoke steps one place round on each timer tick.
 * startAnimating and stopAnimating flip animating_ and, when hidesWhenStopped_ is set, the hidden
 * flag. Every change that can affect spinning (start, stop, moving to a window) goes through
 * updateTimer, which creates or drops the one repeating timer. The timer only advances phase_ and
 * asks for a redraw; drawRect reads phase_ to shade the spokes.
 */
#include "platform/ui/ActivityIndicatorView.h"

#include <cairo.h>

#include <chrono>
#include <cmath>

#include "platform/base/RunLoop.h"
#include "platform/ui/AnimationClock.h"
#include "platform/ui/GraphicsContext.h"

namespace ui {

namespace {
constexpr int kSpokes = 12;
// The WhiteLarge style is a 37-point square; White and Gray are 20 points.
double sideFor(ActivityIndicatorViewStyle s) { return s == ActivityIndicatorViewStyle::WhiteLarge ? 37 : 20; }
}  // namespace

ActivityIndicatorView::ActivityIndicatorView(ActivityIndicatorViewStyle style)
    : View(Rect(0, 0, sideFor(style), sideFor(style))), style_(style) {
  setOpaque(false);
  setUserInteractionEnabled(false);
  // Starts hidden because the view starts stopped and hidesWhenStopped_ defaults to true.
  setHidden(true);
}

ActivityIndicatorView::~ActivityIndicatorView() {
  // Invalidating stops the run loop from calling a callback that captures this after the view is
  // gone.
  if (timer_) timer_->invalidate();
}

void ActivityIndicatorView::startAnimating() {
  if (animating_) return;
  animating_ = true;
  if (hidesWhenStopped_) setHidden(false);
  updateTimer();
}

void ActivityIndicatorView::stopAnimating() {
  if (!animating_) return;
  animating_ = false;
  if (hidesWhenStopped_) setHidden(true);
  updateTimer();
}

void ActivityIndicatorView::setHidesWhenStopped(bool h) {
  hidesWhenStopped_ = h;
  // While animating, the view stays visible; the new flag only shows at the next stop.
  if (!animating_) setHidden(h);
}

void ActivityIndicatorView::setActivityIndicatorViewStyle(ActivityIndicatorViewStyle s) {
  style_ = s;
  setNeedsDisplay();
}

void ActivityIndicatorView::didMoveToWindow() { updateTimer(); }

void ActivityIndicatorView::updateTimer() {
  // Spins only when all four hold: animating, in a window, AnimationClock reports presented, and a
  // main run loop exists; otherwise the wheel holds its current phase.
  const bool spin = animating_ && window() && AnimationClock::isPresented() && base::RunLoop::main();
  if (spin && !timer_) {
    std::weak_ptr<View> self = weak_from_this();
    // Period is 1000 / 12 = 83 ms by integer division, so a full turn takes about one second. If
    // the view is not owned by a shared_ptr, self starts out empty and every tick returns without
    // moving.
    timer_ = base::RunLoop::main()->scheduleTimer(std::chrono::milliseconds(1000 / kSpokes), true,
                                                  [this, self](base::Timer&) {
                                                    if (self.expired()) return;
                                                    phase_ = (phase_ + 1) % kSpokes;
                                                    setNeedsDisplay();
                                                  });
  } else if (!spin && timer_) {
    timer_->invalidate();
    timer_.reset();
  }
}

void ActivityIndicatorView::drawRect(const Rect&) {
  cairo_t* cr = GraphicsContext::current()->cairo();
  const Rect b = bounds();
  const double side = std::min(b.width(), b.height());
  const double grey = style_ == ActivityIndicatorViewStyle::Gray ? 0.5 : 1.0;
  cairo_save(cr);
  cairo_translate(cr, b.midX(), b.midY());
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_width(cr, side / 10);
  for (int i = 0; i < kSpokes; ++i) {
    // The spoke at the phase is brightest; the ones behind it fade.
    const int age = (phase_ - i + kSpokes) % kSpokes;
    // Spoke 0 points straight up, and rising angles run clockwise because y grows downward.
    const double angle = 2 * M_PI * i / kSpokes - M_PI / 2;
    cairo_set_source_rgba(cr, grey, grey, grey, 1.0 - 0.7 * age / kSpokes);
    // Each spoke runs from 25% to 45% of the shorter side out from the centre, and is a tenth of
    // that side wide.
    cairo_move_to(cr, std::cos(angle) * side * 0.25, std::sin(angle) * side * 0.25);
    cairo_line_to(cr, std::cos(angle) * side * 0.45, std::sin(angle) * side * 0.45);
    cairo_stroke(cr);
  }
  cairo_restore(cr);
}

}  // namespace ui
