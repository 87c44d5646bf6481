#pragma once

#include <EGL/egl.h>

#include <memory>
#include <string>

namespace gl {

// An OpenGL ES 2.0 context that draws into an X11 window through EGL.
// Made in two steps because the window must be created with the visual of
// the chosen EGL configuration: open() picks display and configuration
// (nativeVisualId() is then the visual to make the window with), attach()
// makes the window's surface and the context. The window system's own GL
// set-up is never touched, so the software GL starts up once, not twice.
class WindowSurface {
 public:
  // Null (and why in `error`) when EGL offers no X11 display or no
  // window configuration for OpenGL ES 2.0.
  static std::unique_ptr<WindowSurface> open(std::string* error);
  ~WindowSurface();
  WindowSurface(const WindowSurface&) = delete;
  WindowSurface& operator=(const WindowSurface&) = delete;

  // The X visual id of the chosen configuration (0: any).
  unsigned long nativeVisualId() const { return visualId_; }
  bool attach(unsigned long x11Window, std::string* error);
  bool makeCurrent();
  bool swapBuffers();
  void setSwapInterval(int interval);

 private:
  WindowSurface() = default;

  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLConfig config_ = nullptr;
  EGLSurface surface_ = EGL_NO_SURFACE;
  EGLContext context_ = EGL_NO_CONTEXT;
  unsigned long visualId_ = 0;
};

}  // namespace gl
