#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Key.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Touch.h"

typedef struct _cairo cairo_t;

namespace ui {

class GestureRecognizer;
class Window;

enum AutoresizingMask : unsigned {
  ViewAutoresizingNone = 0,
  ViewAutoresizingFlexibleLeftMargin = 1 << 0,
  ViewAutoresizingFlexibleWidth = 1 << 1,
  ViewAutoresizingFlexibleRightMargin = 1 << 2,
  ViewAutoresizingFlexibleTopMargin = 1 << 3,
  ViewAutoresizingFlexibleHeight = 1 << 4,
  ViewAutoresizingFlexibleBottomMargin = 1 << 5,
};

// A rectangle of the screen that draws itself and takes touches. Views form
// a tree: a view holds its subviews strongly and its superview by a plain
// pointer. Views are made with std::make_shared. Main thread only.
//
// Geometry: `bounds` is the view's own coordinate space, `center` its
// place in the superview, `transform` turns it about its centre; `frame`
// is the box it covers in the superview.
class View : public std::enable_shared_from_this<View> {
 public:
  explicit View(const Rect& frame = {});
  virtual ~View();
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  // Geometry.
  Rect frame() const;
  void setFrame(const Rect& frame);
  Rect bounds() const { return bounds_; }
  void setBounds(const Rect& bounds);
  Point center() const { return center_; }
  void setCenter(Point center);
  const AffineTransform& transform() const { return transform_; }
  void setTransform(const AffineTransform& t);
  double contentScaleFactor() const { return contentScaleFactor_; }
  void setContentScaleFactor(double s) { contentScaleFactor_ = s > 0 ? s : 1; }

  // Appearance.
  bool isHidden() const { return hidden_; }
  void setHidden(bool hidden);
  double alpha() const { return alpha_; }
  void setAlpha(double alpha);
  const Color& backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(const Color& color);
  bool isOpaque() const { return opaque_; }
  void setOpaque(bool opaque) { opaque_ = opaque; }
  bool clipsToBounds() const { return clipsToBounds_; }
  void setClipsToBounds(bool clips);
  Layer& layer() { return layer_; }
  const Layer& layer() const { return layer_; }

  int tag() const { return tag_; }
  void setTag(int tag) { tag_ = tag; }
  // This view or the first of its descendants (depth first) with the tag.
  View* viewWithTag(int tag);
  bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
  void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }
  bool isMultipleTouchEnabled() const { return multipleTouchEnabled_; }
  void setMultipleTouchEnabled(bool enabled) { multipleTouchEnabled_ = enabled; }
  unsigned autoresizingMask() const { return autoresizingMask_; }
  void setAutoresizingMask(unsigned mask) { autoresizingMask_ = mask; }
  bool autoresizesSubviews() const { return autoresizesSubviews_; }
  void setAutoresizesSubviews(bool v) { autoresizesSubviews_ = v; }

  // The tree.
  View* superview() const { return superview_; }
  const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
  void addSubview(const std::shared_ptr<View>& view);
  void insertSubview_atIndex(const std::shared_ptr<View>& view, size_t index);
  void insertSubview_aboveSubview(const std::shared_ptr<View>& view, const View* sibling);
  void insertSubview_belowSubview(const std::shared_ptr<View>& view, const View* sibling);
  void removeFromSuperview();
  void bringSubviewToFront(const View* view);
  void sendSubviewToBack(const View* view);
  bool isDescendantOfView(const View* view) const;
  Window* window() const;
  virtual Window* asWindow() { return nullptr; }

  // Drawing and layout.
  void setNeedsDisplay();
  void setNeedsDisplayInRect(const Rect& rect);
  // Draws the view's own content in its bounds; the background is already
  // painted. The current GraphicsContext is the one to draw into.
  virtual void drawRect(const Rect& rect);
  void setNeedsLayout();
  void layoutIfNeeded();
  virtual void layoutSubviews();
  virtual Size sizeThatFits(Size size) const;
  void sizeToFit();
  // Views whose pixels come from elsewhere (a video surface) answer true;
  // the drawn tree leaves their area transparent and the window composites
  // their pixels under it. drawExternalContent() paints a still of them
  // when the tree is rendered to an image.
  virtual bool hasExternalContent() const { return false; }
  virtual void drawExternalContent(cairo_t* cr, const Rect& bounds);
  // In an on-screen window: draws the external pixels with OpenGL ES into
  // `pixels` of the framebuffer (origin top-left, `framebuffer` high), under
  // the drawn tree. The window's GL context is current. A window that keeps
  // its last frame draws only what changed: the scissor test is then on and
  // its box holds the frame's changes; a view keeps inside that box (or at
  // least inside `pixels`, which the box then holds whole).
  virtual void drawExternalContentGL(const Rect& pixels, Size framebuffer);
  // The part of `pixels` (as drawExternalContentGL() gets it) whose external
  // pixels changed since the window last drew them; empty when none did.
  // Asked once per frame, before the frame is drawn, by a window that keeps
  // its last frame. All of `pixels` unless a view knows better.
  virtual Rect externalContentDamage(const Rect& pixels, Size framebuffer);
  // Whether drawExternalContentGL() writes every pixel it is given, opaque:
  // a window such a view covers need not clear its framebuffer first.
  virtual bool externalContentIsOpaque() const { return false; }

