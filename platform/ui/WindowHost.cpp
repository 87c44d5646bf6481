#include "platform/ui/WindowHost.h"

#include <GLES2/gl2.h>
#include <SDL.h>
#include <SDL_syswm.h>
#include <cairo.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>
#include <vector>

#include "platform/base/FdWatch.h"
#include "platform/base/Lifecycle.h"
#include "platform/base/LoopSignal.h"
#include "platform/base/Logger.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Timer.h"
#include "platform/gl/Context.h"
#include "platform/gl/Shader.h"
#include "platform/gl/WindowSurface.h"
#include "platform/ui/AnimationClock.h"
#include "platform/ui/Application.h"
#include "platform/ui/AutoRotator.h"
#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/SelfTestTree.h"
#include "platform/ui/Window.h"

// X11's headers (through SDL_syswm.h) define None, a name our enums use.
#ifdef None
#undef None
#endif

extern char** environ;

namespace ui {

namespace {

const base::Logger log("ui/window");

constexpr int kMouseTouch = 1;
std::atomic<uint64_t> gContextsMade{0};
std::atomic<uint64_t> gLiveContext{0};  // generation of the window's context, 0 without one
constexpr double kWheelStep = 10;       // points per wheel notch
constexpr int kTile = 64;               // pixels a side of a tile of the drawn tree

const char* kVertexShader =
    "attribute vec2 pos;\n"
    "attribute vec2 uv;\n"
    "varying vec2 vUv;\n"
    "void main() { vUv = uv; gl_Position = vec4(pos, 0.0, 1.0); }\n";
// Cairo keeps pixels as premultiplied BGRA bytes; swap to RGBA here.
const char* kFragmentShader =
    "precision mediump float;\n"
    "varying vec2 vUv;\n"
    "uniform sampler2D tex;\n"
    "void main() { gl_FragColor = texture2D(tex, vUv).bgra; }\n";

// Hands an address to the desktop's handler: an argument vector, no shell.
bool openWithDesktop(const std::string& url) {
  const char* argv[] = {"xdg-open", url.c_str(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) {
    log.warn("cannot start xdg-open");
    return false;
  }
  // Reap it without blocking the loop.
  std::thread([pid] {
    int status = 0;
    waitpid(pid, &status, 0);
  }).detach();
  return true;
}

// Calls `visit` for every shown view with external pixels under `v`, in
// tree order, with its place in the framebuffer (pixels from the top left).
template <typename Visit>
void forEachExternalView(View& v, int scale, const Visit& visit) {
  if (v.isHidden() || v.alpha() <= 0) return;
  if (v.hasExternalContent()) {
    const Rect r = v.convertRect_toView(v.bounds(), nullptr);
    visit(v, Rect(r.x() * scale, r.y() * scale, r.width() * scale, r.height() * scale));
  }
  for (auto& sub : v.subviews()) forEachExternalView(*sub, scale, visit);
}

}  // namespace

struct WindowHost::Sdl {
  SDL_Window* window = nullptr;
  // The GL context: on X11 our own GLX or EGL surface on the window,
  // elsewhere SDL's context.
  std::unique_ptr<gl::WindowSurface> surface;
  SDL_GLContext context = nullptr;
  GLuint program = 0, texture = 0, buffer = 0;
  GLint posAttr = -1, uvAttr = -1;
  int texWidth = 0, texHeight = 0;
  // The drawn tree goes over the external pixels in tiles, and only the
  // tiles it covers somewhere: a clear tile would change nothing, and over
  // a full-window video most of the tree is clear. `buffer` holds them.
  int tilesX = 0, tilesY = 0;
  std::vector<uint8_t> tileCovered;
  std::vector<GLfloat> tileVertices;  // kept to be refilled without allocating
  GLsizei tileVertexCount = 0;
  base::FdWatch watch;
  std::shared_ptr<base::Timer> pollTimer;
  // Draws a frame once per burst of redraw requests, without allocating.
  std::unique_ptr<base::LoopSignal> render;
  bool mouseDown = false;
  long frames = 0;
  // On a software GL that copies parts of its back buffer to the window,
  // the back buffer is never swapped: it keeps the last frame, each frame
  // draws only what changed and copies that to the window. A swap would
  // have every frame clear and draw the whole window, and put all of it
  // on the X server, for the few pixels a playing video changes. A GPU
  // swaps (a copy would tear, and there whole frames are cheap).
  bool keepsFrame = false;
  bool wholeFrame = true;             // the next frame draws everything (kept frames only)
  Rect unpresented;                   // drawn into the back buffer, not yet copied to the window
  int keptWidth = 0, keptHeight = 0;  // the kept frame's size
  // The window's size when the GL's buffer last took it (the first frame,
  // then each swap): a software GL sizes its buffer only then, so after a
  // resize a copy would reach past the buffer or miss part of the window.
  int bufferWidth = 0, bufferHeight = 0;

