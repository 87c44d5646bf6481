#pragma once

#include <EGL/egl.h>
#include <GLES2/gl2.h>

#include <map>
#include <memory>
#include <string>

namespace gl {

class Layer;

// An OpenGL ES 2.0 rendering context. It draws into framebuffers of its own
// (there is no window surface): a renderbuffer gets its storage from a
// layer, and presenting it hands the drawn pixels to that layer. Contexts
// live on Mesa's surfaceless EGL platform, so they work with or without a
// display.
class Context {
 public:
  // nullptr (and a reason) when no ES 2.0 context can be made.
  static std::unique_ptr<Context> create(std::string* error = nullptr);
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  // Makes this context current on the calling thread (false on failure).
  bool makeCurrent();
  // Leaves the calling thread with no current context.
  static void clearCurrent();
  static Context* current();

  // Gives the renderbuffer bound to `target` RGBA8 storage of the layer's
  // pixel size; false when the size is empty or the driver refuses.
  bool renderbufferStorage(GLenum target, Layer& layer);
  // Reads the bound framebuffer (the size of the bound renderbuffer's layer)
  // back and hands it to that layer; false when nothing is bound to a layer.
  bool presentRenderbuffer(GLenum target);

 private:
  Context(EGLDisplay display, EGLContext context) : display_(display), context_(context) {}

  EGLDisplay display_;
  EGLContext context_;
  std::map<GLuint, Layer*> layers_;  // renderbuffer name -> the layer it draws for
};

}  // namespace gl
