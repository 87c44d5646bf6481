#include "platform/web/WebView.h"

#include <cairo.h>
#include <wayland-server.h>
#include <wpe/fdo.h>
#include <wpe/unstable/fdo-shm.h>
#include <wpe/webkit.h>

#include <cmath>
#include <cstring>
#include <utility>

#include "platform/base/Clock.h"
#include "platform/base/Logger.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UrlText.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Touch.h"
#include "platform/web/MainContextPump.h"

namespace web {
namespace {

const base::Logger kLog("web/view");

// How far a touch may move and still be a tap, in points.
constexpr double kTapSlop = 8;

// The engine is set up once per process: its back end renders into shared
// memory, which needs no GPU and works headless.
bool engineReady() {
  static const bool ready = [] {
    if (!wpe_loader_init("libWPEBackend-fdo-1.0.so.1")) {
      kLog.error("the web engine's back end did not load");
      return false;
    }
    if (!wpe_fdo_initialize_shm()) {
      kLog.error("the web engine's shared-memory back end did not start");
      return false;
    }
    return true;
  }();
  return ready;
}

NavigationType navigationType(WebKitNavigationType type) {
  switch (type) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED: return NavigationType::LinkClicked;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED: return NavigationType::FormSubmitted;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD: return NavigationType::BackForward;
    case WEBKIT_NAVIGATION_TYPE_RELOAD: return NavigationType::Reload;
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED: return NavigationType::FormResubmitted;
    default: return NavigationType::Other;
  }
}

uint32_t nowMs() { return static_cast<uint32_t>(base::monotonicMs()); }

// Links to other schemes go to the delegate from the page itself: the
// engine drops some of them (a local file from a web page, a port browsers
// refuse) before it asks about the navigation at all.
constexpr const char* kLinkHandler = "petrelLink";
constexpr const char* kLinkScript = R"(document.addEventListener('click', function (e) {
  if (e.defaultPrevented || e.button !== 0) return;
  var a = e.target && e.target.closest ? e.target.closest('a[href]') : null;
  if (!a) return;
  var p = a.protocol;
  if (p === 'http:' || p === 'https:' || p === 'javascript:' || p === 'about:' || p === 'data:' || p === 'blob:') return;
  e.preventDefault();
  window.webkit.messageHandlers.petrelLink.postMessage(a.href);
}, true);)";

struct SurfaceFree {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};

}  // namespace

// The engine's objects for one view. The exportable back end lives as long
// as the engine keeps the view's back end, which may be longer than this
// (the engine drops it when it likes): it reaches us through `link`, which
// forgets us when we go.
struct WebView::Engine {
  struct Link {
    Engine* engine = nullptr;
    wpe_view_backend_exportable_fdo* exportable = nullptr;
  };

  explicit Engine(WebView& owner);
  ~Engine();

  static void exportShm(void* data, wpe_fdo_shm_exported_buffer* buffer);
  static void backendGone(gpointer data);
  static gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                               gpointer data);
  static void loadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data);
  static gboolean loadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data);
  static void linkFollowed(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data);
  bool ask(const std::string& url, NavigationType how);
  void copyPicture(wl_shm_buffer* shm);
  wpe_view_backend* backend() const { return wpe_view_backend_exportable_fdo_get_view_backend(link->exportable); }
  void pointer(wpe_input_pointer_event event) { wpe_view_backend_dispatch_pointer_event(backend(), &event); }

  WebView& owner;
  Link* link = nullptr;  // freed when the engine lets the back end go
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  GCancellable* cancellable = g_cancellable_new();
  std::unique_ptr<cairo_surface_t, SurfaceFree> picture;
  bool ownDocumentPending = false;  // the next plain load is loadHTMLString's
  bool failed = false;              // the load under way failed
  uint32_t width = 0, height = 0;   // points
  double scale = 1;
};