  bool hasContext() const { return surface || context; }
  bool makeCurrent() { return surface ? surface->makeCurrent() : SDL_GL_MakeCurrent(window, context) == 0; }
  void swap() {
    if (surface)
      surface->swapBuffers();
    else
      SDL_GL_SwapWindow(window);
  }
  void drawableSize(int& w, int& h) {
    // What the window system has now, which the GL's buffer takes: the
    // size SDL last reported may lag behind a resize in progress.
    if (surface && surface->windowSize(w, h)) return;
    if (surface)
      SDL_GetWindowSize(window, &w, &h);  // X11 windows have no separate pixel size
    else
      SDL_GL_GetDrawableSize(window, &w, &h);
  }

  ~Sdl() {
    if (pollTimer) pollTimer->invalidate();
    if (hasContext() && makeCurrent()) {
      gLiveContext = 0;
      if (texture) glDeleteTextures(1, &texture);
      if (buffer) glDeleteBuffers(1, &buffer);
      if (program) glDeleteProgram(program);
    }
    surface.reset();
    if (context) SDL_GL_DeleteContext(context);
    if (window) SDL_DestroyWindow(window);
  }
};

// SDL's video subsystem, held from the moment the window's size is fitted
// to the screen until the host goes.
struct WindowHost::SdlVideo {
  SdlVideo() : started(SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {}
  ~SdlVideo() {
    if (started) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  SdlVideo(const SdlVideo&) = delete;
  SdlVideo& operator=(const SdlVideo&) = delete;
  const bool started;
};

// A window shown on an external display: a borderless SDL window that
// fills the display, with a GL surface and context of its own (the display
// may be another X screen, whose configurations are not the main
// window's). Drawn whole and swapped at each change.
struct WindowHost::External {
  std::weak_ptr<Window> window;
  const Window* key = nullptr;  // which window it shows, also once that is gone
  SDL_Window* sdlWindow = nullptr;
  std::unique_ptr<gl::WindowSurface> surface;
  uint64_t generation = 0;  // of its context
  GLuint program = 0, texture = 0, buffer = 0;
  GLint posAttr = -1, uvAttr = -1;
  int texWidth = 0, texHeight = 0;
  std::unique_ptr<base::LoopSignal> render;

  ~External() {
    if (auto w = window.lock()) {
      w->setRedrawRequestHandler({});
      w->setComposited(false);
    }
    if (surface && surface->makeCurrent()) {
      if (texture) glDeleteTextures(1, &texture);
      if (buffer) glDeleteBuffers(1, &buffer);
      if (program) glDeleteProgram(program);
    }
    surface.reset();
    if (sdlWindow) SDL_DestroyWindow(sdlWindow);
  }
};

WindowHost::WindowHost(base::RunLoop& loop, base::Lifecycle& lifecycle, Options options)
    : loop_(loop), lifecycle_(lifecycle), options_(std::move(options)) {
  window_ = std::make_shared<Window>(Rect(0, 0, options_.size.width, options_.size.height));
  window_->setBackgroundColor(Color::blackColor());
  rotator_ = std::make_unique<AutoRotator>(*window_);
}

WindowHost::~WindowHost() {
  AnimationClock::setPresented(false);
  if (sdl_) Pasteboard::generalPasteboard().setBackend({}, {});
  if (sdl_) Application::sharedApplication().setIdleTimerObserver({});
  if (sdl_) window_->setRedrawRequestHandler({});
  if (sdl_) Window::setVisibilityObserver({});
  disconnectDisplays();
  sdl_.reset();
  video_.reset();
}

bool WindowHost::isHeadless() const { return !sdl_; }
Window& WindowHost::window() const { return *window_; }
long WindowHost::framesPresented() const { return sdl_ ? sdl_->frames : 0; }
uint64_t WindowHost::contextGeneration() { return gLiveContext.load(); }

void WindowHost::open() {
  prepare();
  showOnScreen();
}

void WindowHost::showOnScreen() {
  if (!options_.headless && !sdl_) openOnScreen();
  // Added last, so that whatever animates in it sees the window on screen.
  if (options_.selfTest && !selfTestShown_) {
    selfTestShown_ = true;
    window_->addSubview(SelfTestTree::build(options_.size));
  }
}

WindowHost::Fit WindowHost::fitToWorkArea(Size points, int scale, Size workArea) {
  if (workArea.width < 1 || workArea.height < 1) return {scale, points};  // not known: as asked
  for (int s = scale; s >= 1; --s)
    if (points.width * s <= workArea.width && points.height * s <= workArea.height) return {s, points};
  return {1, Size{std::min(points.width, workArea.width), std::min(points.height, workArea.height)}};
}

bool WindowHost::startVideo() {
  // SDL would fall back to a driver that shows nothing; without a display
  // (and no driver asked for) stay headless.
  if (!getenv("DISPLAY") && !getenv("WAYLAND_DISPLAY") && !getenv("SDL_VIDEODRIVER")) {
    log.info("no display; running headless");
    return false;
  }
  if (!video_) video_ = std::make_unique<SdlVideo>();
  if (!video_->started) {
    log.warn("no display (%s); running headless", SDL_GetError());
    return false;
  }
  return true;
}

void WindowHost::fitToScreen() {
  // The offscreen driver's display is a made-up one, not a screen.
  if (const char* driver = SDL_GetCurrentVideoDriver(); driver && std::string(driver) == "offscreen") return;
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return;
  const Size workArea{double(usable.w), double(usable.h)};
  const Fit fit = fitToWorkArea(options_.size, options_.scale, workArea);
  if (fit.scale == options_.scale && fit.size == options_.size) return;
  log.info("%gx%g points at scale %d are more than the screen's work area of %dx%d pixels: %gx%g points at scale %d",
           options_.size.width, options_.size.height, options_.scale, usable.w, usable.h, fit.size.width,
           fit.size.height, fit.scale);
  options_.scale = fit.scale;
  options_.size = fit.size;
  window_->setFrame(Rect(0, 0, fit.size.width, fit.size.height));
}

void WindowHost::prepare() {
  // The window never opens larger than the screen can show: fitted before
  // anything is laid out for it.
  if (!options_.headless && startVideo()) fitToScreen();
  Screen& screen = Screen::mainScreen();
  screen.setBounds(Rect(0, 0, options_.size.width, options_.size.height));
  screen.setScale(options_.scale);
  window_->setScreen(&screen);
  window_->setContentScaleFactor(options_.scale);
  window_->makeKeyAndVisible();
}

void WindowHost::openOnScreen() {
  if (!startVideo()) return;
  log.debug("video driver %s started", SDL_GetCurrentVideoDriver());
  auto sdl = std::make_unique<Sdl>();
  const int w = static_cast<int>(options_.size.width * options_.scale);
  const int h = static_cast<int>(options_.size.height * options_.scale);
  const std::string videoDriver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  std::string error;
  if (videoDriver == "x11") {
    // Our own GLX (else EGL) surface on a plain window: SDL's GL set-up on
    // X11 first probes GLX with a context of its own, which starts the
    // software GL a second time (about half of the window's start-up). The
    // window gets the visual of the surface's configuration.
    sdl->surface = gl::WindowSurface::open(&error);
    if (sdl->surface) log.debug("%s surface configured", sdl->surface->api());
    if (!sdl->surface) log.info("%s; the window's GL comes from SDL", error.c_str());
  }
  if (sdl->surface) {
    if (sdl->surface->nativeVisualId())
      SDL_SetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID, std::to_string(sdl->surface->nativeVisualId()).c_str());
    sdl->window = SDL_CreateWindow(options_.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h,
                                   SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    if (sdl->window && !(SDL_GetWindowWMInfo(sdl->window, &wm) && wm.subsystem == SDL_SYSWM_X11 &&
                         sdl->surface->attach(static_cast<unsigned long>(wm.info.x11.window), &error))) {
      log.warn("%s; running headless", error.empty() ? "no X11 window" : error.c_str());
      return;
    }
  } else {
    // EGL on X11 too: the video views' own contexts are EGL ones, and a
    // thread must be able to go from one to the window's and back.
    SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    sdl->window = SDL_CreateWindow(options_.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h,
                                   SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
    if (sdl->window) {
      sdl->context = SDL_GL_CreateContext(sdl->window);
      if (!sdl->context) {
        log.warn("no OpenGL ES 2.0 context (%s); running headless", SDL_GetError());
        return;
      }
    }
  }
  if (!sdl->window) {
    log.warn("cannot open a window (%s); running headless", SDL_GetError());
    return;
  }
  log.debug("window created");
  gLiveContext = ++gContextsMade;
  sdl_ = std::move(sdl);
  if (!initGl()) {
    log.warn("OpenGL ES set-up failed; running headless");
    sdl_.reset();
    return;
  }
  sdl_->keepsFrame = sdl_->surface && sdl_->surface->copiesSubBuffers() &&
                     gl::Context::isSoftwareRenderer(reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
  if (sdl_->surface)
    sdl_->surface->setSwapInterval(1);
  else
    SDL_GL_SetSwapInterval(1);
  SDL_StartTextInput();
  window_->setComposited(true);
  AnimationClock::setPresented(true);
  Application::sharedApplication().setURLOpener(openWithDesktop);
  // Copy and paste reach the desktop's clipboard.
  Pasteboard::generalPasteboard().setBackend(
      [] {
        char* text = SDL_GetClipboardText();
        std::string out = text ? text : "";
        SDL_free(text);
        return out;
      },
      [](const std::string& text) { SDL_SetClipboardText(text.c_str()); });
  // SDL holds the screen saver off by default; give the choice to the flag.
  auto applyIdleTimer = [](bool disabled) { disabled ? SDL_DisableScreenSaver() : SDL_EnableScreenSaver(); };
  Application::sharedApplication().setIdleTimerObserver(applyIdleTimer);
  applyIdleTimer(Application::sharedApplication().isIdleTimerDisabled());

  // Redraw once per burst of changes, after the handlers that made them.
  sdl_->render = std::make_unique<base::LoopSignal>(loop_, [this] { renderFrame(); });
  window_->setRedrawRequestHandler([this] {
    if (sdl_) sdl_->render->signal();
  });

  // Events: wake on the X connection's descriptor so an idle window costs
  // nothing; drivers without one are polled.
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  int fd = -1;
#if defined(SDL_VIDEO_DRIVER_X11)
  if (SDL_GetWindowWMInfo(sdl_->window, &info) && info.subsystem == SDL_SYSWM_X11) {
    fd = ConnectionNumber(info.info.x11.display);
  }
#endif
  const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if (fd >= 0) {
    sdl_->watch = loop_.watchFd(fd, POLLIN, [this](unsigned) { pumpEvents(); });
  } else if (driver != "offscreen") {  // the offscreen driver has no input to wait for
    sdl_->pollTimer = loop_.scheduleTimer(std::chrono::milliseconds(16), true, [this](base::Timer&) { pumpEvents(); });
  }
  syncDisplays();
  Window::setVisibilityObserver([this](Window& shownOrHidden) { windowVisibilityChanged(shownOrHidden); });
  // The refresh of the display the window is on paces the video's draws.
  SDL_DisplayMode displayMode{};
  const int display = SDL_GetWindowDisplayIndex(sdl_->window);
  const bool knownMode = display >= 0 && SDL_GetCurrentDisplayMode(display, &displayMode) == 0;
  Screen::mainScreen().setMaximumFramesPerSecond(knownMode ? displayMode.refresh_rate : 0);
  log.info("window %dx%d (%s, %s, %s, %s)", w, h, SDL_GetCurrentVideoDriver(),
           sdl_->surface ? sdl_->surface->api() : "SDL", reinterpret_cast<const char*>(glGetString(GL_VERSION)),
           sdl_->keepsFrame ? "changes drawn" : "frames swapped");
  pumpEvents();
  window_->setNeedsFullRepaint();
  renderFrame();
  log.debug("first frame presented");
}

void WindowHost::syncDisplays() {
  disconnectDisplays();
  for (int display = 1; display < SDL_GetNumVideoDisplays(); ++display) {
    std::vector<ScreenMode> modes;
    for (int m = 0; m < SDL_GetNumDisplayModes(display); ++m) {
      SDL_DisplayMode mode{};
      if (SDL_GetDisplayMode(display, m, &mode) == 0) modes.push_back({Size{double(mode.w), double(mode.h)}, 1});
    }
    SDL_Rect bounds{};
    if (modes.empty() && SDL_GetDisplayBounds(display, &bounds) == 0)
      modes.push_back({Size{double(bounds.w), double(bounds.h)}, 1});
    displays_.emplace_back(Screen::connectExternalScreen(modes), display);
    log.info("display %d is an external screen (%zu modes)", display, modes.size());
  }
}

void WindowHost::disconnectDisplays() {
  externals_.clear();
  for (const auto& [screen, display] : displays_) Screen::disconnectExternalScreen(screen);
  displays_.clear();
}

void WindowHost::windowVisibilityChanged(Window& window) {
  if (&window == window_.get()) return;
  const auto display =
      std::find_if(displays_.begin(), displays_.end(), [&](const auto& d) { return d.first == window.screen(); });
  const auto open =
      std::find_if(externals_.begin(), externals_.end(), [&](const auto& e) { return e->key == &window; });
  const bool shown = !window.isHidden() && display != displays_.end();
  if (shown && open == externals_.end()) openExternal(window, display->second);
  if (!shown && open != externals_.end()) externals_.erase(open);
}

void WindowHost::openExternal(Window& window, int display) {
  SDL_Rect bounds{};
  if (SDL_GetDisplayBounds(display, &bounds) != 0) return;
  auto out = std::make_unique<External>();
  out->window = std::static_pointer_cast<Window>(window.shared_from_this());
  out->key = &window;
  // The main window's visual belongs to its own X screen: this window takes
  // its display's default, and a configuration to match it.
  const char* hint = SDL_GetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID);
  const std::string mainVisual = hint ? hint : "";
  SDL_SetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID, "");
  out->sdlWindow = SDL_CreateWindow((options_.title + " (TV)").c_str(), SDL_WINDOWPOS_UNDEFINED_DISPLAY(display),
                                    SDL_WINDOWPOS_UNDEFINED_DISPLAY(display), bounds.w, bounds.h,
                                    SDL_WINDOW_BORDERLESS | SDL_WINDOW_SHOWN);
  SDL_SetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID, mainVisual.c_str());
  SDL_SysWMinfo wm;
  SDL_VERSION(&wm.version);
  std::string error = "no X11 window";
  if (out->sdlWindow) SDL_SetWindowPosition(out->sdlWindow, bounds.x, bounds.y);
  if (out->sdlWindow && SDL_GetWindowWMInfo(out->sdlWindow, &wm) && wm.subsystem == SDL_SYSWM_X11)
    out->surface = gl::WindowSurface::openOnWindow(static_cast<unsigned long>(wm.info.x11.window), &error);
  if (!out->surface) {
    log.warn("cannot show a window on display %d: %s", display, error.c_str());
    return;
  }
  const uint64_t mainGeneration = gLiveContext.load();
  out->generation = ++gContextsMade;
  out->program = gl::linkProgram(gl::compileShader(GL_VERTEX_SHADER, kVertexShader, &error),
                                 gl::compileShader(GL_FRAGMENT_SHADER, kFragmentShader, &error), &error);
  gLiveContext = mainGeneration;
  if (!out->program) {
    log.warn("display %d: %s", display, error.c_str());
    return;
  }
  out->posAttr = glGetAttribLocation(out->program, "pos");
  out->uvAttr = glGetAttribLocation(out->program, "uv");
  glGenTextures(1, &out->texture);
  glBindTexture(GL_TEXTURE_2D, out->texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // One quad over the whole tree: position and texture coordinate of each corner.
  const GLfloat quad[] = {-1, 1, 0, 0, -1, -1, 0, 1, 1, 1, 1, 0, 1, 1, 1, 0, -1, -1, 0, 1, 1, -1, 1, 1};
  glGenBuffers(1, &out->buffer);
  glBindBuffer(GL_ARRAY_BUFFER, out->buffer);
  glBufferData(GL_ARRAY_BUFFER, sizeof(quad), quad, GL_STATIC_DRAW);
  External* raw = out.get();
  out->render = std::make_unique<base::LoopSignal>(loop_, [this, raw] { renderExternal(*raw); });
  window.setComposited(true);
  window.setRedrawRequestHandler([raw] { raw->render->signal(); });
  window.setNeedsFullRepaint();
  externals_.push_back(std::move(out));
  raw->render->signal();
  log.info("a window on display %d, %dx%d at %d,%d", display, bounds.w, bounds.h, bounds.x, bounds.y);
}

void WindowHost::renderExternal(External& out) {
  std::shared_ptr<Window> window = out.window.lock();
  if (!window || !out.surface) return;
  const uint64_t mainGeneration = gLiveContext.load();
  if (!out.surface->makeCurrent()) return;
  gLiveContext = out.generation;
  const std::vector<Rect> changed = window->renderChanges(1);
  cairo_surface_t* store = window->backingStore();
  const int w = cairo_image_surface_get_width(store), h = cairo_image_surface_get_height(store);
  const uint8_t* data = cairo_image_surface_get_data(store);
  const int stride = cairo_image_surface_get_stride(store);
  glBindTexture(GL_TEXTURE_2D, out.texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  if (out.texWidth != w || out.texHeight != h) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, data);
    out.texWidth = w, out.texHeight = h;
  } else {
    for (const Rect& r : changed) {
      const int y0 = static_cast<int>(r.minY()), y1 = static_cast<int>(r.maxY());
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y0, w, y1 - y0, GL_RGBA, GL_UNSIGNED_BYTE,
                      data + static_cast<size_t>(y0) * stride);
    }
  }
  int fbw = 0, fbh = 0;
  if (!out.surface->windowSize(fbw, fbh)) SDL_GetWindowSize(out.sdlWindow, &fbw, &fbh);
  glDisable(GL_SCISSOR_TEST);
  glViewport(0, 0, fbw, fbh);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  const Size framebuffer{double(fbw), double(fbh)};
  forEachExternalView(*window, 1, [&](View& v, const Rect& pixels) { v.drawExternalContentGL(pixels, framebuffer); });
  glDisable(GL_SCISSOR_TEST);
  // The tree over them, its top left at the window's.
  glViewport(0, fbh - h, w, h);
  glUseProgram(out.program);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, out.texture);
  glBindBuffer(GL_ARRAY_BUFFER, out.buffer);
  glEnableVertexAttribArray(out.posAttr);
  glEnableVertexAttribArray(out.uvAttr);
  glVertexAttribPointer(out.posAttr, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(GLfloat), nullptr);
  glVertexAttribPointer(out.uvAttr, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(GLfloat),
                        reinterpret_cast<const void*>(2 * sizeof(GLfloat)));
  glDrawArrays(GL_TRIANGLES, 0, 6);
  glDisable(GL_BLEND);
  out.surface->swapBuffers();
  gLiveContext = mainGeneration;
}

bool WindowHost::initGl() {
  std::string error;
  sdl_->program = gl::linkProgram(gl::compileShader(GL_VERTEX_SHADER, kVertexShader, &error),
                                  gl::compileShader(GL_FRAGMENT_SHADER, kFragmentShader, &error), &error);
  if (!sdl_->program) {
    log.error("window shaders: %s", error.c_str());
    return false;
  }
  sdl_->posAttr = glGetAttribLocation(sdl_->program, "pos");
  sdl_->uvAttr = glGetAttribLocation(sdl_->program, "uv");
  glGenBuffers(1, &sdl_->buffer);
  glGenTextures(1, &sdl_->texture);
  glBindTexture(GL_TEXTURE_2D, sdl_->texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return glGetError() == GL_NO_ERROR;
}

void WindowHost::resizeTo(double width, double height) {
  if (width < 1 || height < 1) return;
  const Rect bounds(0, 0, width, height);
  if (bounds.size == window_->bounds().size) return;
  log.debug("window resized to %gx%g points", width, height);
  // The screen is the window: its content is laid out again for the size.
  Screen::mainScreen().setBounds(bounds);
  window_->setFrame(bounds);
  window_->setNeedsFullRepaint();
}

void WindowHost::processEvents() {
  if (!sdl_) return;
  SDL_Event e;
  while (sdl_ && SDL_PollEvent(&e)) handleEvent(&e);
}

void WindowHost::handleEvent(const void* raw) {
  const SDL_Event& e = *static_cast<const SDL_Event*>(raw);
  const double k = options_.scale;
  const double t = loop_.now().count() / 1e6;
  // A window on an external display takes no input; an expose draws it again.
  Uint32 from = 0;
  if (e.type == SDL_WINDOWEVENT) from = e.window.windowID;
  if (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) from = e.button.windowID;
  if (e.type == SDL_MOUSEMOTION) from = e.motion.windowID;
  if (e.type == SDL_MOUSEWHEEL) from = e.wheel.windowID;
  if (from != 0 && from != SDL_GetWindowID(sdl_->window)) {
    for (const auto& out : externals_)
      if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_EXPOSED && out->sdlWindow &&
          SDL_GetWindowID(out->sdlWindow) == from)
        if (auto shown = out->window.lock()) shown->setNeedsFullRepaint();
    return;
  }
  switch (e.type) {
    case SDL_QUIT:
      lifecycle_.terminate(0);
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) lifecycle_.terminate(0);
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED) {
        // The window system lost what was shown: a kept frame goes up whole.
        sdl_->wholeFrame = true;
        window_->setNeedsFullRepaint();
      }
      if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) resizeTo(e.window.data1 / k, e.window.data2 / k);
      // The focus is the desktop's foreground: losing it is resigning active.
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) Application::sharedApplication().setActive(false);
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) Application::sharedApplication().setActive(true);
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.button == SDL_BUTTON_LEFT) {
        sdl_->mouseDown = true;
        window_->touchBegan(kMouseTouch, {e.button.x / k, e.button.y / k}, std::max<int>(1, e.button.clicks), t);
      }
      break;
    case SDL_MOUSEMOTION:
      if (sdl_->mouseDown) window_->touchMoved(kMouseTouch, {e.motion.x / k, e.motion.y / k}, t);
      break;
    case SDL_MOUSEBUTTONUP:
      if (e.button.button == SDL_BUTTON_LEFT && sdl_->mouseDown) {
        sdl_->mouseDown = false;
        window_->touchEnded(kMouseTouch, {e.button.x / k, e.button.y / k}, t);
      }
      break;
    case SDL_MOUSEWHEEL: {
      int x = 0, y = 0;
      SDL_GetMouseState(&x, &y);
      window_->scrollWheel({x / k, y / k}, e.wheel.x * kWheelStep, e.wheel.y * kWheelStep);
      break;
    }
    case SDL_TEXTINPUT:
      window_->typeText(e.text.text);
      break;
    case SDL_KEYDOWN:
      handleKey(e.key.keysym.sym, e.key.keysym.mod, t);
      break;
    default:
      break;
  }
}

