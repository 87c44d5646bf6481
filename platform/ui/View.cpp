/*
 * Implements the view tree: geometry derived from bounds, centre and transform, repaint
 * bookkeeping that reports damaged rectangles to the window at the top of the tree, lazy layout
 * with autoresizing, subview insertion and removal with move notifications, hit testing, touch
 * forwarding, gesture recogniser ownership and first-responder focus. The frame is never stored;
 * setFrame works back from it to a bounds size and a centre. Changes that alter the covered area
 * invalidate before and after the change, so both the old and the new area repaint. Layout runs
 * only where setNeedsLayout left a flag, when layoutIfNeeded walks down the tree.
 */
#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/AnimationClock.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Window.h"

namespace ui {

// A new view has no superview, so the invalidation inside setFrame finds no window and does
// nothing.
View::View(const Rect& frame) { setFrame(frame); }

View::~View() {
  // Subviews may outlive this view through other owners, so their back pointers are cleared.
  for (auto& sub : subviews_) sub->superview_ = nullptr;
  // A recogniser may be kept by someone else after its view is gone.
  for (auto& r : recognizers_) r->setView(nullptr);
}

// ---- geometry ----

Rect View::frame() const {
  // The frame is the bounds rectangle mapped through the transform into the superview's space.
  const Rect local(bounds_.x(), bounds_.y(), bounds_.width(), bounds_.height());
  return transformToSuperview().apply(local);
}

void View::setFrame(const Rect& frame) {
  if (frame == this->frame()) return;  // laid out again where it is: nothing moves
  AnimationClock::willChange(*this);
  // The old area is invalidated before any field changes, and didChangeAppearance invalidates the
  // new area after.
  willChangeAppearance();
  const Size oldSize = bounds_.size;
  const AffineTransform& t = transform_;
  const auto zero = [](double v) { return std::fabs(v) < 1e-9; };
  // Scale only, with no shear or turn: each bounds side is the frame side divided by its scale.
  // Example: a frame 200 by 100 with a = 2 and d = 1 gives bounds 100 by 100.
  if (zero(t.b) && zero(t.c) && !zero(t.a) && !zero(t.d)) {
    bounds_.size = {frame.width() / std::fabs(t.a), frame.height() / std::fabs(t.d)};
  } else if (zero(t.a) && zero(t.d) && !zero(t.b) && !zero(t.c)) {
    // A quarter turn: the frame's sides are the bounds' sides swapped.
    bounds_.size = {frame.height() / std::fabs(t.b), frame.width() / std::fabs(t.c)};
  }  // any other turn keeps the bounds and only moves the centre
  // The centre follows the frame's midpoint whatever the transform.
  center_ = {frame.midX(), frame.midY()};
  didChangeAppearance();
  // Only a real size change relayouts and autoresizes subviews; a pure move does neither.
  if (!(oldSize == bounds_.size)) resizeSubviews(oldSize);
}

void View::setBounds(const Rect& bounds) {
  willChangeAppearance();
  const Size oldSize = bounds_.size;
  // Moving the bounds origin shifts where subviews show, but only a size change resizes them.
  bounds_ = bounds;
  didChangeAppearance();
  if (!(oldSize == bounds_.size)) resizeSubviews(oldSize);
}

void View::setCenter(Point center) {
  AnimationClock::willChange(*this);
  willChangeAppearance();
  center_ = center;
  didChangeAppearance();
}

// The bounds and centre stay as they are, so the frame changes while subviews are not resized.
void View::setTransform(const AffineTransform& t) {
  willChangeAppearance();
  transform_ = t;
  didChangeAppearance();
}

AffineTransform View::transformToSuperview() const {
  // p' = center + T (p - middle of bounds)
  const double mx = bounds_.x() + bounds_.width() / 2, my = bounds_.y() + bounds_.height() / 2;
  // Example: bounds 0,0,100,50, centre 200,100 and the identity transform take point 0,0 to
  // -50,-25 and then to 150,75.
  return AffineTransform::translation(-mx, -my)
      .concat(transform_)
      .concat(AffineTransform::translation(center_.x, center_.y));
}

AffineTransform View::presentationTransformToSuperview() const {
  // The same mapping with the animated centre, so repaints follow what is on screen mid-animation.
  const Point c = presentationCenter();
  const double mx = bounds_.x() + bounds_.width() / 2, my = bounds_.y() + bounds_.height() / 2;
  return AffineTransform::translation(-mx, -my).concat(transform_).concat(AffineTransform::translation(c.x, c.y));
}

void View::setPresentation(double alpha, const Point* center) {
  // Invalidated both before and after the change, so the old and the new place on screen each
  // repaint.
  invalidateSubtreePresented();
  presAlpha_ = alpha;
  // A null centre clears the override, and presentationCenter returns the model centre.
  hasPresCenter_ = center != nullptr;
  if (center) presCenter_ = *center;
  invalidateSubtreePresented();
}

AffineTransform View::transformToRoot() const {
  AffineTransform m;
  // The loop stops before the root's own transform, so root space is the root's bounds space.
  for (const View* v = this; v->superview_; v = v->superview_) m = m.concat(v->transformToSuperview());
  return m;
}

Point View::convertPoint_toView(Point p, const View* view) const {
  const Point inRoot = transformToRoot().apply(p);
  // Goes through the shared root space: in with this view's chain, out with the inverse of the
  // target's chain.
  return view ? view->transformToRoot().inverted().apply(inRoot) : inRoot;
}

Point View::convertPoint_fromView(Point p, const View* view) const {
  const Point inRoot = view ? view->transformToRoot().apply(p) : p;
  return transformToRoot().inverted().apply(inRoot);
}

Rect View::convertRect_toView(const Rect& r, const View* view) const {
  AffineTransform m = transformToRoot();
  if (view) m = m.concat(view->transformToRoot().inverted());
  return m.apply(r);
}

Rect View::convertRect_fromView(const Rect& r, const View* view) const {
  AffineTransform m = view ? view->transformToRoot() : AffineTransform{};
  m = m.concat(transformToRoot().inverted());
  return m.apply(r);
}

// ---- appearance ----

void View::setHidden(bool hidden) {
  // Hiding invalidates before the flag is set and showing after it is cleared, because
  // invalidation skips hidden views.
  if (hidden == hidden_) return;
  if (hidden) willChangeAppearance();
  hidden_ = hidden;
  if (!hidden) didChangeAppearance();
  // Only a view that answers asWindow is told about its own visibility change.
  if (Window* window = asWindow()) window->visibilityChanged();
}

void View::setAlpha(double alpha) {
  // Clamped first. Example: alpha 1 set to 1.5 clamps to 1 and returns early.
  alpha = std::clamp(alpha, 0.0, 1.0);
  if (alpha == alpha_) return;
  AnimationClock::willChange(*this);
  alpha_ = alpha;
  // Alpha does not move anything, so one invalidation of the subtree is enough.
  invalidateSubtree();
}

void View::setBackgroundColor(const Color& color) {
  if (backgroundColor_ == color) return;  // an unchanged value repaints nothing
  backgroundColor_ = color;
  setNeedsDisplay();
}

void View::setClipsToBounds(bool clips) {
  if (clipsToBounds_ == clips) return;
  willChangeAppearance();
  clipsToBounds_ = clips;
  didChangeAppearance();
}

View* View::viewWithTag(int tag) {
  // Depth first, this view before its subviews and earlier subviews first; tag 0 matches any view
  // whose tag was never set.
  if (tag_ == tag) return this;
  for (auto& sub : subviews_) {
    if (View* v = sub->viewWithTag(tag)) return v;
  }
  return nullptr;
}

Rect View::visualBounds() const {
  Rect r = bounds_;
  // A shadow grows the box. Example: bounds 0,0,10,10 with offset 0,2 and outset 3 give a union
  // from -3,-1 to 13,15.
  const double outset = layer_.shadowOutset();
  if (outset > 0)
    r = r.unionWith(r.offsetBy(layer_.shadowOffset().width, layer_.shadowOffset().height).insetBy(-outset, -outset));
  return r;
}

// ---- repaint bookkeeping ----

void View::invalidateRectInSelf(const Rect& r) {
  Window* w = window();
  // Without a window nothing shows; an empty rectangle repaints nothing.
  if (!w || r.isEmpty()) return;
  // Something hidden up the tree draws nothing.
  for (const View* v = this; v; v = v->superview_) {
    if (v->hidden_) return;
  }
  // Mapped into window space, snapped with integral() and grown by one unit on every side.
  w->invalidateRect(convertRect_toView(r, nullptr).integral().insetBy(-1, -1));
}

void View::invalidateSubtreePresented() {
  // Where the view shows now, which an animation may have moved off its
  // model place.
  Window* w = window();
  // Only this view's hidden flag is checked here; the recursion skips hidden subviews.
  if (!w || hidden_) return;
  // Built up the chain from presentation transforms and stopped below the root, as transformToRoot
  // does, so animated ancestors count too.
  AffineTransform m = presentationTransformToSuperview();
  for (const View* v = superview_; v && v->superview_; v = v->superview_)
    m = m.concat(v->presentationTransformToSuperview());
  w->invalidateRect(m.apply(visualBounds()).integral().insetBy(-1, -1));
  for (auto& sub : subviews_) {
    if (!sub->hidden_) sub->invalidateSubtreePresented();
  }
}

void View::invalidateSubtree() {
  // Each visible view invalidates its own visualBounds, so drawing that spills past a parent's
  // bounds is still covered; hidden subviews and all below them are skipped.
  if (hidden_ || !window()) return;
  invalidateRectInSelf(visualBounds());
  for (auto& sub : subviews_) {
    if (!sub->hidden_) sub->invalidateSubtree();
  }
}

// Both do the same; callers bracket a change with them so the covered area is invalidated before
// and after it.
void View::willChangeAppearance() { invalidateSubtree(); }
void View::didChangeAppearance() { invalidateSubtree(); }

void View::setNeedsDisplay() { invalidateRectInSelf(visualBounds()); }

void View::setNeedsDisplayInRect(const Rect& rect) { invalidateRectInSelf(rect); }

void View::drawRect(const Rect&) {}

void View::drawExternalContent(cairo_t*, const Rect&) {}
void View::drawExternalContentGL(const Rect&, Size) {}

Rect View::externalContentDamage(const Rect& pixels, Size) { return pixels; }

void View::setNeedsLayout() {
  needsLayout_ = true;
  // The flag is set even without a window; the next layoutIfNeeded picks it up.
  if (Window* w = window()) w->invalidateRect({});  // the next frame lays out
}

void View::layoutIfNeeded() {
  // The flag is cleared before layoutSubviews, so a layout that asks for layout again leaves the
  // request for a later pass instead of looping.
  if (needsLayout_) {
    needsLayout_ = false;
    layoutSubviews();
  }
  // Copy: a layout may add or remove views. Most frames lay nothing out
  // and walk the tree without one (a copy is an allocation per view).
  if (!subtreeNeedsLayout(false)) return;
  const auto subs = subviews_;
  for (auto& sub : subs) sub->layoutIfNeeded();
}

bool View::subtreeNeedsLayout(bool self) const {
  // The root call passes false because layoutIfNeeded has just handled its own flag.
  if (self && needsLayout_) return true;
  for (const auto& sub : subviews_)
    if (sub->subtreeNeedsLayout(true)) return true;
  return false;
}

void View::layoutSubviews() {}

Size View::sizeThatFits(Size) const { return bounds_.size; }

void View::sizeToFit() {
  // Keeps the frame's origin and takes the fitted size; setFrame turns it back into a bounds size
  // through the transform.
  const Size s = sizeThatFits(bounds_.size);
  const Rect f = frame();
  setFrame(Rect(f.origin, s));
}

void View::resizeSubviews(Size oldSize) {
  setNeedsLayout();
  if (!autoresizesSubviews_) return;
  for (auto& sub : subviews_) sub->applyAutoresizing(oldSize, bounds_.size);
}

namespace {

// Shares `delta` among the flexible parts of one axis in proportion to their
// current lengths (equally when all are zero).
void distribute(double delta, bool flexA, double& a, bool flexB, double& b, bool flexC, double& c) {
  // Example: delta 30 shared between a flexible left margin of 10 and a flexible width of 20 gives
  // a total of 30, so the left grows by 10 and the width by 20.
  const double total = (flexA ? a : 0) + (flexB ? b : 0) + (flexC ? c : 0);
  const int count = int(flexA) + int(flexB) + int(flexC);
  if (count == 0) return;
  auto share = [&](bool flex, double len) {
    if (!flex) return 0.0;
    // When every flexible part has zero length, delta is split equally.
    return total > 0 ? delta * len / total : delta / count;
  };
  const double da = share(flexA, a), db = share(flexB, b), dc = share(flexC, c);
  // All shares come from the old lengths before any is added.
  a += da, b += db, c += dc;
}

}  // namespace

void View::applyAutoresizing(Size oldSuper, Size newSuper) {
  const unsigned m = autoresizingMask_;
  if (m == ViewAutoresizingNone) return;
  Rect f = frame();
  // Margins are measured against the old superview size. Example: a superview growing from 100 to
  // 140 wide, with the view at x 10, width 50 and only a flexible width, keeps its right margin at
  // 40 and grows to width 90.
  double left = f.x(), width = f.width(), right = oldSuper.width - f.maxX();
  distribute(newSuper.width - oldSuper.width, m & ViewAutoresizingFlexibleLeftMargin, left,
             m & ViewAutoresizingFlexibleWidth, width, m & ViewAutoresizingFlexibleRightMargin, right);
  double top = f.y(), height = f.height(), bottom = oldSuper.height - f.maxY();
  distribute(newSuper.height - oldSuper.height, m & ViewAutoresizingFlexibleTopMargin, top,
             m & ViewAutoresizingFlexibleHeight, height, m & ViewAutoresizingFlexibleBottomMargin, bottom);
  // Only the left, top, width and height are used, with sizes clamped at zero; the right and
  // bottom only take up their share.
  setFrame(Rect(left, top, std::max(0.0, width), std::max(0.0, height)));
}

// ---- tree ----

Window* View::window() const {
  const View* v = this;
  while (v->superview_) v = v->superview_;
  // The view at the top of the superview chain answers asWindow; a tree that does not end in a
  // window gives null.
  return const_cast<View*>(v)->asWindow();
}

bool View::isDescendantOfView(const View* view) const {
  // A view counts as its own descendant.
  for (const View* v = this; v; v = v->superview_) {
    if (v == view) return true;
  }
  return false;
}

void View::detachFromSuperview() {
  // The subview invalidates while still attached, so its old area repaints, and willRemoveSubview
  // sees it before it leaves the list.
  View* parent = superview_;
  if (!parent) return;
  invalidateSubtree();
  parent->willRemoveSubview(this);
  auto& subs = parent->subviews_;
  // Removal by pointer; callers hold a strong reference because this may drop the last one.
  subs.erase(std::remove_if(subs.begin(), subs.end(), [this](const auto& v) { return v.get() == this; }), subs.end());
  superview_ = nullptr;
}

void View::notifyMovedToWindow(Window* oldWindow) {
  Window* now = window();
  // Nothing runs when the window is unchanged, as in a move between two parents in the same
  // window.
  if (now == oldWindow) return;
  // Focus inside the subtree is cleared from the old window, so that window's first responder does
  // not stay on a view that has left its tree.
  if (oldWindow && oldWindow->firstResponder() && oldWindow->firstResponder()->isDescendantOfView(this)) {
    oldWindow->setFirstResponder(nullptr);
  }
  didMoveToWindow();
  // Every subview is compared with the same old window, so the whole subtree gets didMoveToWindow.
  for (auto& sub : subviews_) sub->notifyMovedToWindow(oldWindow);
}

void View::insertSubview_atIndex(const std::shared_ptr<View>& view, size_t index) {
  // Null, this view itself and any ancestor are refused, since each would make a cycle.
  if (!view || view.get() == this || isDescendantOfView(view.get())) return;
  auto keep = view;  // it may be held only by its old superview
  Window* oldWindow = view->window();
  const bool sameParent = view->superview_ == this;
  // Reinserting under the same parent only reorders, so no superview callbacks run.
  if (!sameParent) view->willMoveToSuperview(this);
  view->detachFromSuperview();
  // An index past the end appends.
  index = std::min(index, subviews_.size());
  subviews_.insert(subviews_.begin() + static_cast<long>(index), view);
  view->superview_ = this;
  // Invalidated after the insertion so the new place repaints; detaching already invalidated the
  // old one.
  view->invalidateSubtree();
  if (!sameParent) view->didMoveToSuperview();
  view->notifyMovedToWindow(oldWindow);
}

void View::addSubview(const std::shared_ptr<View>& view) {
  // Re-adding a subview moves it to the front.
  insertSubview_atIndex(view, subviews_.size());
}

void View::insertSubview_aboveSubview(const std::shared_ptr<View>& view, const View* sibling) {
  auto it = std::find_if(subviews_.begin(), subviews_.end(), [sibling](const auto& v) { return v.get() == sibling; });
  if (it == subviews_.end()) return addSubview(view);
  // The index is taken while the view may still be in the list; if it sits earlier, its removal
  // shifts the slot down by one. Example: moving V above B in A, V, B gives index 3, then 2, and
  // the result is A, B, V.
  size_t index = static_cast<size_t>(it - subviews_.begin()) + 1;
  if (view->superview_ == this) {
    auto own = std::find(subviews_.begin(), subviews_.end(), view);
    if (static_cast<size_t>(own - subviews_.begin()) < index) --index;
  }
  insertSubview_atIndex(view, index);
}

void View::insertSubview_belowSubview(const std::shared_ptr<View>& view, const View* sibling) {
  auto it = std::find_if(subviews_.begin(), subviews_.end(), [sibling](const auto& v) { return v.get() == sibling; });
  // An unknown sibling sends the view to the back.
  if (it == subviews_.end()) return insertSubview_atIndex(view, 0);
  size_t index = static_cast<size_t>(it - subviews_.begin());
  if (view->superview_ == this) {
    auto own = std::find(subviews_.begin(), subviews_.end(), view);
    if (static_cast<size_t>(own - subviews_.begin()) < index) --index;
  }
  insertSubview_atIndex(view, index);
}

void View::removeFromSuperview() {
  if (!superview_) return;
  // Keeps this view alive while the parent's list drops its reference.
  auto keep = shared_from_this();
  Window* oldWindow = window();
  // Superview callbacks reach this view only; subviews hear of the move only through
  // notifyMovedToWindow.
  willMoveToSuperview(nullptr);
  detachFromSuperview();
  didMoveToSuperview();
  notifyMovedToWindow(oldWindow);
}

void View::bringSubviewToFront(const View* view) {
  auto it = std::find_if(subviews_.begin(), subviews_.end(), [view](const auto& v) { return v.get() == view; });
  if (it == subviews_.end()) return;
  auto keep = *it;
  subviews_.erase(it);
  // Last in the list draws on top and is hit first.
  subviews_.push_back(keep);
  keep->invalidateSubtree();
}

void View::sendSubviewToBack(const View* view) {
  auto it = std::find_if(subviews_.begin(), subviews_.end(), [view](const auto& v) { return v.get() == view; });
  if (it == subviews_.end()) return;
  auto keep = *it;
  subviews_.erase(it);
  subviews_.insert(subviews_.begin(), keep);
  keep->invalidateSubtree();
}

void View::willMoveToSuperview(View*) {}
void View::didMoveToSuperview() {}
void View::didMoveToWindow() {}
void View::willRemoveSubview(View*) {}

// ---- hit testing and touches ----

bool View::pointInside_withEvent(Point p, const Event*) const { return bounds_.contains(p); }

View* View::hitTest_withEvent(Point p, const Event* event) {
  // Nearly transparent views, with alpha under 0.01, are skipped as if hidden.
  if (hidden_ || alpha_ < 0.01 || !userInteractionEnabled_) return nullptr;
  if (!pointInside_withEvent(p, event)) return nullptr;
  // Last subview first, to match drawing order; the point is mapped into each subview's bounds
  // space through the inverse of its transform to the superview.
  for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
    View* sub = it->get();
    const Point q = sub->transformToSuperview().inverted().apply(p);
    if (View* hit = sub->hitTest_withEvent(q, event)) return hit;
  }
  return this;
}