WebView::Engine::Engine(WebView& o) : owner(o) {
  static const wpe_view_backend_exportable_fdo_client kClient = {nullptr, nullptr, &Engine::exportShm, nullptr,
                                                                 nullptr};
  link = new Link{this, nullptr};
  scale = std::max(1.0, ui::Screen::mainScreen().scale());
  width = static_cast<uint32_t>(std::max(1.0, std::ceil(owner.bounds().width())));
  height = static_cast<uint32_t>(std::max(1.0, std::ceil(owner.bounds().height())));
  link->exportable = wpe_view_backend_exportable_fdo_create(&kClient, link, width, height);
  WebKitWebViewBackend* viewBackend = webkit_web_view_backend_new(backend(), &Engine::backendGone, link);
  WebKitUserScript* links = webkit_user_script_new(kLinkScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, links);
  webkit_user_script_unref(links);
  webkit_user_content_manager_register_script_message_handler(content, kLinkHandler);
  g_signal_connect(content, (std::string("script-message-received::") + kLinkHandler).c_str(),
                   G_CALLBACK(&Engine::linkFollowed), this);
  view = webkit_web_view_new_with_user_content_manager(viewBackend, content);
  wpe_view_backend_dispatch_set_device_scale_factor(backend(), static_cast<float>(scale));
  wpe_view_backend_add_activity_state(backend(), wpe_view_activity_state_visible | wpe_view_activity_state_focused |
                                                     wpe_view_activity_state_in_window);
  g_signal_connect(view, "decide-policy", G_CALLBACK(&Engine::decidePolicy), this);
  g_signal_connect(view, "load-changed", G_CALLBACK(&Engine::loadChanged), this);
  g_signal_connect(view, "load-failed", G_CALLBACK(&Engine::loadFailed), this);
}

WebView::Engine::~Engine() {
  g_cancellable_cancel(cancellable);
  g_object_unref(cancellable);
  g_signal_handlers_disconnect_by_data(view, this);
  g_signal_handlers_disconnect_by_data(content, this);
  link->engine = nullptr;
  g_object_unref(view);  // ends the web process; the back end goes with the view
  g_object_unref(content);
}

void WebView::Engine::backendGone(gpointer data) {
  auto* l = static_cast<Link*>(data);
  wpe_view_backend_exportable_fdo_destroy(l->exportable);
  if (l->engine) l->engine->link = nullptr;
  delete l;
}

void WebView::Engine::exportShm(void* data, wpe_fdo_shm_exported_buffer* buffer) {
  auto* l = static_cast<Link*>(data);
  if (l->engine) l->engine->copyPicture(wpe_fdo_shm_exported_buffer_get_shm_buffer(buffer));
  wpe_view_backend_exportable_fdo_dispatch_release_shm_exported_buffer(l->exportable, buffer);
  wpe_view_backend_exportable_fdo_dispatch_frame_complete(l->exportable);
  if (l->engine) l->engine->owner.pictureArrived();
}

// One copy per picture: the engine reuses its buffer once released.
void WebView::Engine::copyPicture(wl_shm_buffer* shm) {
  if (!shm) return;
  const uint32_t format = wl_shm_buffer_get_format(shm);
  if (format != WL_SHM_FORMAT_ARGB8888 && format != WL_SHM_FORMAT_XRGB8888) {
    kLog.warn("picture format %u is not drawn", format);
    return;
  }
  const int w = wl_shm_buffer_get_width(shm), h = wl_shm_buffer_get_height(shm);
  const int stride = wl_shm_buffer_get_stride(shm);
  if (!picture || cairo_image_surface_get_width(picture.get()) != w ||
      cairo_image_surface_get_height(picture.get()) != h)
    picture.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
  cairo_surface_flush(picture.get());
  unsigned char* dest = cairo_image_surface_get_data(picture.get());
  const int destStride = cairo_image_surface_get_stride(picture.get());
  wl_shm_buffer_begin_access(shm);
  const auto* src = static_cast<const unsigned char*>(wl_shm_buffer_get_data(shm));
  const size_t row = static_cast<size_t>(std::min(stride, destStride));
  for (int y = 0; y < h; ++y) std::memcpy(dest + static_cast<size_t>(y) * destStride, src + static_cast<size_t>(y) * stride, row);
  wl_shm_buffer_end_access(shm);
  cairo_surface_mark_dirty(picture.get());
}

gboolean WebView::Engine::decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                       gpointer data) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;  // the engine's own choice
  auto* self = static_cast<Engine*>(data);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string url = uri ? uri : "";
  const NavigationType how = navigationType(webkit_navigation_action_get_navigation_type(action));
  if (self->ownDocumentPending && how == NavigationType::Other) {
    self->ownDocumentPending = false;
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  if (!self->ask(url, how)) {
    webkit_policy_decision_ignore(decision);
  } else if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // One view, no windows: the page opens here.
    webkit_policy_decision_ignore(decision);
    webkit_web_view_load_uri(self->view, url.c_str());
  } else {
    webkit_policy_decision_use(decision);
  }
  return TRUE;
}

bool WebView::Engine::ask(const std::string& url, NavigationType how) {
  WebViewDelegate* delegate = owner.delegate_;
  return !delegate || delegate->webView_shouldStartLoadWithRequest_navigationType(owner, url, how);
}

