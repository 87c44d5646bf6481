/*
 * Tracks damaged rectangles and repaints them with cairo into an image-surface backing store, and
 * routes touches, wheel and key input to views. invalidateRect merges damage and fires the redraw
 * request once per clean-to-dirty transition. renderChanges then lays the tree out, rebuilds the
 * store if the scale or size changed, clears and redraws each damaged area with the dimming layer,
 * and returns the repainted pixel rectangles. touchBegan hit-tests, gathers gesture recognizers
 * from the hit view up through its superviews, and stores an ActiveTouch per id; later phases look
 * it up by id and hand it to deliver, which feeds the recognizers before the view. The key window
 * is a single process-wide pointer.
 */
#include "platform/ui/Window.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "platform/ui/Application.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"

namespace ui {

namespace {
Window* gKeyWindow = nullptr;
std::function<void(Window&)>& visibilityObserver() {
  static std::function<void(Window&)> observer;
  return observer;
}
constexpr size_t kMaxDirtyRects = 16;
}  // namespace

Window::Window(const Rect& frame) : View(frame) {}

Window::~Window() {
  // A destroyed key window clears the global so keyWindow() never returns it.
  if (gKeyWindow == this) gKeyWindow = nullptr;
  if (store_) cairo_surface_destroy(store_);
}

void Window::addContentView(View& view) {
  // Expired entries are pruned on each call, and a view already listed is not added twice. A view
  // not owned by a shared_ptr gets an empty weak pointer, which the next call prunes.
  std::erase_if(contentViews_, [](const std::weak_ptr<View>& v) { return v.expired(); });
  for (const auto& known : contentViews_)
    if (known.lock().get() == &view) return;
  contentViews_.push_back(view.weak_from_this());
}

void Window::layoutSubviews() {
  // Copies: placing a view may add or remove others.
  const std::vector<std::weak_ptr<View>> content = contentViews_;
  for (const auto& weak : content) {
    std::shared_ptr<View> view = weak.lock();
    // Only views still directly in this window are re-placed; removed ones stay listed until they
    // expire.
    if (view && view->superview() == this) ViewController::placeAsWindowContent(*view, *this);
  }
}

void Window::makeKeyAndVisible() {
  // Makes this window key without notifying the previous one, and marks the whole window dirty.
  gKeyWindow = this;
  setHidden(false);
  invalidateRect(bounds());
  visibilityChanged();
}

void Window::setVisibilityObserver(std::function<void(Window&)> observer) {
  visibilityObserver() = std::move(observer);
}

void Window::visibilityChanged() {
  if (visibilityObserver()) visibilityObserver()(*this);
}

Window* Window::keyWindow() { return gKeyWindow; }

void Window::setNeedsFullRepaint() {
  fullRepaint_ = true;
  // An empty rectangle only raises needsRedraw_ and fires the request; fullRepaint_ selects the
  // area.
  invalidateRect({});
}

void Window::invalidateRect(const Rect& rect) {
  // The handler fires only on the transition; renderChanges resets needsRedraw_.
  if (!needsRedraw_) {
    needsRedraw_ = true;
    if (redrawRequest_) redrawRequest_();
  }
  if (rect.isEmpty()) return;
  Rect r = rect.intersection(bounds());
  if (r.isEmpty()) return;
  // Merge with an overlapping rectangle; past a few, repaint their union.
  for (Rect& d : dirty_) {
    // An overlapping or contained rectangle grows to the union. For example, {0,0,10,10} and a new
    // {5,5,10,10} become {0,0,15,15}. Only the first match grows, so it may then overlap others.
    if (!d.intersection(r).isEmpty() || d.unionWith(r) == d) {
      d = d.unionWith(r);
      return;
    }
  }
  dirty_.push_back(r);
  // At the 17th rectangle, all of them collapse into one bounding rectangle.
  if (dirty_.size() > kMaxDirtyRects) {
    Rect all;
    for (const Rect& d : dirty_) all = all.unionWith(d);
    dirty_ = {all};
  }
}

std::vector<Rect> Window::renderChanges(double scale) {
  if (scale <= 0) scale = 1;
  layoutIfNeeded();
  // Pixel sizes round up and are at least 1; for example, 320.5 points at scale 2 gives 641.
  const int w = std::max(1, static_cast<int>(std::ceil(bounds().width() * scale)));
  const int h = std::max(1, static_cast<int>(std::ceil(bounds().height() * scale)));
  // A missing store, or a scale or size change, rebuilds the surface, and everything is repainted
  // into it.
  if (!store_ || storeScale_ != scale || cairo_image_surface_get_width(store_) != w ||
      cairo_image_surface_get_height(store_) != h) {
    if (store_) cairo_surface_destroy(store_);
    store_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    storeScale_ = scale;
    fullRepaint_ = true;
  }
  const double dimming = dimmingAlpha();
  // Dimming covers the whole window, so any change repaints all of it.
  if (dimming != dimmingDrawn_) fullRepaint_ = true;
  dimmingDrawn_ = dimming;
  std::vector<Rect> areas;
  if (fullRepaint_)
    areas = {bounds()};
  else
    areas.swap(dirty_);
  // Cleared here too because a full repaint does not consume the dirty list.
  dirty_.clear();
  fullRepaint_ = false;
  needsRedraw_ = false;
  // A frame asked for only to composite new external pixels (a video
  // picture) repaints nothing here.
  if (areas.empty()) return {};

  std::vector<Rect> pixels;
  cairo_t* cr = cairo_create(store_);
  cairo_scale(cr, scale, scale);
  for (const Rect& a : areas) {
    // Whole pixels, so neighbouring repaints meet without seams.
    Rect px = Rect(a.x() * scale, a.y() * scale, a.width() * scale, a.height() * scale).integral();
    // Clipped to the surface, since rounding can reach past its edge.
    px = px.intersection(Rect(0, 0, w, h));
    if (px.isEmpty()) continue;
    pixels.push_back(px);
    cairo_save(cr);
    // The context is scaled, so the pixel rectangle is given back in points.
    cairo_rectangle(cr, px.x() / scale, px.y() / scale, px.width() / scale, px.height() / scale);
    cairo_clip(cr);
    // CLEAR erases the area so transparent parts do not keep old pixels before the tree is drawn
    // over it.
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    Renderer::drawViewContent(cr, *this, composited_);
    if (dimming > 0) {
      // The dimming layer is painted over the clipped area after the content, so it darkens
      // everything drawn.
      cairo_set_source_rgba(cr, 0, 0, 0, dimming);
      cairo_paint(cr);
    }
    cairo_restore(cr);
  }
  cairo_destroy(cr);
  cairo_surface_flush(store_);
  return pixels;
}

bool Window::writePNG(const std::string& path, double scale) {
  // Pending changes are rendered first, so the file shows the current state.
  renderChanges(scale);
  return cairo_surface_write_to_png(store_, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

// For example, brightness 0.5 gives (1 - 0.5) * 0.8 = 0.4.
double Window::dimmingAlpha() const { return screen_ ? (1 - screen_->brightness()) * kMaxDimming : 0; }

void Window::setComposited(bool composited) {
  composited_ = composited;
  setNeedsFullRepaint();
}

// ---- input ----

void Window::deliver(ActiveTouch& active, Touch::Phase phase, Event& event) {
  Touch& touch = *active.touch;
  touch.setPhase(phase);
  const TouchSet set{active.touch};
  for (auto& r : active.recognizers) {
    // Disabled or failed recognizers stay in the list but are skipped.
    if (!r->isEnabled() || r->state() == GestureRecognizer::State::Failed) continue;
    switch (phase) {
      case Touch::Phase::Began:
        r->touchesBegan(set, &event);
        break;
      case Touch::Phase::Moved:
        r->touchesMoved(set, &event);
        break;
      case Touch::Phase::Ended:
        r->touchesEnded(set, &event);
        break;
      default:
        r->touchesCancelled(set, &event);
        break;
    }
    const auto s = r->state();
    const bool recognised = s == GestureRecognizer::State::Began || s == GestureRecognizer::State::Changed ||
                            s == GestureRecognizer::State::Ended;
    // The first recognizing recognizer that cancels touches in its view does so once, and never on
    // Began. During the view's cancel call the phase reads Cancelled, then it is restored so later
    // recognizers see the real phase.
    if (recognised && r->cancelsTouchesInView() && !active.cancelledInView && phase != Touch::Phase::Began) {
      active.cancelledInView = true;
      touch.setPhase(Touch::Phase::Cancelled);
      if (auto v = active.view.lock()) v->touchesCancelled_withEvent(set, &event);
      touch.setPhase(phase);
    }
  }
  // Once cancelled, the view gets nothing more for this touch, not even Ended.
  if (active.cancelledInView) return;
  auto v = active.view.lock();  // also keeps it alive while it handles the touch
  if (!v) return;
  switch (phase) {
    case Touch::Phase::Began:
      v->touchesBegan_withEvent(set, &event);
      break;
    case Touch::Phase::Moved:
      v->touchesMoved_withEvent(set, &event);
      break;
    case Touch::Phase::Ended:
      v->touchesEnded_withEvent(set, &event);
      break;
    default:
      v->touchesCancelled_withEvent(set, &event);
      break;
  }
}

void Window::touchBegan(int id, Point p, int tapCount, double timestamp) {
  // A reused id cancels the touch still held under it before anything else.
  if (touches_.count(id)) touchCancelled(id, timestamp);
  // The ignoring-interaction check comes after that cancel, so the old touch still ends properly.
  if (Application::sharedApplication().isIgnoringInteractionEvents()) return;
  View* hit = hitTest_withEvent(convertPoint_fromView(p, nullptr), nullptr);
  if (!hit) return;
  auto touch = std::make_shared<Touch>();
  touch->setWindow(this);
  touch->setView(hit);
  touch->setLocation(p);
  touch->setTapCount(tapCount);
  touch->setTimestamp(timestamp);
  ActiveTouch active{touch, hit->weak_from_this(), {}, false};
  // Recognisers of the hit view and of every view above it, nearest first.
  for (View* v = hit; v; v = v->superview()) {
    for (auto& r : v->gestureRecognizers()) {
      if (!r->isEnabled()) continue;
      // The delegate can keep a recognizer out of this touch; the others are reset before they
      // join.
      if (r->delegate() && !r->delegate()->gestureRecognizer_shouldReceiveTouch(r.get(), touch.get())) continue;
      r->reset();
      active.recognizers.push_back(r);
    }
  }
  // Stored before delivery; deliver works on the map entry itself.
  auto& stored = touches_[id] = std::move(active);
  Event event({touch}, timestamp);
  deliver(stored, Touch::Phase::Began, event);
}

void Window::touchMoved(int id, Point p, double timestamp) {
  auto it = touches_.find(id);
  if (it == touches_.end()) return;
  it->second.touch->moveTo(p);
  it->second.touch->setTimestamp(timestamp);
  Event event({it->second.touch}, timestamp);
  deliver(it->second, Touch::Phase::Moved, event);
}

void Window::touchEnded(int id, Point p, double timestamp) {
  auto it = touches_.find(id);
  if (it == touches_.end()) return;
  // Removed from the map before delivery, so callbacks see the touch as gone and may reuse its id.
  ActiveTouch active = std::move(it->second);
  touches_.erase(it);
  // moveTo is called only when the end point differs from the last location.
  if (!(active.touch->locationInWindow() == p)) active.touch->moveTo(p);
  active.touch->setTimestamp(timestamp);
  Event event({active.touch}, timestamp);
  deliver(active, Touch::Phase::Ended, event);
}

void Window::touchCancelled(int id, double timestamp) {
  auto it = touches_.find(id);
  if (it == touches_.end()) return;
  ActiveTouch active = std::move(it->second);
  touches_.erase(it);
  active.touch->setTimestamp(timestamp);
  Event event({active.touch}, timestamp);
  deliver(active, Touch::Phase::Cancelled, event);
}

void Window::scrollWheel(Point p, double dx, double dy) {
  if (Application::sharedApplication().isIgnoringInteractionEvents()) return;
  View* hit = hitTest_withEvent(convertPoint_fromView(p, nullptr), nullptr);
  // A wheel event over no view is dropped.
  if (hit) hit->scrollWheel(dx, dy);
}

void Window::typeText(const std::string& text) {
  // Without a first responder, text and editing keys are dropped.
  if (firstResponder_) firstResponder_->insertText(text);
}

void Window::pressBackspace() {
  if (firstResponder_) firstResponder_->deleteBackward();
}

void Window::pressReturn() {
  if (firstResponder_) firstResponder_->insertNewline();
}

bool Window::pressKey(Key key, unsigned modifiers) {
  // Answers false when there is no first responder.
  return firstResponder_ && firstResponder_->keyPressed(key, modifiers);
}

}  // namespace ui