void View::touchesBegan_withEvent(const TouchSet& t, Event* e) {
  // Touches travel up the chain until a view overrides them; at the root they are dropped.
  if (superview_) superview_->touchesBegan_withEvent(t, e);
}
void View::touchesMoved_withEvent(const TouchSet& t, Event* e) {
  if (superview_) superview_->touchesMoved_withEvent(t, e);
}
void View::touchesEnded_withEvent(const TouchSet& t, Event* e) {
  if (superview_) superview_->touchesEnded_withEvent(t, e);
}
void View::touchesCancelled_withEvent(const TouchSet& t, Event* e) {
  if (superview_) superview_->touchesCancelled_withEvent(t, e);
}

bool View::scrollWheel(double dx, double dy) { return superview_ ? superview_->scrollWheel(dx, dy) : false; }

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer) {
  if (!recognizer) return;
  // A recogniser belongs to one view, so it is first taken from its old one.
  if (recognizer->view() && recognizer->view() != this) recognizer->view()->removeGestureRecognizer(recognizer.get());
  // Adding it twice keeps a single entry.
  if (std::find(recognizers_.begin(), recognizers_.end(), recognizer) == recognizers_.end()) {
    recognizers_.push_back(recognizer);
  }
  recognizer->setView(this);
}

void View::removeGestureRecognizer(const GestureRecognizer* recognizer) {
  auto it = std::find_if(recognizers_.begin(), recognizers_.end(),
                         [recognizer](const auto& r) { return r.get() == recognizer; });
  if (it == recognizers_.end()) return;
  (*it)->setView(nullptr);
  recognizers_.erase(it);
}

