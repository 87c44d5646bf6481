#pragma once

#include <EGL/egl.h>

#include "platform/gl/WindowSurface.h"

namespace gl {

// A window surface through EGL's X11 platform, on EGL's own connection to
// the X server named by DISPLAY.
class EglWindowSurface : public WindowSurface {
 public:
  // Null (and why in `error`) when EGL offers no X11 display or no window
  // configuration for OpenGL ES 2.0.
  static std::unique_ptr<EglWindowSurface> open(std::string* error);
  ~EglWindowSurface() override;

  bool attach(unsigned long x11Window, std::string* error) override;
  bool makeCurrent() override;
  bool swapBuffers() override;
  void setSwapInterval(int interval) override;
  const char* api() const override { return "EGL"; }

 private:
  EglWindowSurface() = default;

  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLConfig config_ = nullptr;
  EGLSurface surface_ = EGL_NO_SURFACE;
  EGLContext context_ = EGL_NO_CONTEXT;
};

}  // namespace gl
