#pragma once

#include "platform/gl/WindowSurface.h"

typedef struct _XDisplay Display;
typedef struct __GLXcontextRec* GLXContext;
typedef struct __GLXFBConfigRec* GLXFBConfig;

namespace gl {

// A window surface through GLX with an OpenGL ES 2.0 profile context, on
// a connection of its own to the X server named by DISPLAY. Mesa's
// software GL presents GLX frames through MIT-SHM shared memory, so a
// frame costs the X server a copy in memory rather than a read off the
// socket; a GPU driver presents them directly.
class GlxWindowSurface : public WindowSurface {
 public:
  // Null (and why in `error`) without a display, without GLX, without
  // OpenGL ES profiles or without a double-buffered RGB configuration.
  static std::unique_ptr<GlxWindowSurface> open(std::string* error);
  // Made and attached for an existing window, on the window's X screen
  // and with its visual.
  static std::unique_ptr<GlxWindowSurface> openOnWindow(unsigned long x11Window, std::string* error);
  ~GlxWindowSurface() override;

  bool attach(unsigned long x11Window, std::string* error) override;
  bool makeCurrent() override;
  bool swapBuffers() override;
  bool copiesSubBuffers() const override { return copySubBuffer_ != nullptr; }
  bool copySubBuffer(int x, int y, int width, int height) override;
  bool windowSize(int& width, int& height) override;
  void setSwapInterval(int interval) override;
  const char* api() const override { return "GLX"; }

 private:
  bool openDisplay(const char** why);
  bool makesEsContexts(int screen) const;
  GlxWindowSurface() = default;

  Display* display_ = nullptr;
  GLXFBConfig config_ = nullptr;
  unsigned long window_ = 0;    // the X window attached to
  unsigned long drawable_ = 0;  // a GLXWindow on it
  GLXContext context_ = nullptr;
  // glXCopySubBufferMESA where the server and library offer it.
  void (*copySubBuffer_)(Display*, unsigned long, int, int, int, int) = nullptr;
};

}  // namespace gl