// ---- first responder ----

bool View::becomeFirstResponder() {
  Window* w = window();
  if (!w || !canBecomeFirstResponder()) return false;
  // Already first responder: success without asking anyone to resign.
  if (w->firstResponder() == this) return true;
  if (View* old = w->firstResponder()) {
    // The current responder may refuse, and focus then stays where it is.
    if (!old->resignFirstResponder()) return false;
  }
  w->setFirstResponder(this);
  return true;
}

bool View::resignFirstResponder() {
  Window* w = window();
  if (w && w->firstResponder() == this) w->setFirstResponder(nullptr);
  // The base view agrees to resign even when it is not first responder.
  return true;
}

bool View::isFirstResponder() const {
  Window* w = window();
  return w && w->firstResponder() == this;
}

bool View::endEditing(bool force) {
  Window* w = window();
  View* responder = w ? w->firstResponder() : nullptr;
  // No responder, or one outside this view, counts as success.
  if (!responder || !responder->isDescendantOfView(this)) return true;
  if (responder->resignFirstResponder()) return true;
  // With force, focus is cleared in the window even though the responder refused.
  if (force) {
    w->setFirstResponder(nullptr);
    return true;
  }
  return false;
}

void View::insertText(const std::string&) {}
bool View::keyPressed(Key, unsigned) { return false; }
void View::deleteBackward() {}
void View::insertNewline() {}

}  // namespace ui