EventSubtype WindowHost::remoteControlSubtypeForKey(int32_t sdlKeycode) {
  switch (sdlKeycode) {
    // The keyboard's play key is a play/pause toggle.
    case SDLK_AUDIOPLAY:
      return EventSubtype::RemoteControlTogglePlayPause;
    case SDLK_AUDIOSTOP:
      return EventSubtype::RemoteControlStop;
    case SDLK_AUDIONEXT:
      return EventSubtype::RemoteControlNextTrack;
    case SDLK_AUDIOPREV:
      return EventSubtype::RemoteControlPreviousTrack;
    default:
      return EventSubtype::None;
  }
}

namespace {

// The editing key of an SDL key code, if it is one.
std::optional<Key> editingKey(int32_t key) {
  switch (key) {
    case SDLK_LEFT:
      return Key::Left;
    case SDLK_RIGHT:
      return Key::Right;
    case SDLK_HOME:
      return Key::Home;
    case SDLK_END:
      return Key::End;
    case SDLK_DELETE:
      return Key::Delete;
    case SDLK_a:
      return Key::A;
    case SDLK_c:
      return Key::C;
    case SDLK_x:
      return Key::X;
    case SDLK_v:
      return Key::V;
    default:
      return std::nullopt;
  }
}

}  // namespace

