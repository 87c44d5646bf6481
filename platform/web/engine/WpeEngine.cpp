/*
 * Runs a web view on WPE WebKit that renders off-screen through the shared-memory back end, with
 * no window or GPU of its own. WpeEngine forwards each call to its Objects, which owns the WebKit
 * objects of one view. Static C callbacks lead back to the WebEngineClient: back-end callbacks
 * receive the heap Link, and signal handlers receive the Objects itself. Each frame the engine
 * exports is copied into a cairo surface, handed back, and confirmed with frame-complete so the
 * next one can come. Main-frame navigations, and links to other schemes caught by an injected
 * script, are put to the client first; the one load started by loadHTML is the exception.
 */
#include "platform/web/engine/WpeEngine.h"

#include <cairo.h>
#include <wayland-server.h>
#include <wpe/fdo.h>
#include <wpe/unstable/fdo-shm.h>
#include <wpe/webkit.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace web {
namespace {

// The engine is set up once per process: its back end renders into shared
// memory, which needs no GPU and works headless. Empty when ready, else why not.
const std::string& engineProblem() {
  // The lambda runs once, on the first call, and its answer is kept. A failed start is reported on
  // every later make and is never retried.
  static const std::string problem = []() -> std::string {
    if (!wpe_loader_init("libWPEBackend-fdo-1.0.so.1")) return "the web engine's back end did not load";
    if (!wpe_fdo_initialize_shm()) return "the web engine's shared-memory back end did not start";
    return {};
  }();
  return problem;
}

// Any WebKit value without its own case maps to Other.
NavigationType navigationType(WebKitNavigationType type) {
  switch (type) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
      return NavigationType::LinkClicked;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
      return NavigationType::FormSubmitted;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
      return NavigationType::BackForward;
    case WEBKIT_NAVIGATION_TYPE_RELOAD:
      return NavigationType::Reload;
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
      return NavigationType::FormResubmitted;
    default:
      return NavigationType::Other;
  }
}

// g_get_monotonic_time counts microseconds, so dividing by 1000 gives milliseconds; the cast to 32
// bits wraps about every 49.7 days.
uint32_t nowMs() { return static_cast<uint32_t>(g_get_monotonic_time() / 1000); }

// Links to other schemes go to the client from the page itself: the engine
// drops some of them (a local file from a web page, a port browsers refuse)
// before it asks about the navigation at all.
constexpr const char* kLinkHandler = "petrelLink";
// The listener is registered for the capture phase (the final true). It passes over clicks the
// page already prevented and clicks of any button but the primary one. It leaves the web schemes
// listed to the engine; for any other scheme it cancels the click and posts the resolved href to
// the handler, whose name must match kLinkHandler.
constexpr const char* kLinkScript = R"(document.addEventListener('click', function (e) {
  if (e.defaultPrevented || e.button !== 0) return;
  var a = e.target && e.target.closest ? e.target.closest('a[href]') : null;
  if (!a) return;
  var p = a.protocol;
  if (p === 'http:' || p === 'https:' || p === 'javascript:' || p === 'about:' || p === 'data:' || p === 'blob:') return;
  e.preventDefault();
  window.webkit.messageHandlers.petrelLink.postMessage(a.href);
}, true);)";

// Deleter that lets unique_ptr release a cairo surface.
struct SurfaceFree {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};

}  // namespace

// The engine's objects for one view. The exportable back end lives as long
// as the engine keeps the view's back end, which may be longer than this
// (the engine drops it when it likes): it reaches us through `link`, which
// forgets us when we go.
struct WpeEngine::Objects {
  // Lives on the heap and is freed only in backendGone. objects is null once the Objects is
  // destroyed, so late back-end callbacks can tell it is gone.
  struct Link {
    Objects* objects = nullptr;
    wpe_view_backend_exportable_fdo* exportable = nullptr;
  };

  Objects(WebEngineClient& client, uint32_t width, uint32_t height, double scale);
  ~Objects();

  static void exportShm(void* data, wpe_fdo_shm_exported_buffer* buffer);
  static void backendGone(gpointer data);
  static gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                               gpointer data);
  static void loadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data);
  static gboolean loadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data);
  static void linkFollowed(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data);
  void copyPicture(wl_shm_buffer* shm);
  // Dereferences link, so callers must first check that link is non-null: resize, click and scroll
  // do.
  wpe_view_backend* backend() const { return wpe_view_backend_exportable_fdo_get_view_backend(link->exportable); }
  void pointer(wpe_input_pointer_event event) { wpe_view_backend_dispatch_pointer_event(backend(), &event); }

  WebEngineClient& client;
  Link* link = nullptr;  // freed when the engine lets the back end go
  WebKitWebView* view = nullptr;
  // Owned here; it is unreferenced in the destructor after the view.
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // Shared by every runScript call; cancelling it in the destructor makes pending calls finish as
  // cancelled.
  GCancellable* cancellable = g_cancellable_new();
  // The last frame copied; null until the first one arrives.
  std::unique_ptr<cairo_surface_t, SurfaceFree> picture;
  bool ownDocumentPending = false;  // the next plain load is loadHTML's
  bool failed = false;              // the load under way failed
  uint32_t width = 0, height = 0;   // points
};

