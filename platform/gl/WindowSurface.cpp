/*
 * Picks the API for a window surface, trying GLX first and then EGL. Surfaces on existing windows
 * go through GLX only.
 */
#include "platform/gl/WindowSurface.h"

#include "platform/gl/EglWindowSurface.h"
#include "platform/gl/GlxWindowSurface.h"

namespace gl {

std::unique_ptr<WindowSurface> WindowSurface::open(std::string* error) {
  std::string glxError;
  if (auto glx = GlxWindowSurface::open(&glxError)) return glx;
  std::string eglError;
  if (auto egl = EglWindowSurface::open(&eglError)) return egl;
  // When both fail, the reasons are joined, GLX's first.
  if (error) *error = glxError + "; " + eglError;
  return nullptr;
}

std::unique_ptr<WindowSurface> WindowSurface::openOnWindow(unsigned long x11Window, std::string* error) {
  return GlxWindowSurface::openOnWindow(x11Window, error);
}

}  // namespace gl