void WindowHost::handleKey(int32_t key, uint16_t mod, double timestamp) {
  const unsigned modifiers =
      ((mod & KMOD_SHIFT) ? KeyModifierShift : 0u) | ((mod & KMOD_CTRL) ? KeyModifierControl : 0u);
  // A text being edited takes its keys first.
  if (const std::optional<Key> editing = editingKey(key); editing && window_->pressKey(*editing, modifiers)) return;
  if (key == SDLK_BACKSPACE) {
    window_->pressBackspace();
  } else if (key == SDLK_RETURN || key == SDLK_KP_ENTER) {
    window_->pressReturn();
  } else if ((mod & KMOD_CTRL) && (key == SDLK_LEFT || key == SDLK_RIGHT)) {
    Device& device = Device::currentDevice();
    device.setOrientation(AutoRotator::turned(device.orientation(), key == SDLK_RIGHT));
  } else if (const EventSubtype subtype = remoteControlSubtypeForKey(key); subtype != EventSubtype::None) {
    Application::sharedApplication().deliverRemoteControlEvent(subtype, timestamp);
  }
}

void WindowHost::renderFrame() {
  if (!sdl_) return;
  int fbw = 0, fbh = 0;
  composite(fbw, fbh);
  if (sdl_->keepsFrame) {
    const Rect r = sdl_->unpresented;
    if (r.isEmpty()) return;  // nothing on screen changed
    sdl_->unpresented = {};
    if (sdl_->bufferWidth == 0) sdl_->bufferWidth = fbw, sdl_->bufferHeight = fbh;
    const bool resized = fbw != sdl_->bufferWidth || fbh != sdl_->bufferHeight;
    if (resized || !sdl_->surface->copySubBuffer(int(r.x()), fbh - int(r.maxY()), int(r.width()), int(r.height()))) {
      // A swap has the buffer take the window's size; the frame after it
      // draws everything again at that size.
      sdl_->swap();
      sdl_->bufferWidth = fbw, sdl_->bufferHeight = fbh;
      sdl_->wholeFrame = true;
      sdl_->render->signal();
    }
  } else {
    sdl_->swap();
  }
  ++sdl_->frames;
  // Swapping in SDL's context may have read events off SDL's connection
  // into its queue, where the descriptor no longer shows them. Our own
  // surfaces swap on connections of their own.
  if (!sdl_->surface) {
    loop_.post([this, alive = std::weak_ptr<void>(alive_)] {
      if (!alive.expired()) processEvents();
    });
  }
}

