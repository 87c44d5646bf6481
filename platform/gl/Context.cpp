/*
 * Creates OpenGL ES 2.0 contexts on one shared EGL display without any surface, so drawing goes to
 * renderbuffers that Layer objects show. Each thread remembers the context it made current. A
 * renderbuffer is tied to its Layer when its storage is allocated, and presenting or snapshotting
 * later finds that Layer through the renderbuffer bound at the time. Pixel read-backs are counted
 * across the process, and a switch makes creation fail as though no display existed.
 */
#include "platform/gl/Context.h"

#include <EGL/eglext.h>
#include <GLES2/gl2ext.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/base/Logger.h"
#include "platform/gl/CurrentContext.h"
#include "platform/gl/Layer.h"

namespace gl {
namespace {

const base::Logger log("gl/context");
// Per thread, because an EGL context is current on one thread at a time.
thread_local Context* tCurrent = nullptr;
// Counts readPixels calls from all threads; relaxed ordering is enough for a tally.
std::atomic<uint64_t> gReadBacks{0};
std::atomic<bool> gNoGL{false};

// One display for the process, on the surfaceless platform when the EGL
// library offers it (no window system needed), else the default one.
EGLDisplay sharedDisplay(std::string* error) {
  // The display, or the failure, is settled once and kept; later calls only repeat the outcome,
  // and fill error each time it failed.
  static std::once_flag once;
  static EGLDisplay display = EGL_NO_DISPLAY;
  static std::string failure;
  std::call_once(once, [] {
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay) display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
      failure = "no EGL display";
      display = EGL_NO_DISPLAY;
      return;
    }
    log.debug("EGL %d.%d: %s", major, minor, eglQueryString(display, EGL_VENDOR));
  });
  if (display == EGL_NO_DISPLAY && error) *error = failure;
  return display;
}

}  // namespace

// Makes later create calls fail with the message a missing display gives; contexts already made
// are not affected.
void Context::simulateNoGL(bool on) { gNoGL = on; }

std::unique_ptr<Context> Context::create(std::string* error) {
  if (gNoGL) {
    if (error) *error = "no EGL display";
    return nullptr;
  }
  EGLDisplay display = sharedDisplay(error);
  if (display == EGL_NO_DISPLAY) return nullptr;
  // The API binding is per thread, so it is bound on every create before a config is chosen.
  if (!eglBindAPI(EGL_OPENGL_ES_API)) {
    if (error) *error = "EGL cannot bind OpenGL ES";
    return nullptr;
  }
  const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  // count stays 0 when no config supports ES 2; the context is then requested without a config.
  eglChooseConfig(display, configAttributes, &config, 1, &count);
  const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  EGLContext context =
      eglCreateContext(display, count > 0 ? config : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, contextAttributes);
  if (context == EGL_NO_CONTEXT) {
    if (error) *error = "no OpenGL ES 2.0 context (EGL error " + std::to_string(eglGetError()) + ")";
    return nullptr;
  }
  return std::unique_ptr<Context>(new Context(display, context));
}

Context::~Context() {
  // Released first when it is current on this thread, so tCurrent does not point at a destroyed
  // context here.
  if (tCurrent == this) clearCurrent();
  eglDestroyContext(display_, context_);
}

bool Context::makeCurrent() {
  CurrentContext::releaseGlx();
  // With no surface, the context can only draw into framebuffer objects. If binding fails,
  // tCurrent keeps its old value.
  if (!eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_)) {
    log.warn("cannot make the context current (EGL error %d)", int(eglGetError()));
    return false;
  }
  tCurrent = this;
  return true;
}

void Context::clearCurrent() {
  // Unbinds through the current context's display; with none current, only the pointer is reset.
  if (tCurrent) eglMakeCurrent(tCurrent->display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  tCurrent = nullptr;
}

Context* Context::current() { return tCurrent; }

bool Context::renderbufferStorage(GLenum target, Layer& layer) {
  GLint name = 0;
  // Storage goes to whichever renderbuffer is bound; name 0 means none, and it is refused along
  // with an empty layer.
  glGetIntegerv(GL_RENDERBUFFER_BINDING, &name);
  const int width = layer.pixelWidth(), height = layer.pixelHeight();
  if (name == 0 || width <= 0 || height <= 0) return false;
  glRenderbufferStorage(target, GL_RGBA8_OES, width, height);
  if (glGetError() != GL_NO_ERROR) return false;
  // The layer is remembered by renderbuffer name but not owned, so presenting and snapshotting can
  // find it from the binding.
  layers_[GLuint(name)] = &layer;
  return true;
}

// The target is ignored: the bound renderbuffer picks the layer, and one never given storage here
// is refused.
bool Context::presentRenderbuffer(GLenum) {
  GLint name = 0;
  glGetIntegerv(GL_RENDERBUFFER_BINDING, &name);
  auto it = layers_.find(GLuint(name));
  if (it == layers_.end()) return false;
  it->second->present();
  return true;
}

std::shared_ptr<Picture> Context::snapshotRenderbuffer(GLenum target) {
  GLint width = 0, height = 0;
  glGetRenderbufferParameteriv(target, GL_RENDERBUFFER_WIDTH, &width);
  glGetRenderbufferParameteriv(target, GL_RENDERBUFFER_HEIGHT, &height);
  if (width <= 0 || height <= 0) return nullptr;
  auto picture = std::make_shared<Picture>();
  picture->width = width;
  picture->height = height;
  // readPixels reads the bound framebuffer, so the renderbuffer must be attached to it.
  if (!readPixels(0, 0, width, height, picture->rgba)) return nullptr;
  GLint name = 0;
  glGetIntegerv(GL_RENDERBUFFER_BINDING, &name);
  // serial keeps its default when the renderbuffer has no layer.
  if (auto it = layers_.find(GLuint(name)); it != layers_.end()) picture->serial = it->second->presentedSerial();
  return picture;
}

bool Context::readPixels(int x, int y, int width, int height, std::vector<uint8_t>& rgba) {
  if (width <= 0 || height <= 0) return false;
  gReadBacks.fetch_add(1, std::memory_order_relaxed);
  // At most eight pending errors are drained, so the loop always ends.
  for (int i = 0; i < 8 && glGetError() != GL_NO_ERROR; ++i) {
  }  // errors of earlier calls are not this read's
  const size_t row = size_t(width) * 4;
  rgba.resize(row * size_t(height));
  // Alignment 1 packs rows tightly at width × 4 bytes each, matching row.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // Example for the flip below: with height 3, rows 0 and 2 swap and row 1 stays.
  glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  // GL's first row is the bottom one; pictures are kept top row first.
  for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
    std::swap_ranges(rgba.begin() + std::ptrdiff_t(size_t(top) * row),
                     rgba.begin() + std::ptrdiff_t(size_t(top + 1) * row),
                     rgba.begin() + std::ptrdiff_t(size_t(bottom) * row));
  return glGetError() == GL_NO_ERROR;
}

uint64_t Context::readBackCount() { return gReadBacks.load(std::memory_order_relaxed); }

// The final 0 keeps any value already set in the environment.
void Context::preferFewSoftwareThreads() { setenv("LP_NUM_THREADS", "0", 0); }

// Matches substrings of the renderer name; null counts as not software.
bool Context::isSoftwareRenderer(const char* renderer) {
  if (!renderer) return false;
  for (const char* name : {"llvmpipe", "softpipe", "swrast"})
    if (std::strstr(renderer, name)) return true;
  return false;
}

}  // namespace gl
