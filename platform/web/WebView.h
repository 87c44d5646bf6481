#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/View.h"
#include "platform/web/WebEngine.h"
#include "platform/web/WebViewDelegate.h"

namespace web {

class MainContextPump;

// A view showing web pages, rendered by a real web engine in processes of
// its own, which the web engine module brings in on first use (see
// WebEngineModule). The engine draws off-screen; each finished picture is
// drawn as the view's content, so it composites with the rest of the tree
// in a window and in a PNG.
// The engine's GLib main context turns on the main run loop (see
// MainContextPump). Touches become clicks (a tap) or scrolling (a drag);
// the wheel scrolls.
//
// The engine (and its processes) starts with the first load made while the
// view is shown: in a window with no hidden view above it. A load asked
// for before waits for that, so a page kept hidden costs nothing. When the
// engine cannot start (its module or libraries missing) each load fails:
// the delegate hears why.
//
// Every navigation asks the delegate first; what it refuses is never
// requested. Main thread only; a main run loop must exist.
class WebView : public ui::View, private WebEngineClient {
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
  // Why the engine could not start (its module or libraries missing); empty
  // while it runs or has not been tried. Without it no page, not even one
  // the program makes, can be shown.
  const std::string& engineError() const { return engineError_; }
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

 private:
  bool engineShouldLoad(const std::string& url, NavigationType type) override;
  void engineDidStartLoad() override;
  void engineDidFinishLoad() override;
  bool engineDidFailLoad(const std::string& url, const std::string& reason) override;
  void enginePictureArrived() override;
  void engineWarning(const std::string& text) override;
  // Starts the engine and the waiting load once the view is shown.
  void startIfShown();
  // The engine did not start: the waiting load fails (soon, not from
  // inside the call that asked for it).
  void failPendingLoad(const std::string& why);
  bool isShown() const;
  void sendClick(ui::Point p);
  bool sendScroll(ui::Point p, double dx, double dy);  // false when the engine takes no input

  std::shared_ptr<MainContextPump> pump_;
  std::unique_ptr<WebEngine> engine_;
  std::function<void()> pendingLoad_;  // asked for before the engine ran
  std::string pendingURL_;             // its address, for its failure
  std::string engineError_;
  WebViewDelegate* delegate_ = nullptr;
  uint64_t frames_ = 0;
  ui::Point touchStart_;
  ui::Point touchLast_;
  bool dragging_ = false;
};

}  // namespace web
