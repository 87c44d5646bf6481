#pragma once

#include <memory>
#include <string>

namespace gl {

// An OpenGL ES 2.0 context that draws into an X11 window. Made in two
// steps because the window must be created with the visual of the chosen
// configuration: open() picks display and configuration (nativeVisualId()
// is then the visual to make the window with), attach() makes the
// window's drawable and the context. The window system's own GL set-up is
// never touched, so the GL driver starts up once, not twice.
class WindowSurface {
 public:
  // GLX when the server offers it, else EGL on X11; null (and why in
  // `error`) when neither has a window configuration for OpenGL ES 2.0.
  // GLX comes first: with a software GL its swaps go through shared
  // memory, where EGL's put every frame through the X connection.
  static std::unique_ptr<WindowSurface> open(std::string* error);
  // A surface with a context of its own on an X window that already
  // exists (another window of the program, maybe on another X screen):
  // its configuration is the one of the window's visual. GLX only; null
  // (and why in `error`) otherwise.
  static std::unique_ptr<WindowSurface> openOnWindow(unsigned long x11Window, std::string* error);
  virtual ~WindowSurface() = default;
  WindowSurface(const WindowSurface&) = delete;
  WindowSurface& operator=(const WindowSurface&) = delete;

  // The X visual id of the chosen configuration (0: any).
  unsigned long nativeVisualId() const { return visualId_; }
  virtual bool attach(unsigned long x11Window, std::string* error) = 0;
  virtual bool makeCurrent() = 0;
  virtual bool swapBuffers() = 0;
  // Whether copySubBuffer() works here.
  virtual bool copiesSubBuffers() const { return false; }
  // Copies a rectangle of the back buffer (GL's origin, bottom left) to the
  // window, after a flush; the back buffer keeps its pixels. False where
  // the surface cannot, or when the rectangle is not all inside the
  // buffer (the buffer takes a resized window's size at the next swap).
  virtual bool copySubBuffer(int /*x*/, int /*y*/, int /*width*/, int /*height*/) { return false; }
  // The window's size in pixels as the window system has it now, which a
  // software GL reads when it sizes its buffer; false where unknown.
  virtual bool windowSize(int& /*width*/, int& /*height*/) { return false; }
  virtual void setSwapInterval(int interval) = 0;
  // "GLX" or "EGL", for the log.
  virtual const char* api() const = 0;

 protected:
  WindowSurface() = default;
  unsigned long visualId_ = 0;
};

}  // namespace gl
