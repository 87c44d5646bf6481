/*
 * Records whichever context the calling thread had current, through EGL or GLX, when the object is
 * built, and makes it current again in restore(). releaseGlx() lets go of a current GLX context so
 * that EGL can take the thread.
 */
#include "platform/gl/CurrentContext.h"

#include <EGL/egl.h>
#include <GL/glx.h>

#include "platform/gl/Context.h"

namespace gl {

CurrentContext::CurrentContext()
    : eglDisplay_(eglGetCurrentDisplay()),
      eglDraw_(eglGetCurrentSurface(EGL_DRAW)),
      eglRead_(eglGetCurrentSurface(EGL_READ)),
      eglContext_(eglGetCurrentContext()),
      glxDisplay_(glXGetCurrentDisplay()),
      glxDraw_(glXGetCurrentDrawable()),
      glxRead_(glXGetCurrentReadDrawable()),
      glxContext_(glXGetCurrentContext()) {}

void CurrentContext::restore() const {
  // A thread has one current context across EGL and GLX, so the EGL one is let go first. When
  // neither API had a context current at construction, the thread is left with none.
  Context::clearCurrent();
  if (glxContext_) {
    glXMakeContextCurrent(static_cast<Display*>(glxDisplay_), glxDraw_, glxRead_, static_cast<GLXContext>(glxContext_));
  } else if (eglContext_ != EGL_NO_CONTEXT) {
    eglMakeCurrent(eglDisplay_, eglDraw_, eglRead_, eglContext_);
  }
}

void CurrentContext::releaseGlx() {
  if (glXGetCurrentContext()) glXMakeContextCurrent(glXGetCurrentDisplay(), 0, 0, nullptr);
}

}  // namespace gl