// Order matters: the Link must exist before the exportable and the view back end, which both
// receive it as their data. The script and its message handler must be on the content manager
// before the view is created with it. Scale and activity state go to the back end once the view
// exists.
WpeEngine::Objects::Objects(WebEngineClient& c, uint32_t w, uint32_t h, double scale) : client(c), width(w), height(h) {
  // Only the shared-memory export callback is filled in; the other slots stay null.
  static const wpe_view_backend_exportable_fdo_client kClient = {nullptr, nullptr, &Objects::exportShm, nullptr,
                                                                 nullptr};
  link = new Link{this, nullptr};
  link->exportable = wpe_view_backend_exportable_fdo_create(&kClient, link, width, height);
  WebKitWebViewBackend* viewBackend = webkit_web_view_backend_new(backend(), &Objects::backendGone, link);
  WebKitUserScript* links = webkit_user_script_new(kLinkScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, links);
  webkit_user_script_unref(links);
  webkit_user_content_manager_register_script_message_handler(content, kLinkHandler);
  // The detailed signal name limits delivery to messages for this one handler.
  g_signal_connect(content, (std::string("script-message-received::") + kLinkHandler).c_str(),
                   G_CALLBACK(&Objects::linkFollowed), this);
  view = webkit_web_view_new_with_user_content_manager(viewBackend, content);
  wpe_view_backend_dispatch_set_device_scale_factor(backend(), static_cast<float>(scale));
  // Marks the view as shown, focused and in a window, though it is drawn only into memory.
  wpe_view_backend_add_activity_state(
      backend(), wpe_view_activity_state_visible | wpe_view_activity_state_focused | wpe_view_activity_state_in_window);
  g_signal_connect(view, "decide-policy", G_CALLBACK(&Objects::decidePolicy), this);
  g_signal_connect(view, "load-changed", G_CALLBACK(&Objects::loadChanged), this);
  g_signal_connect(view, "load-failed", G_CALLBACK(&Objects::loadFailed), this);
}

// Cancelling first makes pending script calls drop their results. Handlers are disconnected before
// the unrefs so that no signal reaches a freed this, and link->objects is cleared so that later
// back-end callbacks ignore us.
WpeEngine::Objects::~Objects() {
  g_cancellable_cancel(cancellable);
  g_object_unref(cancellable);
  g_signal_handlers_disconnect_by_data(view, this);
  g_signal_handlers_disconnect_by_data(content, this);
  if (link) link->objects = nullptr;
  g_object_unref(view);  // ends the web process; the back end goes with the view
  g_object_unref(content);
}

// WebKit calls this when it lets the view back end go, possibly after the Objects is gone. The
// pointer is cleared if the Objects still lives, which turns its input calls into no-ops.
void WpeEngine::Objects::backendGone(gpointer data) {
  auto* l = static_cast<Link*>(data);
  wpe_view_backend_exportable_fdo_destroy(l->exportable);
  if (l->objects) l->objects->link = nullptr;
  delete l;
}

// The buffer is copied while still held, then released and frame-complete sent. Both happen even
// when the Objects is gone, so the engine is never left waiting. The client hears of the picture
// only after the copy.
void WpeEngine::Objects::exportShm(void* data, wpe_fdo_shm_exported_buffer* buffer) {
  auto* l = static_cast<Link*>(data);
  if (l->objects) l->objects->copyPicture(wpe_fdo_shm_exported_buffer_get_shm_buffer(buffer));
  wpe_view_backend_exportable_fdo_dispatch_release_shm_exported_buffer(l->exportable, buffer);
  wpe_view_backend_exportable_fdo_dispatch_frame_complete(l->exportable);
  if (l->objects) l->objects->client.enginePictureArrived();
}