  // Coordinates. A null view means the window (the top of the tree).
  Point convertPoint_toView(Point p, const View* view) const;
  Point convertPoint_fromView(Point p, const View* view) const;
  Rect convertRect_toView(const Rect& r, const View* view) const;
  Rect convertRect_fromView(const Rect& r, const View* view) const;
  // From this view's bounds space to the top of its tree.
  AffineTransform transformToRoot() const;
  // From bounds space to the superview's bounds space.
  AffineTransform transformToSuperview() const;

  // What is on screen while an animation runs in a window: the alpha and
  // centre between their old and new values. Without one, the model values.
  double presentationAlpha() const { return presAlpha_ < 0 ? alpha_ : presAlpha_; }
  Point presentationCenter() const { return hasPresCenter_ ? presCenter_ : center_; }
  AffineTransform presentationTransformToSuperview() const;
  // Set by the animation clock; a negative alpha or no centre ends it.
  void setPresentation(double alpha, const Point* center);

  // Hit testing: the deepest visible, interactive view under the point
  // (in this view's coordinates), later subviews first.
  virtual View* hitTest_withEvent(Point p, const Event* event);
  virtual bool pointInside_withEvent(Point p, const Event* event) const;

  // Touches. By default a view hands them on to its superview.
  virtual void touchesBegan_withEvent(const TouchSet& touches, Event* event);
  virtual void touchesMoved_withEvent(const TouchSet& touches, Event* event);
  virtual void touchesEnded_withEvent(const TouchSet& touches, Event* event);
  virtual void touchesCancelled_withEvent(const TouchSet& touches, Event* event);
  // The wheel moved over the view; answers whether it used the scroll. By
  // default the superview gets it.
  virtual bool scrollWheel(double dx, double dy);

  void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
  void removeGestureRecognizer(const GestureRecognizer* recognizer);
  const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return recognizers_; }

  // First responder (keyboard focus).
  virtual bool canBecomeFirstResponder() const { return false; }
  virtual bool becomeFirstResponder();
  virtual bool resignFirstResponder();
  bool isFirstResponder() const;
  // Asks the first responder inside this view to resign.
  bool endEditing(bool force);
  // Text typed while this view is first responder.
  virtual void insertText(const std::string& text);
  // An editing key (arrows, Home, End, Delete, Control shortcuts); answers
  // whether the view used it.
  virtual bool keyPressed(Key key, unsigned modifiers);
  virtual void deleteBackward();
  virtual void insertNewline();

  // Animations: changes made between begin and commit are animated in a
  // window; everywhere the new values hold at once.
  static void beginAnimations_context(const std::string& name, void* context);
  static void setAnimationDuration(double seconds);
  static void setAnimationDelay(double seconds);
  static void setAnimationDidStopHandler(std::function<void(const std::string& name, bool finished)> handler);
  static void commitAnimations();
  static void animateWithDuration_animations(double seconds, const std::function<void()>& animations);
  static void animateWithDuration_animations_completion(double seconds, const std::function<void()>& animations,
                                                        std::function<void(bool finished)> completion);
  static void setAnimationsEnabled(bool enabled);
  static bool areAnimationsEnabled();

  // Repaint bookkeeping, for subclasses and Layer: call will...() before a
  // change that moves or grows what the view covers, did...() after.
  void willChangeAppearance();
  void didChangeAppearance();
  // The box the view's drawing may cover, shadow included, in its own space
  // (views that draw past their bounds say how far).
  virtual Rect visualBounds() const;

 protected:
  virtual void willMoveToSuperview(View* newSuperview);
  virtual void didMoveToSuperview();
  virtual void didMoveToWindow();
  virtual void willRemoveSubview(View* subview);

 private:
  void invalidateSubtree();
  void invalidateSubtreePresented();
  void invalidateRectInSelf(const Rect& r);
  void detachFromSuperview();
  void notifyMovedToWindow(Window* oldWindow);
  void resizeSubviews(Size oldSize);
  void applyAutoresizing(Size oldSuperSize, Size newSuperSize);
  bool needsLayoutSelf() const { return needsLayout_; }
  // Whether this view (when `self`) or any below it waits for a layout.
  bool subtreeNeedsLayout(bool self) const;

  Rect bounds_;
  Point center_;
  AffineTransform transform_;
  double contentScaleFactor_ = 1;
  bool hidden_ = false;
  double alpha_ = 1;
  Color backgroundColor_ = Color::clearColor();
  bool opaque_ = true;
  bool clipsToBounds_ = false;
  Layer layer_{*this};
  int tag_ = 0;
  bool userInteractionEnabled_ = true;
  bool multipleTouchEnabled_ = false;
  unsigned autoresizingMask_ = ViewAutoresizingNone;
  bool autoresizesSubviews_ = true;
  bool needsLayout_ = true;
  View* superview_ = nullptr;
  std::vector<std::shared_ptr<View>> subviews_;
  double presAlpha_ = -1;
  bool hasPresCenter_ = false;
  Point presCenter_;
  std::vector<std::shared_ptr<GestureRecognizer>> recognizers_;
};

}  // namespace ui
