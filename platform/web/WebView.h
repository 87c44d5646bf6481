#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/View.h"
#include "platform/web/WebViewDelegate.h"

namespace web {

class MainContextPump;

// A view showing web pages, rendered by a real web engine in processes of
// its own (WPE WebKit). The engine draws off-screen into shared memory;
// each finished picture is copied once and drawn as the view's content,
// so it composites with the rest of the tree in a window and in a PNG.
// The engine's GLib main context turns on the main run loop (see
// MainContextPump). Touches become clicks (a tap) or scrolling (a drag);
// the wheel scrolls.
//
// The engine (and its processes) starts with the first load made while the
// view is shown: in a window with no hidden view above it. A load asked
// for before waits for that, so a page kept hidden costs nothing.
//
// Every navigation asks the delegate first; what it refuses is never
// requested. Main thread only; a main run loop must exist.
class WebView : public ui::View {
 public:
  explicit WebView(const ui::Rect& frame = {});
  ~WebView() override;

  WebViewDelegate* delegate() const { return delegate_; }
  void setDelegate(WebViewDelegate* delegate) { delegate_ = delegate; }  // not retained

  // Loads an address (after the delegate agrees).
  void loadRequest(const std::string& url);
  // Shows a document made by the program; it is not a navigation the
  // delegate is asked about. `baseURL` resolves its relative references.
  void loadHTMLString(const std::string& html, const std::string& baseURL);
  // Runs a script in the page; `done` (optional) hears its value as text,
  // or nullopt when it did not run or threw.
  void runScript(const std::string& script, std::function<void(std::optional<std::string> value)> done = {});

  // The address of the page shown (empty before any).
  std::string url() const;
  bool isLoading() const;
  // Pictures the engine delivered so far (0: nothing drawn yet).
  uint64_t framesReceived() const { return frames_; }

  void drawRect(const ui::Rect& rect) override;
  void didMoveToWindow() override;
  void layoutSubviews() override;
  void touchesBegan_withEvent(const ui::TouchSet& touches, ui::Event* event) override;
  void touchesMoved_withEvent(const ui::TouchSet& touches, ui::Event* event) override;
  void touchesEnded_withEvent(const ui::TouchSet& touches, ui::Event* event) override;
  void touchesCancelled_withEvent(const ui::TouchSet& touches, ui::Event* event) override;
  bool scrollWheel(double dx, double dy) override;

  struct Engine;  // the engine's objects; public for its C callbacks only

 private:
  friend struct Engine;
  void pictureArrived();
  // Starts the engine and the waiting load once the view is shown.
  void startIfShown();
  bool isShown() const;
  void sendClick(ui::Point p);
  void sendScroll(ui::Point p, double dx, double dy);

  std::shared_ptr<MainContextPump> pump_;
  std::unique_ptr<Engine> engine_;
  std::function<void()> pendingLoad_;  // asked for before the engine ran
  WebViewDelegate* delegate_ = nullptr;
  uint64_t frames_ = 0;
  ui::Point touchStart_;
  ui::Point touchLast_;
  bool dragging_ = false;
};

}  // namespace web