bool WindowHost::capture(std::vector<uint8_t>& rgba, int& width, int& height) {
  if (!sdl_) return false;
  // What changed since the last frame is painted as renderFrame() would:
  // the rest of the store is still good.
  composite(width, height);
  return gl::Context::readPixels(0, 0, width, height, rgba);
}

void WindowHost::composite(int& fbw, int& fbh) {
  const int scale = std::max(1, options_.scale);
  const std::vector<Rect> changed = window_->renderChanges(scale);
  cairo_surface_t* store = window_->backingStore();
  const int w = cairo_image_surface_get_width(store), h = cairo_image_surface_get_height(store);
  sdl_->makeCurrent();
  glBindTexture(GL_TEXTURE_2D, sdl_->texture);
  const uint8_t* data = cairo_image_surface_get_data(store);
  const int stride = cairo_image_surface_get_stride(store);
  if (sdl_->texWidth != w || sdl_->texHeight != h || stride != w * 4) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, data);
    sdl_->texWidth = w, sdl_->texHeight = h;
    updateTiles(data, stride, w, h, {Rect(0, 0, w, h)}, true);
  } else {
    updateTiles(data, stride, w, h, changed, false);
    // Only the rows that changed go up (GLES2 cannot skip columns).
    for (const Rect& r : changed) {
      const int y0 = static_cast<int>(r.minY()), y1 = static_cast<int>(r.maxY());
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y0, w, y1 - y0, GL_RGBA, GL_UNSIGNED_BYTE,
                      data + static_cast<size_t>(y0) * stride);
    }
  }
  sdl_->drawableSize(fbw, fbh);
  const Rect damage = frameDamage(changed, scale, fbw, fbh);
  if (damage.isEmpty()) return;
  sdl_->unpresented = sdl_->unpresented.unionWith(damage);
  // Everything drawn stays inside what changed; the rest of a kept frame
  // is still good.
  const auto clip = [&] {
    glEnable(GL_SCISSOR_TEST);
    glScissor(int(damage.x()), fbh - int(damage.maxY()), int(damage.width()), int(damage.height()));
  };
  clip();
  glViewport(0, 0, fbw, fbh);
  // On a software GL a clear of the whole framebuffer costs about as much
  // as a picture's copy: not under a video that covers the window.
  if (!opaqueContentCovers(*window_, scale, fbw, fbh)) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  // Views with pixels of their own first, in tree order...
  drawExternalContent(*window_, scale, fbw, fbh);
  // ...then the drawn tree over them.
  clip();
  glViewport(0, 0, fbw, fbh);
  glUseProgram(sdl_->program);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, sdl_->texture);
  glBindBuffer(GL_ARRAY_BUFFER, sdl_->buffer);
  glEnableVertexAttribArray(sdl_->posAttr);
  glEnableVertexAttribArray(sdl_->uvAttr);
  glVertexAttribPointer(sdl_->posAttr, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(GLfloat), nullptr);
  glVertexAttribPointer(sdl_->uvAttr, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(GLfloat),
                        reinterpret_cast<const void*>(2 * sizeof(GLfloat)));
  if (sdl_->tileVertexCount > 0) glDrawArrays(GL_TRIANGLES, 0, sdl_->tileVertexCount);
  glDisable(GL_BLEND);
  glDisable(GL_SCISSOR_TEST);
}

