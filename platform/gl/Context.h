#pragma once

#include <EGL/egl.h>
#include <GLES2/gl2.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace gl {

class Layer;
struct Picture;

// An OpenGL ES 2.0 rendering context. It draws into framebuffers of its own
// (there is no window surface): a renderbuffer gets its storage from a
// layer, and presenting it tells that layer a new picture is there. Pixels
// leave GL only through an explicit read-back (readPixels, snapshot), which
// is counted, so that a display path can show it never reads back. Contexts
// live on Mesa's surfaceless EGL platform, so they work with or without a
// display.
class Context {
 public:
  // nullptr (and a reason) when no ES 2.0 context can be made.
  static std::unique_ptr<Context> create(std::string* error = nullptr);
  // While a machine without OpenGL ES is simulated (tests), create() fails
  // as it would there; EGL itself is left alone, so other tests of the same
  // process keep their GL. Main thread, before the contexts concerned.
  static void simulateNoGL(bool on);
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  // Makes this context current on the calling thread (false on failure).
  bool makeCurrent();
  // Leaves the calling thread with no current context.
  static void clearCurrent();
  // Has Mesa's software rasterizer draw on the thread that flushes, with no
  // threads of its own, unless the user chose (LP_NUM_THREADS): the
  // program's frames are mostly copies and clears, for which waking
  // rasterizer threads costs more than it saves (a 1080p play in the
  // window spent 0.13 s of 12 s in two of them; drawn inline, the same
  // frames add about 0.05 s to the main thread). Call it
  // before the first context and before other threads start (it sets an
  // environment variable).
  static void preferFewSoftwareThreads();
  // Whether a GL_RENDERER string names a GL that rasterizes on the
  // processor (Mesa's llvmpipe, softpipe, swrast).
  static bool isSoftwareRenderer(const char* renderer);
  static Context* current();

  // Gives the renderbuffer bound to `target` RGBA8 storage of the layer's
  // pixel size; false when the size is empty or the driver refuses.
  bool renderbufferStorage(GLenum target, Layer& layer);
  // Tells the layer of the bound renderbuffer that a picture was drawn
  // (its serial counts up, its observer runs); no pixels are read. False
  // when nothing is bound to a layer.
  bool presentRenderbuffer(GLenum target);
  // Reads the bound framebuffer, the size of the bound renderbuffer, back
  // as a picture (a snapshot); nullptr when nothing usable is bound.
  std::shared_ptr<Picture> snapshotRenderbuffer(GLenum target);

  // Reads a rectangle of the bound framebuffer (GL's origin, bottom left)
  // into `rgba` as rows from the top, in any current context. Every read
  // counts in readBackCount().
  static bool readPixels(int x, int y, int width, int height, std::vector<uint8_t>& rgba);
  // Read-backs in this process so far.
  static uint64_t readBackCount();

 private:
  Context(EGLDisplay display, EGLContext context) : display_(display), context_(context) {}

  EGLDisplay display_;
  EGLContext context_;
  std::map<GLuint, Layer*> layers_;  // renderbuffer name -> the layer it draws for
};

}  // namespace gl
