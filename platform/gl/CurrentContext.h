#pragma once

namespace gl {

// Whatever context the calling thread has current, through EGL or GLX (a
// window's, on the main thread), put back by restore(): a section that
// makes a context of its own current leaves the thread as it found it.
class CurrentContext {
 public:
  CurrentContext();
  void restore() const;
  // Lets go of a GLX context current on the calling thread: a thread has
  // one current context across the two, and EGL refuses to take over.
  static void releaseGlx();

 private:
  void* eglDisplay_;
  void* eglDraw_;
  void* eglRead_;
  void* eglContext_;
  void* glxDisplay_;
  unsigned long glxDraw_;
  unsigned long glxRead_;
  void* glxContext_;
};

}  // namespace gl