void WebView::Engine::linkFollowed(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* self = static_cast<Engine*>(data);
  gchar* chars = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  const std::string url = chars ? chars : "";
  g_free(chars);
  if (!url.empty() && self->ask(url, NavigationType::LinkClicked)) webkit_web_view_load_uri(self->view, url.c_str());
}

void WebView::Engine::loadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<Engine*>(data);
  WebView& owner = self->owner;
  if (event == WEBKIT_LOAD_STARTED) {
    self->failed = false;
    if (owner.delegate_) owner.delegate_->webViewDidStartLoad(owner);
    return;
  }
  if (event != WEBKIT_LOAD_FINISHED || self->failed) return;
  // A server's error page is a failed load too.
  guint status = 0;
  if (WebKitWebResource* main = webkit_web_view_get_main_resource(view))
    if (WebKitURIResponse* response = webkit_web_resource_get_response(main))
      status = webkit_uri_response_get_status_code(response);
  if (status >= 400) {
    const std::string url = base::url::withoutCredentials(owner.url());
    kLog.warn("%s answered HTTP status %u", url.c_str(), status);
    if (owner.delegate_) owner.delegate_->webView_didFailLoadWithError(owner, url, "HTTP status " + std::to_string(status));
    return;
  }
  if (owner.delegate_) owner.delegate_->webViewDidFinishLoad(owner);
}

gboolean WebView::Engine::loadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
  // A load replaced by another, or one the delegate refused, is no failure.
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
      g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
    return TRUE;
  auto* self = static_cast<Engine*>(data);
  self->failed = true;
  const std::string url = base::url::withoutCredentials(uri ? uri : "");
  const std::string reason = error && error->message ? error->message : "unknown error";
  kLog.warn("loading %s failed: %s", url.c_str(), reason.c_str());
  WebView& owner = self->owner;
  if (!owner.delegate_) return FALSE;  // the engine's own error page
  owner.delegate_->webView_didFailLoadWithError(owner, url, reason);
  return TRUE;
}

WebView::WebView(const ui::Rect& frame) : ui::View(frame) { setBackgroundColor(ui::Color::blackColor()); }

WebView::~WebView() {
  engine_.reset();
  pump_.reset();
}

bool WebView::isShown() const {
  if (!window()) return false;
  for (const ui::View* v = this; v; v = v->superview())
    if (v->isHidden()) return false;
  return true;
}

void WebView::startIfShown() {
  if (engine_ || !pendingLoad_ || !isShown()) return;
  if (!engineReady() || !base::RunLoop::main()) return;
  pump_ = MainContextPump::shared();
  engine_ = std::make_unique<Engine>(*this);
  std::exchange(pendingLoad_, nullptr)();
}

void WebView::didMoveToWindow() {
  ui::View::didMoveToWindow();
  startIfShown();
}

void WebView::loadRequest(const std::string& url) {
  pendingLoad_ = [this, url] { webkit_web_view_load_uri(engine_->view, url.c_str()); };
  if (engine_)
    std::exchange(pendingLoad_, nullptr)();
  else
    startIfShown();
}

void WebView::loadHTMLString(const std::string& html, const std::string& baseURL) {
  pendingLoad_ = [this, html, baseURL] {
    engine_->ownDocumentPending = true;
    webkit_web_view_load_html(engine_->view, html.c_str(), baseURL.empty() ? nullptr : baseURL.c_str());
  };
  if (engine_)
    std::exchange(pendingLoad_, nullptr)();
  else
    startIfShown();
}

namespace {
struct ScriptCall {
  std::function<void(std::optional<std::string>)> done;
  static void finished(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<ScriptCall> call(static_cast<ScriptCall*>(data));
    GError* error = nullptr;
    WebKitJavascriptResult* value = webkit_web_view_run_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    std::optional<std::string> text;
    if (value) {
      gchar* chars = jsc_value_to_string(webkit_javascript_result_get_js_value(value));
      text = chars ? chars : "";
      g_free(chars);
      webkit_javascript_result_unref(value);
    }
    const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    if (error) {
      if (!cancelled) kLog.warn("page script failed: %s", error->message);
      g_error_free(error);
    }
    if (call->done && !cancelled) call->done(std::move(text));
  }
};
}  // namespace

void WebView::runScript(const std::string& script, std::function<void(std::optional<std::string>)> done) {
  if (!engine_) {
    if (done) done(std::nullopt);
    return;
  }
  webkit_web_view_run_javascript(engine_->view, script.c_str(), engine_->cancellable, &ScriptCall::finished,
                                 new ScriptCall{std::move(done)});
}

std::string WebView::url() const {
  const char* uri = engine_ ? webkit_web_view_get_uri(engine_->view) : nullptr;
  return uri ? uri : "";
}

