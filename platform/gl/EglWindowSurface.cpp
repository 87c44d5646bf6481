/*
 * Sets up an OpenGL ES 2.0 window surface through EGL's X11 platform, in two steps. open()
 * initializes an EGL display and chooses a configuration whose X visual is then offered for making
 * the window. attach() then creates the window surface and a context on it and makes them current.
 * The destructor releases whatever the two steps got as far as making.
 */
#include "platform/gl/EglWindowSurface.h"

#include <EGL/eglext.h>

namespace gl {

std::unique_ptr<EglWindowSurface> EglWindowSurface::open(std::string* error) {
  // eglGetError is read inside the lambda, at the moment of failure, so the message carries the
  // error of the call that just failed.
  auto fail = [error](const char* why) -> std::unique_ptr<EglWindowSurface> {
    if (error) *error = std::string(why) + " (EGL error " + std::to_string(eglGetError()) + ")";
    return nullptr;
  };
  auto getPlatformDisplay =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!getPlatformDisplay) return fail("EGL has no platform displays");
  // EGL's own connection to the X server named by DISPLAY: the window is
  // the toolkit's, its surface is ours.
  std::unique_ptr<EglWindowSurface> surface(new EglWindowSurface);
  // EGL_DEFAULT_DISPLAY makes EGL open its own X connection instead of sharing the toolkit's.
  surface->display_ = getPlatformDisplay(EGL_PLATFORM_X11_KHR, EGL_DEFAULT_DISPLAY, nullptr);
  EGLint major = 0, minor = 0;
  if (surface->display_ == EGL_NO_DISPLAY || !eglInitialize(surface->display_, &major, &minor)) {
    // Reset so that the destructor does not call eglTerminate on a display that never initialized.
    surface->display_ = EGL_NO_DISPLAY;
    return fail("no EGL display on X11");
  }
  if (!eglBindAPI(EGL_OPENGL_ES_API)) return fail("EGL cannot bind OpenGL ES");
  const EGLint attributes[] = {EGL_SURFACE_TYPE,
                               EGL_WINDOW_BIT,
                               EGL_RENDERABLE_TYPE,
                               EGL_OPENGL_ES2_BIT,
                               EGL_RED_SIZE,
                               8,
                               EGL_GREEN_SIZE,
                               8,
                               EGL_BLUE_SIZE,
                               8,
                               EGL_NONE};
  EGLint count = 0;
  // Only one configuration is asked for, so the first match EGL reports is taken.
  if (!eglChooseConfig(surface->display_, attributes, &surface->config_, 1, &count) || count < 1)
    return fail("no EGL window configuration for OpenGL ES 2.0");
  EGLint visual = 0;
  // If the query fails, visual stays 0, which nativeVisualId() reports as "any".
  eglGetConfigAttrib(surface->display_, surface->config_, EGL_NATIVE_VISUAL_ID, &visual);
  surface->visualId_ = static_cast<unsigned long>(visual);
  return surface;
}

EglWindowSurface::~EglWindowSurface() {
  if (display_ == EGL_NO_DISPLAY) return;
  // The context is released before it is destroyed, so the thread is not left holding a destroyed
  // context.
  if (eglGetCurrentContext() == context_) eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
  if (surface_ != EGL_NO_SURFACE) eglDestroySurface(display_, surface_);
  eglTerminate(display_);
}

bool EglWindowSurface::attach(unsigned long x11Window, std::string* error) {
  surface_ = eglCreateWindowSurface(display_, config_, static_cast<EGLNativeWindowType>(x11Window), nullptr);
  const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  // No context is made without a surface. Anything made before a failure stays in the members for
  // the destructor to free.
  if (surface_ != EGL_NO_SURFACE) context_ = eglCreateContext(display_, config_, EGL_NO_CONTEXT, contextAttributes);
  if (surface_ == EGL_NO_SURFACE || context_ == EGL_NO_CONTEXT || !makeCurrent()) {
    if (error) *error = "no OpenGL ES 2.0 window surface (EGL error " + std::to_string(eglGetError()) + ")";
    return false;
  }
  return true;
}

// The one window surface serves for both drawing and reading.
bool EglWindowSurface::makeCurrent() { return eglMakeCurrent(display_, surface_, surface_, context_) == EGL_TRUE; }

bool EglWindowSurface::swapBuffers() { return eglSwapBuffers(display_, surface_) == EGL_TRUE; }

// The result is not checked; a driver that refuses the interval leaves the swap timing unchanged.
void EglWindowSurface::setSwapInterval(int interval) { eglSwapInterval(display_, interval); }

}  // namespace gl
