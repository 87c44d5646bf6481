/*
 * Shows pages from an engine that is made only when a load is waiting and the view is shown.
 * startIfShown loads the module, takes the shared GLib pump and runs the waiting load; if the
 * engine cannot be made, that load fails to the delegate on a later task. The engine's callbacks
 * come back through the WebEngineClient methods. Its pictures are drawn scaled from pixels to
 * points, and touches become clicks or scrolls in pixels.
 */
#include "platform/web/WebView.h"

#include <cairo.h>

#include <cmath>
#include <utility>

#include "platform/base/Logger.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UrlText.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Touch.h"
#include "platform/web/MainContextPump.h"
#include "platform/web/WebEngineModule.h"

namespace web {
namespace {

const base::Logger kLog("web/view");

// How far a touch may move and still be a tap, in points.
constexpr double kTapSlop = 8;

// Rounds up and never below 1: 0.4 gives 1, 320.2 gives 321.
uint32_t points(double length) { return static_cast<uint32_t>(std::max(1.0, std::ceil(length))); }

}  // namespace

// Black shows until the engine's first picture is drawn over it.
WebView::WebView(const ui::Rect& frame) : ui::View(frame) { setBackgroundColor(ui::Color::blackColor()); }

// The engine goes first, while the pump still turns GLib's context for its teardown.
WebView::~WebView() {
  engine_.reset();
  pump_.reset();
}

bool WebView::engineShouldLoad(const std::string& url, NavigationType type) {
  // With no delegate every navigation is loaded.
  return !delegate_ || delegate_->webView_shouldStartLoadWithRequest_navigationType(*this, url, type);
}

void WebView::engineDidStartLoad() {
  if (delegate_) delegate_->webViewDidStartLoad(*this);
}

void WebView::engineDidFinishLoad() {
  if (delegate_) delegate_->webViewDidFinishLoad(*this);
}

bool WebView::engineDidFailLoad(const std::string& url, const std::string& reason) {
  // Credentials are removed before the address reaches the log or the delegate.
  const std::string shown = base::url::withoutCredentials(url);
  kLog.warn("loading %s failed: %s", shown.c_str(), reason.c_str());
  if (!delegate_) return false;  // the engine's own error page
  delegate_->webView_didFailLoadWithError(*this, shown, reason);
  // True tells the engine the delegate took the failure, so it shows no error page of its own.
  return true;
}

void WebView::enginePictureArrived() {
  ++frames_;
  // Marks the view for drawing; drawRect then paints the engine's newest picture.
  setNeedsDisplay();
}

void WebView::engineWarning(const std::string& text) { kLog.warn("%s", text.c_str()); }

bool WebView::isShown() const {
  if (!window()) return false;
  // The view itself counts, up to the root: a hidden superview anywhere hides it.
  for (const ui::View* v = this; v; v = v->superview())
    if (v->isHidden()) return false;
  return true;
}

void WebView::startIfShown() {
  // Returns early if the engine already runs, no load waits, the view is not shown, or no main run
  // loop exists.
  if (engine_ || !pendingLoad_ || !isShown() || !base::RunLoop::main()) return;
  std::string why;
  const WebEngineModule* module = WebEngineModule::shared(&why);
  if (module) {
    pump_ = MainContextPump::shared();
    engine_ = module->makeEngine(*this, points(bounds().width()), points(bounds().height()),
                                 std::max(1.0, ui::Screen::mainScreen().scale()), &why);
  }
  if (!engine_) {
    // Without an engine the pump is dropped, so GLib is not turned for nothing.
    pump_.reset();
    engineError_ = why;
    failPendingLoad(why);
    return;
  }
  engineError_.clear();
  // The slot is emptied before the load runs, so a load asked for from inside it is not wiped out.
  std::exchange(pendingLoad_, nullptr)();
}

void WebView::failPendingLoad(const std::string& why) {
  kLog.error("%s", why.c_str());
  pendingLoad_ = nullptr;
  // Posted so the delegate hears after the caller returns; the weak pointer drops the news if the
  // view is gone by then.
  base::RunLoop::main()->post([weak = weak_from_this(), url = base::url::withoutCredentials(pendingURL_), why] {
    auto self = std::static_pointer_cast<WebView>(weak.lock());
    if (self && self->delegate_) self->delegate_->webView_didFailLoadWithError(*self, url, why);
  });
}

void WebView::didMoveToWindow() {
  ui::View::didMoveToWindow();
  // Joining a window may make the view shown.
  startIfShown();
}

void WebView::loadRequest(const std::string& url) {
  // A newer load replaces a waiting one: only the latest runs once the engine starts.
  pendingLoad_ = [this, url] { engine_->loadURI(url); };
  pendingURL_ = url;
  if (engine_)
    std::exchange(pendingLoad_, nullptr)();
  else
    startIfShown();
}

void WebView::loadHTMLString(const std::string& html, const std::string& baseURL) {
  pendingLoad_ = [this, html, baseURL] { engine_->loadHTML(html, baseURL); };
  // The base address stands in pendingURL_ when this load fails.
  pendingURL_ = baseURL;
  if (engine_)
    std::exchange(pendingLoad_, nullptr)();
  else
    startIfShown();
}

void WebView::runScript(const std::string& script, std::function<void(std::optional<std::string>)> done) {
  if (!engine_) {
    // Without an engine, done is called at once, before runScript returns.
    if (done) done(std::nullopt);
    return;
  }
  engine_->runScript(script, std::move(done));
}

std::string WebView::url() const { return engine_ ? engine_->url() : ""; }

bool WebView::isLoading() const { return engine_ && engine_->isLoading(); }

void WebView::drawRect(const ui::Rect& rect) {
  ui::View::drawRect(rect);
  // Being drawn without an engine while a load waits means the view became visible; the start is
  // posted, not run in the drawing pass.
  if (!engine_ && pendingLoad_ && base::RunLoop::main()) {
    // Drawn: shown at last (a hidden page made visible). Not from inside
    // the drawing pass.
    base::RunLoop::main()->post([weak = weak_from_this()] {
      if (auto self = std::static_pointer_cast<WebView>(weak.lock())) self->startIfShown();
    });
  }
  cairo_surface_t* picture = engine_ ? engine_->picture() : nullptr;
  if (!picture) return;
  cairo_t* cr = ui::GraphicsContext::current()->cairo();
  const int w = cairo_image_surface_get_width(picture), h = cairo_image_surface_get_height(picture);
  if (w <= 0 || h <= 0) return;
  // The picture is in pixels at the engine's scale; draw it in points.
  const double scale = engine_->scale();
  cairo_save(cr);
  cairo_rectangle(cr, 0, 0, bounds().width(), bounds().height());
  cairo_clip(cr);
  // At scale 2 a 640 x 480 picture covers 320 x 240 points, clipped to the bounds.
  cairo_scale(cr, 1.0 / scale, 1.0 / scale);
  cairo_set_source_surface(cr, picture, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_restore(cr);
}

void WebView::layoutSubviews() {
  ui::View::layoutSubviews();
  // Each layout passes the bounds to the engine, rounded up to whole points.
  if (engine_) engine_->resize(points(bounds().width()), points(bounds().height()));
}

void WebView::touchesBegan_withEvent(const ui::TouchSet& touches, ui::Event*) {
  if (touches.empty()) return;
  // Only the first touch is followed.
  touchStart_ = touchLast_ = touches.front()->locationInView(this);
  dragging_ = false;
}

void WebView::touchesMoved_withEvent(const ui::TouchSet& touches, ui::Event*) {
  if (touches.empty()) return;
  const ui::Point p = touches.front()->locationInView(this);
  // A move is a drag once it strays more than 8 points from the start: from (0,0), (5,5) is 7.07
  // away and still a tap, while (6,6) is 8.49 away and scrolls by (1,1) from the last point.
  if (!dragging_ && std::hypot(p.x - touchStart_.x, p.y - touchStart_.y) > kTapSlop) dragging_ = true;
  if (dragging_) sendScroll(p, p.x - touchLast_.x, p.y - touchLast_.y);
  touchLast_ = p;
}

void WebView::touchesEnded_withEvent(const ui::TouchSet& touches, ui::Event*) {
  if (touches.empty()) return;
  // A touch that never became a drag clicks where it ended.
  if (!dragging_) sendClick(touches.front()->locationInView(this));
  dragging_ = false;
}

// Ends a drag without clicking.
void WebView::touchesCancelled_withEvent(const ui::TouchSet&, ui::Event*) { dragging_ = false; }

// The wheel scrolls at the last touched point.
bool WebView::scrollWheel(double dx, double dy) { return sendScroll(touchLast_, dx, dy); }

// Touches arrive in points; the engine takes device pixels.
void WebView::sendClick(ui::Point p) {
  if (!engine_) return;
  const double scale = engine_->scale();
  // Rounded to the nearest pixel: (10.4, 3) at scale 2 clicks at (21, 6).
  engine_->click(static_cast<int>(std::lround(p.x * scale)), static_cast<int>(std::lround(p.y * scale)));
}

bool WebView::sendScroll(ui::Point p, double dx, double dy) {
  // With no engine nothing scrolls and false is returned; otherwise the engine's own answer is
  // returned.
  if (!engine_) return false;
  // Content follows the finger (and the wheel, as the toolkit reports it):
  // a positive delta shows what is above or to the left.
  const double scale = engine_->scale();
  return engine_->scroll(static_cast<int>(std::lround(p.x * scale)), static_cast<int>(std::lround(p.y * scale)),
                         dx * scale, dy * scale);
}

}  // namespace web