bool WebView::isLoading() const { return engine_ && webkit_web_view_is_loading(engine_->view); }

void WebView::pictureArrived() {
  ++frames_;
  setNeedsDisplay();
}

void WebView::drawRect(const ui::Rect& rect) {
  ui::View::drawRect(rect);
  if (!engine_ && pendingLoad_ && base::RunLoop::main()) {
    // Drawn: shown at last (a hidden page made visible). Not from inside
    // the drawing pass.
    base::RunLoop::main()->post([weak = weak_from_this()] {
      if (auto self = std::static_pointer_cast<WebView>(weak.lock())) self->startIfShown();
    });
  }
  if (!engine_ || !engine_->picture) return;
  cairo_t* cr = ui::GraphicsContext::current()->cairo();
  cairo_surface_t* picture = engine_->picture.get();
  const int w = cairo_image_surface_get_width(picture), h = cairo_image_surface_get_height(picture);
  if (w <= 0 || h <= 0) return;
  // The picture is in pixels at the engine's scale; draw it in points.
  cairo_save(cr);
  cairo_rectangle(cr, 0, 0, bounds().width(), bounds().height());
  cairo_clip(cr);
  cairo_scale(cr, 1.0 / engine_->scale, 1.0 / engine_->scale);
  cairo_set_source_surface(cr, picture, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_restore(cr);
}

void WebView::layoutSubviews() {
  ui::View::layoutSubviews();
  if (!engine_ || !engine_->link) return;
  const auto w = static_cast<uint32_t>(std::max(1.0, std::ceil(bounds().width())));
  const auto h = static_cast<uint32_t>(std::max(1.0, std::ceil(bounds().height())));
  if (w == engine_->width && h == engine_->height) return;
  engine_->width = w;
  engine_->height = h;
  wpe_view_backend_dispatch_set_size(engine_->backend(), w, h);
}

void WebView::touchesBegan_withEvent(const ui::TouchSet& touches, ui::Event*) {
  if (touches.empty()) return;
  touchStart_ = touchLast_ = touches.front()->locationInView(this);
  dragging_ = false;
}

void WebView::touchesMoved_withEvent(const ui::TouchSet& touches, ui::Event*) {
  if (touches.empty()) return;
  const ui::Point p = touches.front()->locationInView(this);
  if (!dragging_ && std::hypot(p.x - touchStart_.x, p.y - touchStart_.y) > kTapSlop) dragging_ = true;
  if (dragging_) sendScroll(p, p.x - touchLast_.x, p.y - touchLast_.y);
  touchLast_ = p;
}

void WebView::touchesEnded_withEvent(const ui::TouchSet& touches, ui::Event*) {
  if (touches.empty()) return;
  if (!dragging_) sendClick(touches.front()->locationInView(this));
  dragging_ = false;
}

void WebView::touchesCancelled_withEvent(const ui::TouchSet&, ui::Event*) { dragging_ = false; }

bool WebView::scrollWheel(double dx, double dy) {
  if (!engine_ || !engine_->link) return false;
  sendScroll(touchLast_, dx, dy);
  return true;
}

// Touches arrive in points; the engine takes device pixels.
void WebView::sendClick(ui::Point p) {
  if (!engine_ || !engine_->link) return;
  const int x = static_cast<int>(std::lround(p.x * engine_->scale));
  const int y = static_cast<int>(std::lround(p.y * engine_->scale));
  const uint32_t t = nowMs();
  engine_->pointer({wpe_input_pointer_event_type_motion, t, x, y, 0, 0, 0});
  engine_->pointer({wpe_input_pointer_event_type_button, t, x, y, 1, 1, wpe_input_pointer_modifier_button1});
  engine_->pointer({wpe_input_pointer_event_type_button, t, x, y, 1, 0, 0});
}

void WebView::sendScroll(ui::Point p, double dx, double dy) {
  if (!engine_ || !engine_->link) return;
  wpe_input_axis_2d_event event{};
  event.base.type = static_cast<wpe_input_axis_event_type>(wpe_input_axis_event_type_mask_2d |
                                                           wpe_input_axis_event_type_motion_smooth);
  event.base.time = nowMs();
  event.base.x = static_cast<int>(std::lround(p.x * engine_->scale));
  event.base.y = static_cast<int>(std::lround(p.y * engine_->scale));
  // Content follows the finger (and the wheel, as the toolkit reports it):
  // a positive delta shows what is above or to the left.
  event.x_axis = dx * engine_->scale;
  event.y_axis = dy * engine_->scale;
  wpe_view_backend_dispatch_axis_event(engine_->backend(), &event.base);
}

}  // namespace web