Rect WindowHost::frameDamage(const std::vector<Rect>& changed, int scale, int fbw, int fbh) {
  const Rect whole(0, 0, fbw, fbh);
  Sdl& g = *sdl_;
  if (!g.keepsFrame || g.wholeFrame || fbw != g.keptWidth || fbh != g.keptHeight) {
    g.wholeFrame = false;
    g.keptWidth = fbw, g.keptHeight = fbh;
    return whole;
  }
  Rect damage;
  for (const Rect& r : changed) damage = damage.unionWith(r);
  addExternalDamage(*window_, scale, fbw, fbh, damage);
  // Whole pixels: the scissor box and the copy take integers.
  return damage.isEmpty() ? Rect{} : damage.integral().intersection(whole);
}

void WindowHost::addExternalDamage(View& view, int scale, int fbw, int fbh, Rect& damage) {
  // A view hidden or taken away since the last frame repainted its place
  // in the tree, which is in `damage` already.
  const Size framebuffer{double(fbw), double(fbh)};
  forEachExternalView(view, scale, [&](View& v, const Rect& pixels) {
    damage = damage.unionWith(v.externalContentDamage(pixels, framebuffer));
  });
}

void WindowHost::updateTiles(const uint8_t* data, int stride, int w, int h, const std::vector<Rect>& changed,
                             bool resized) {
  Sdl& g = *sdl_;
  const int tilesX = (w + kTile - 1) / kTile, tilesY = (h + kTile - 1) / kTile;
  if (tilesX != g.tilesX || tilesY != g.tilesY) {
    g.tilesX = tilesX, g.tilesY = tilesY;
    g.tileCovered.assign(size_t(tilesX) * size_t(tilesY), 1);
  }
  bool moved = resized;
  for (const Rect& r : changed) {
    const int ty0 = std::max(0, int(r.minY()) / kTile), ty1 = std::min(tilesY - 1, (int(r.maxY()) - 1) / kTile);
    const int tx0 = std::max(0, int(r.minX()) / kTile), tx1 = std::min(tilesX - 1, (int(r.maxX()) - 1) / kTile);
    for (int ty = ty0; ty <= ty1; ++ty) {
      for (int tx = tx0; tx <= tx1; ++tx) {
        // Covered when any pixel has alpha (premultiplied: clear is all zero).
        bool covered = false;
        const int x0 = tx * kTile, x1 = std::min(w, x0 + kTile);
        for (int y = ty * kTile; y < std::min(h, (ty + 1) * kTile) && !covered; ++y) {
          const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
          for (int x = x0; x < x1; ++x)
            if (row[x] != 0) {
              covered = true;
              break;
            }
        }
        uint8_t& flag = g.tileCovered[size_t(ty) * size_t(tilesX) + size_t(tx)];
        moved |= flag != uint8_t(covered);
        flag = uint8_t(covered);
      }
    }
  }
  if (!moved) return;
  // Two triangles per covered tile: clip-space position and texture
  // coordinate (rows run top to bottom) of each corner.
  g.tileVertices.clear();
  for (int ty = 0; ty < tilesY; ++ty) {
    for (int tx = 0; tx < tilesX; ++tx) {
      if (!g.tileCovered[size_t(ty) * size_t(tilesX) + size_t(tx)]) continue;
      const GLfloat u0 = GLfloat(tx * kTile) / GLfloat(w), u1 = GLfloat(std::min(w, (tx + 1) * kTile)) / GLfloat(w);
      const GLfloat v0 = GLfloat(ty * kTile) / GLfloat(h), v1 = GLfloat(std::min(h, (ty + 1) * kTile)) / GLfloat(h);
      const GLfloat corners[6][2] = {{u0, v0}, {u0, v1}, {u1, v0}, {u1, v0}, {u0, v1}, {u1, v1}};
      for (const auto& c : corners) {
        g.tileVertices.insert(g.tileVertices.end(), {c[0] * 2 - 1, 1 - c[1] * 2, c[0], c[1]});
      }
    }
  }
  g.tileVertexCount = GLsizei(g.tileVertices.size() / 4);
  glBindBuffer(GL_ARRAY_BUFFER, g.buffer);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(g.tileVertices.size() * sizeof(GLfloat)), g.tileVertices.data(),
               GL_DYNAMIC_DRAW);
}

bool WindowHost::opaqueContentCovers(const View& v, int scale, int fbw, int fbh) {
  if (v.isHidden() || v.alpha() <= 0) return false;
  if (v.hasExternalContent() && v.externalContentIsOpaque()) {
    const Rect r = v.convertRect_toView(v.bounds(), nullptr);
    if (r.x() * scale <= 0 && r.y() * scale <= 0 && r.maxX() * scale >= fbw && r.maxY() * scale >= fbh) return true;
  }
  for (const auto& sub : v.subviews())
    if (opaqueContentCovers(*sub, scale, fbw, fbh)) return true;
  return false;
}

void WindowHost::drawExternalContent(View& view, int scale, int fbw, int fbh) {
  const Size framebuffer{double(fbw), double(fbh)};
  forEachExternalView(view, scale, [&](View& v, const Rect& pixels) { v.drawExternalContentGL(pixels, framebuffer); });
}

}  // namespace ui
