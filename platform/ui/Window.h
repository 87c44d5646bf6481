#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/View.h"

typedef struct _cairo_surface cairo_surface_t;

namespace ui {

class Screen;
class ViewController;

// The top of a view tree. It keeps the region that needs repainting, a
// backing store of the drawn tree, the keyboard focus, and turns input
// (touches, wheel, typed text) into calls on its views.
class Window : public View {
 public:
  explicit Window(const Rect& frame = {});
  ~Window() override;

  Window* asWindow() override { return this; }

  // The controller whose view is the window's content; the window keeps
  // it as long as it is the root (ViewController::setRootViewController
  // fills the slot).
  const std::shared_ptr<ViewController>& rootViewController() const { return rootViewController_; }
  void setRootViewControllerSlot(std::shared_ptr<ViewController> controller) {
    rootViewController_ = std::move(controller);
  }
  // A top-level view that fills the window (a controller's view, an
  // alert's overlay): placed again whenever the window's size changes.
  void addContentView(View& view);
  // A size change lays the content views out again for the new size.
  void layoutSubviews() override;

  void makeKeyAndVisible();
  bool isKeyWindow() const { return keyWindow() == this; }
  // Told whenever a window is made visible or hidden (main thread): the
  // window host puts a window on an external screen on that display.
  static void setVisibilityObserver(std::function<void(Window&)> observer);
  void visibilityChanged();
  static Window* keyWindow();
  Screen* screen() const { return screen_; }
  void setScreen(Screen* screen) { screen_ = screen; }

  View* firstResponder() const { return firstResponder_; }
  void setFirstResponder(View* view) { firstResponder_ = view; }

  // Repainting: views report what they change; the window paints only that.
  void invalidateRect(const Rect& rect);
  bool needsRedraw() const { return needsRedraw_; }
  // Called once each time the window goes from clean to needing a redraw.
  void setRedrawRequestHandler(std::function<void()> handler) { redrawRequest_ = std::move(handler); }
  // Forces the next renderChanges() to repaint everything.
  void setNeedsFullRepaint();
  // Lays the tree out and repaints what changed into the backing store at
  // `scale` pixels per point (all of it when the scale or size changed).
  // Answers the repainted rectangles in pixels.
  std::vector<Rect> renderChanges(double scale);
  // The backing store (ARGB32, premultiplied), after renderChanges().
  cairo_surface_t* backingStore() const { return store_; }
  bool writePNG(const std::string& path, double scale);
  // A composited window's store leaves holes where views with external
  // content are, for their real pixels to show through.
  void setComposited(bool composited);
  bool isComposited() const { return composited_; }
  // The black layer over everything (video included) that stands for the
  // screen's brightness: 0 at full brightness, kMaxDimming at none. A
  // window without a screen is not dimmed.
  static constexpr double kMaxDimming = 0.8;
  double dimmingAlpha() const;

  // Input, in window coordinates. `id` tells concurrent touches apart.
  void touchBegan(int id, Point p, int tapCount, double timestamp);
  void touchMoved(int id, Point p, double timestamp);
  void touchEnded(int id, Point p, double timestamp);
  void touchCancelled(int id, double timestamp);
  void scrollWheel(Point p, double dx, double dy);
  using View::scrollWheel;  // a window is a view too: both forms stay callable
  // Typed text and editing keys go to the first responder.
  void typeText(const std::string& text);
  void pressBackspace();
  void pressReturn();
  // Answers whether the first responder used the key.
  bool pressKey(Key key, unsigned modifiers);
  size_t activeTouchCount() const { return touches_.size(); }

 private:
  struct ActiveTouch {
    std::shared_ptr<Touch> touch;
    std::weak_ptr<View> view;  // the touch's view may go away mid-touch
    std::vector<std::shared_ptr<GestureRecognizer>> recognizers;
    bool cancelledInView = false;
  };
  void deliver(ActiveTouch& active, Touch::Phase phase, Event& event);

  Screen* screen_ = nullptr;
  std::shared_ptr<ViewController> rootViewController_;
  std::vector<std::weak_ptr<View>> contentViews_;
  View* firstResponder_ = nullptr;
  std::vector<Rect> dirty_;
  bool needsRedraw_ = true;
  bool fullRepaint_ = true;
  cairo_surface_t* store_ = nullptr;
  double storeScale_ = 0;
  bool composited_ = false;
  double dimmingDrawn_ = 0;  // the dimming the backing store holds
  std::map<int, ActiveTouch> touches_;
  std::function<void()> redrawRequest_;
};

}  // namespace ui
