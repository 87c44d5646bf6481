/*
 * Sets up an OpenGL ES 2.0 window surface through GLX on its own Xlib connection. open() checks
 * for GLX and the ES-profile extensions and picks a double-buffered RGB configuration and its
 * visual. openOnWindow() does the same for an existing window, matching that window's visual and
 * attaching at once. attach() makes the GLXWindow and the context while X errors are trapped,
 * because Xlib's default error handler would end the process. A shared mutex guards that trap,
 * since Xlib's error handler is process-wide.
 */
#include "platform/gl/GlxWindowSurface.h"

#include <EGL/egl.h>
#include <GL/glx.h>

#include <cstring>
#include <mutex>

// X11's headers define None and Bool, names other code uses.
#ifdef None
#undef None
#endif

namespace gl {
namespace {

// Stands in for X11's None, which is undefined above.
constexpr int kNone = 0L;

// Xlib's default error handler ends the process; a context the server
// refuses must only fail. Process-wide, hence the lock.
std::mutex gTrapMutex;
// Set only by trapError. It is read and reset only while gTrapMutex is held.
bool gTrapped = false;
// Records the error and returns, so a refused request becomes a false result instead of ending the
// process.
int trapError(Display*, XErrorEvent*) {
  gTrapped = true;
  return 0;
}

// Matches whole space-separated tokens only. For example, in "GLX_EXT_swap_control_tear
// GLX_EXT_swap_control", searching for "GLX_EXT_swap_control" first hits a token followed by '_',
// which is skipped. The second hit is preceded by a space and ends at '\0', so the result is true.
// A null list gives false.
bool hasExtension(const char* list, const char* name) {
  const size_t length = std::strlen(name);
  for (const char* p = list; p && (p = std::strstr(p, name)) != nullptr; p += length)
    if ((p == list || p[-1] == ' ') && (p[length] == ' ' || p[length] == '\0')) return true;
  return false;
}

// A thread has one current context across GLX and EGL: the other API's
// must be let go before this one's is made current.
void releaseEgl() {
  if (eglGetCurrentContext() != EGL_NO_CONTEXT)
    eglMakeCurrent(eglGetCurrentDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

}  // namespace

// Opens the display and checks it has GLX; the reason in `why` otherwise.
bool GlxWindowSurface::openDisplay(const char** why) {
  // A null name makes Xlib connect to the server named by DISPLAY.
  display_ = XOpenDisplay(nullptr);
  if (!display_) {
    *why = "no X display";
    return false;
  }
  int errorBase = 0, eventBase = 0;
  if (!glXQueryExtension(display_, &errorBase, &eventBase)) {
    *why = "the X server has no GLX";
    return false;
  }
  return true;
}

// Whether GLX makes OpenGL ES contexts on `screen`.
bool GlxWindowSurface::makesEsContexts(int screen) const {
  // Extensions are reported per screen, so callers pass the screen the configuration will come
  // from.
  const char* extensions = glXQueryExtensionsString(display_, screen);
  return hasExtension(extensions, "GLX_ARB_create_context") &&
         hasExtension(extensions, "GLX_EXT_create_context_es2_profile");
}

std::unique_ptr<GlxWindowSurface> GlxWindowSurface::open(std::string* error) {
  auto fail = [error](const char* why) -> std::unique_ptr<GlxWindowSurface> {
    if (error) *error = why;
    return nullptr;
  };
  std::unique_ptr<GlxWindowSurface> surface(new GlxWindowSurface);
  const char* why = nullptr;
  if (!surface->openDisplay(&why)) return fail(why);
  const int screen = DefaultScreen(surface->display_);
  if (!surface->makesEsContexts(screen)) return fail("GLX makes no OpenGL ES contexts");
  const int attributes[] = {GLX_X_RENDERABLE,
                            True,
                            GLX_DRAWABLE_TYPE,
                            GLX_WINDOW_BIT,
                            GLX_RENDER_TYPE,
                            GLX_RGBA_BIT,
                            GLX_RED_SIZE,
                            8,
                            GLX_GREEN_SIZE,
                            8,
                            GLX_BLUE_SIZE,
                            8,
                            GLX_DOUBLEBUFFER,
                            True,
                            kNone};
  int count = 0;
  // glXChooseFBConfig sorts its matches best first, so configs[0] is the one taken.
  GLXFBConfig* configs = glXChooseFBConfig(surface->display_, screen, attributes, &count);
  if (!configs || count < 1) {
    if (configs) XFree(configs);
    return fail("no GLX window configuration");
  }
  surface->config_ = configs[0];
  XFree(configs);
  // When no visual is found, visualId_ stays 0 ("any").
  if (XVisualInfo* visual = glXGetVisualFromFBConfig(surface->display_, surface->config_)) {
    surface->visualId_ = visual->visualid;
    XFree(visual);
  }
  return surface;
}

std::unique_ptr<GlxWindowSurface> GlxWindowSurface::openOnWindow(unsigned long x11Window, std::string* error) {
  auto fail = [error](const char* why) -> std::unique_ptr<GlxWindowSurface> {
    if (error) *error = why;
    return nullptr;
  };
  std::unique_ptr<GlxWindowSurface> surface(new GlxWindowSurface);
  const char* why = nullptr;
  if (!surface->openDisplay(&why)) return fail(why);
  XWindowAttributes attributes{};
  // XGetWindowAttributes returns zero when it cannot read the window.
  if (!XGetWindowAttributes(surface->display_, x11Window, &attributes)) return fail("no such X window");
  const int screen = XScreenNumberOfScreen(attributes.screen);
  const VisualID visual = XVisualIDFromVisual(attributes.visual);
  if (!surface->makesEsContexts(screen)) return fail("GLX makes no OpenGL ES contexts");
  // No colour sizes are asked for here: the window's visual decides them, and the loop below
  // matches on it.
  const int wanted[] = {GLX_X_RENDERABLE,
                        True,
                        GLX_DRAWABLE_TYPE,
                        GLX_WINDOW_BIT,
                        GLX_RENDER_TYPE,
                        GLX_RGBA_BIT,
                        GLX_DOUBLEBUFFER,
                        True,
                        kNone};
  int count = 0;
  GLXFBConfig* configs = glXChooseFBConfig(surface->display_, screen, wanted, &count);
  // The loop stops at the first configuration whose visual equals the window's. The condition
  // !surface->config_ ends it early.
  for (int i = 0; configs && i < count && !surface->config_; ++i) {
    int id = 0;
    if (glXGetFBConfigAttrib(surface->display_, configs[i], GLX_VISUAL_ID, &id) == Success && VisualID(id) == visual)
      surface->config_ = configs[i];
  }
  if (configs) XFree(configs);
  if (!surface->config_) return fail("no GLX configuration for the window's visual");
  surface->visualId_ = visual;
  // attach() fills `error` itself, so it is passed on unchanged.
  if (!surface->attach(x11Window, error)) return nullptr;
  return surface;
}

GlxWindowSurface::~GlxWindowSurface() {
  if (!display_) return;
  // The context is released before it is destroyed. The context and drawable are freed before the
  // connection they belong to is closed.
  if (context_ && glXGetCurrentContext() == context_) glXMakeContextCurrent(display_, kNone, kNone, nullptr);
  if (context_) glXDestroyContext(display_, context_);
  if (drawable_) glXDestroyWindow(display_, drawable_);
  XCloseDisplay(display_);
}

bool GlxWindowSurface::attach(unsigned long x11Window, std::string* error) {
  using CreateContext = GLXContext (*)(Display*, GLXFBConfig, GLXContext, Bool, const int*);
  // Fetched at run time. If it is missing, context_ stays null and the check below fails the
  // attach.
  auto createContext = reinterpret_cast<CreateContext>(
      glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCreateContextAttribsARB")));
  const int contextAttributes[] = {
      GLX_CONTEXT_MAJOR_VERSION_ARB,   2,    GLX_CONTEXT_MINOR_VERSION_ARB, 0, GLX_CONTEXT_PROFILE_MASK_ARB,
      GLX_CONTEXT_ES2_PROFILE_BIT_EXT, kNone};
  bool refused = false;
  {
    // Held across everything that can raise an X error. XSync makes the server report those errors
    // before the previous handler comes back.
    std::lock_guard lock(gTrapMutex);
    gTrapped = false;
    XErrorHandler previous = XSetErrorHandler(trapError);
    window_ = x11Window;
    drawable_ = glXCreateWindow(display_, config_, x11Window, nullptr);
    // The last argument asks for a direct context.
    if (createContext) context_ = createContext(display_, config_, nullptr, True, contextAttributes);
    XSync(display_, False);
    XSetErrorHandler(previous);
    refused = gTrapped;
  }
  // Whatever was made before the failure stays in the members for the destructor to free.
  if (refused || !drawable_ || !context_ || !makeCurrent()) {
    if (error) *error = "no OpenGL ES 2.0 context through GLX";
    return false;
  }
  // Optional: when the extension is absent, copySubBuffer_ stays null and copiesSubBuffers()
  // reports false.
  if (hasExtension(glXQueryExtensionsString(display_, DefaultScreen(display_)), "GLX_MESA_copy_sub_buffer"))
    copySubBuffer_ = reinterpret_cast<decltype(copySubBuffer_)>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCopySubBufferMESA")));
  return true;
}

bool GlxWindowSurface::copySubBuffer(int x, int y, int width, int height) {
  if (!copySubBuffer_) return false;
  // The GL's buffer keeps the window's size from its last swap: after the
  // window grew, a part of it can fall outside, and the server refuses the
  // copy. That must fail the copy, not end the process.
  std::lock_guard lock(gTrapMutex);
  gTrapped = false;
  XErrorHandler previous = XSetErrorHandler(trapError);
  // Any error from this request arrives during the XSync below, while trapError is still
  // installed.
  copySubBuffer_(display_, drawable_, x, y, width, height);
  XSync(display_, False);
  XSetErrorHandler(previous);
  return !gTrapped;
}

bool GlxWindowSurface::windowSize(int& width, int& height) {
  ::Window root = 0;
  int x = 0, y = 0;
  unsigned w = 0, h = 0, border = 0, depth = 0;
  // window_ is 0 until attach(), so the size is unknown before then.
  if (!window_ || !XGetGeometry(display_, window_, &root, &x, &y, &w, &h, &border, &depth)) return false;
  width = int(w), height = int(h);
  return true;
}

bool GlxWindowSurface::makeCurrent() {
  // Returns early when this context and drawable are already current, which skips the release of
  // EGL and the server call.
  if (glXGetCurrentContext() == context_ && glXGetCurrentDrawable() == drawable_) return true;
  releaseEgl();
  return glXMakeContextCurrent(display_, drawable_, drawable_, context_) == True;
}

bool GlxWindowSurface::swapBuffers() {
  // glXSwapBuffers returns nothing, so this result is always true.
  glXSwapBuffers(display_, drawable_);
  return true;
}

// The EXT form names the drawable. The MESA form takes none and acts through the calling thread's
// current context. When neither extension is present, nothing is set.
void GlxWindowSurface::setSwapInterval(int interval) {
  const char* extensions = glXQueryExtensionsString(display_, DefaultScreen(display_));
  if (hasExtension(extensions, "GLX_EXT_swap_control")) {
    using SwapInterval = void (*)(Display*, GLXDrawable, int);
    if (auto set = reinterpret_cast<SwapInterval>(
            glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalEXT"))))
      set(display_, drawable_, interval);
  } else if (hasExtension(extensions, "GLX_MESA_swap_control")) {
    using SwapInterval = int (*)(unsigned);
    if (auto set = reinterpret_cast<SwapInterval>(
            glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalMESA"))))
      set(unsigned(interval));
  }
}

}  // namespace gl