// One copy per picture: the engine reuses its buffer once released.
void WpeEngine::Objects::copyPicture(wl_shm_buffer* shm) {
  if (!shm) return;
  const uint32_t format = wl_shm_buffer_get_format(shm);
  // Both accepted formats use 32 bits per pixel, as cairo's ARGB32 does, so rows are copied byte
  // for byte without conversion.
  if (format != WL_SHM_FORMAT_ARGB8888 && format != WL_SHM_FORMAT_XRGB8888) {
    client.engineWarning("picture format " + std::to_string(format) + " is not drawn");
    return;
  }
  const int w = wl_shm_buffer_get_width(shm), h = wl_shm_buffer_get_height(shm);
  const int stride = wl_shm_buffer_get_stride(shm);
  // The surface is reused while the size stays the same and is replaced only when the size
  // changes.
  if (!picture || cairo_image_surface_get_width(picture.get()) != w ||
      cairo_image_surface_get_height(picture.get()) != h)
    picture.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
  // Cairo needs a flush before its pixels are written directly, and mark_dirty afterwards.
  cairo_surface_flush(picture.get());
  unsigned char* dest = cairo_image_surface_get_data(picture.get());
  const int destStride = cairo_image_surface_get_stride(picture.get());
  // The shared buffer is read only between begin_access and end_access.
  wl_shm_buffer_begin_access(shm);
  const auto* src = static_cast<const unsigned char*>(wl_shm_buffer_get_data(shm));
  // Each stride is at least width times 4 bytes, so the shorter one still covers every pixel of a
  // row. For example, widths of 800 give strides of 3200 and 3200 bytes are copied per row.
  const size_t row = static_cast<size_t>(std::min(stride, destStride));
  for (int y = 0; y < h; ++y)
    std::memcpy(dest + static_cast<size_t>(y) * destStride, src + static_cast<size_t>(y) * stride, row);
  wl_shm_buffer_end_access(shm);
  cairo_surface_mark_dirty(picture.get());
}

gboolean WpeEngine::Objects::decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                          gpointer data) {
  // Returning FALSE leaves response decisions to the engine's default handling; navigation and
  // new-window decisions are handled below and always return TRUE.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;  // the engine's own choice
  auto* self = static_cast<Objects*>(data);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string url = uri ? uri : "";
  const NavigationType how = navigationType(webkit_navigation_action_get_navigation_type(action));
  // loadHTML sets the flag, and the engine then asks about that load with type Other. Only that
  // first Other navigation is let through without asking the client, and the flag is cleared by
  // it.
  if (self->ownDocumentPending && how == NavigationType::Other) {
    self->ownDocumentPending = false;
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // A refused navigation is ignored. An accepted new-window navigation is ignored as a window and
  // loaded into this view instead; any other accepted navigation is used.
  if (!self->client.engineShouldLoad(url, how)) {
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

void WpeEngine::Objects::linkFollowed(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* self = static_cast<Objects*>(data);
  // The posted value is the href string; an empty or unconvertible one is dropped below.
  gchar* chars = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  const std::string url = chars ? chars : "";
  g_free(chars);
  if (!url.empty() && self->client.engineShouldLoad(url, NavigationType::LinkClicked))
    webkit_web_view_load_uri(self->view, url.c_str());
}

void WpeEngine::Objects::loadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<Objects*>(data);
  // A new load clears the mark of the previous load's failure. Redirect and commit events fall
  // through to the return below.
  if (event == WEBKIT_LOAD_STARTED) {
    self->failed = false;
    self->client.engineDidStartLoad();
    return;
  }
  // A finished load that loadFailed already marked is not reported again.
  if (event != WEBKIT_LOAD_FINISHED || self->failed) return;
  // A server's error page is a failed load too.
  guint status = 0;
  // The status stays 0 when there is no main resource or response, and that counts as success.
  if (WebKitWebResource* main = webkit_web_view_get_main_resource(view))
    if (WebKitURIResponse* response = webkit_web_resource_get_response(main))
      status = webkit_uri_response_get_status_code(response);
  // For example, status 404 reaches the client as "HTTP status 404".
  if (status >= 400) {
    const char* uri = webkit_web_view_get_uri(view);
    self->client.engineDidFailLoad(uri ? uri : "", "HTTP status " + std::to_string(status));
    return;
  }
  self->client.engineDidFinishLoad();
}

gboolean WpeEngine::Objects::loadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
  // A load replaced by another, or one the client refused, is no failure.
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
      g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
    return TRUE;
  // Only real failures reach this point; the two errors above return TRUE without marking the load
  // or telling the client.
  auto* self = static_cast<Objects*>(data);
  self->failed = true;
  const std::string reason = error && error->message ? error->message : "unknown error";
  // The client's answer decides whether TRUE stops further handlers of the signal.
  return self->client.engineDidFailLoad(uri ? uri : "", reason) ? TRUE : FALSE;
}

// When the engine cannot start, this returns null and writes the reason through error if error is
// non-null.
std::unique_ptr<WebEngine> WpeEngine::make(WebEngineClient& client, uint32_t width, uint32_t height, double scale,
                                           std::string* error) {
  if (!engineProblem().empty()) {
    if (error) *error = engineProblem();
    return nullptr;
  }
  return std::unique_ptr<WebEngine>(new WpeEngine(client, width, height, scale));
}

WpeEngine::WpeEngine(WebEngineClient& client, uint32_t width, uint32_t height, double scale)
    : objects_(std::make_unique<Objects>(client, width, height, scale)), scale_(scale) {}

WpeEngine::~WpeEngine() = default;

void WpeEngine::loadURI(const std::string& url) { webkit_web_view_load_uri(objects_->view, url.c_str()); }

void WpeEngine::loadHTML(const std::string& html, const std::string& baseURL) {
  // Set before the load begins so that decidePolicy sees it for this load; an empty baseURL is
  // passed as null.
  objects_->ownDocumentPending = true;
  webkit_web_view_load_html(objects_->view, html.c_str(), baseURL.empty() ? nullptr : baseURL.c_str());
}

namespace {
// Made on the heap per call and passed as the async user data; finished takes ownership, so it is
// freed on every path.
struct ScriptCall {
  WebEngineClient& client;
  std::function<void(std::optional<std::string>)> done;
  static void finished(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<ScriptCall> call(static_cast<ScriptCall*>(data));
    GError* error = nullptr;
    WebKitJavascriptResult* value = webkit_web_view_run_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    // Stays empty when the script produced no value, so done then receives nullopt.
    std::optional<std::string> text;
    if (value) {
      gchar* chars = jsc_value_to_string(webkit_javascript_result_get_js_value(value));
      text = chars ? chars : "";
      g_free(chars);
      webkit_javascript_result_unref(value);
    }
    // Cancelled: the engine (and maybe its client) is gone.
    const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    if (error) {
      if (!cancelled) call->client.engineWarning(std::string("page script failed: ") + error->message);
      g_error_free(error);
    }
    // On a plain error done still runs, with nullopt; on cancellation it is never called.
    if (call->done && !cancelled) call->done(std::move(text));
  }
};
}  // namespace

// The shared cancellable ties every pending call to this engine's lifetime.
void WpeEngine::runScript(const std::string& script, std::function<void(std::optional<std::string>)> done) {
  webkit_web_view_run_javascript(objects_->view, script.c_str(), objects_->cancellable, &ScriptCall::finished,
                                 new ScriptCall{objects_->client, std::move(done)});
}

std::string WpeEngine::url() const {
  const char* uri = webkit_web_view_get_uri(objects_->view);
  return uri ? uri : "";
}

bool WpeEngine::isLoading() const { return webkit_web_view_is_loading(objects_->view); }

cairo_surface_t* WpeEngine::picture() const { return objects_->picture.get(); }

void WpeEngine::resize(uint32_t width, uint32_t height) {
  // Does nothing once the back end is gone or when the size is unchanged; sizes are in points.
  if (!objects_->link || (width == objects_->width && height == objects_->height)) return;
  objects_->width = width;
  objects_->height = height;
  wpe_view_backend_dispatch_set_size(objects_->backend(), width, height);
}

// Sends a move, a press and a release of the primary button at one point and time; the press
// carries the button1 modifier. Returns false once the back end is gone.
bool WpeEngine::click(int x, int y) {
  if (!objects_->link) return false;
  const uint32_t t = nowMs();
  objects_->pointer({wpe_input_pointer_event_type_motion, t, x, y, 0, 0, 0});
  objects_->pointer({wpe_input_pointer_event_type_button, t, x, y, 1, 1, wpe_input_pointer_modifier_button1});
  objects_->pointer({wpe_input_pointer_event_type_button, t, x, y, 1, 0, 0});
  return true;
}

bool WpeEngine::scroll(int x, int y, double dx, double dy) {
  if (!objects_->link) return false;
  // A smooth two-axis scroll at (x, y) carrying the deltas dx and dy; returns false once the back
  // end is gone.
  wpe_input_axis_2d_event event{};
  event.base.type = static_cast<wpe_input_axis_event_type>(wpe_input_axis_event_type_mask_2d |
                                                           wpe_input_axis_event_type_motion_smooth);
  event.base.time = nowMs();
  event.base.x = x;
  event.base.y = y;
  event.x_axis = dx;
  event.y_axis = dy;
  wpe_view_backend_dispatch_axis_event(objects_->backend(), &event.base);
  return true;
}

}  // namespace web
