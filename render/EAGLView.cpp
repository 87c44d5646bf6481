#include "render/EAGLView.h"

#include <chrono>
#include <new>
#include <vector>

#include "app/AppConfig.h"
#include "app/AppDelegate_Phone.h"
#include "app/DataHelper.h"
#include "engine/AvDecoderLib.h"
#include "engine/FrameSlots.h"
#include "engine/NeonHelpers.h"
#include "engine/TAVDecoderShared.h"
#include "platform/base/AtomicFile.h"
#include "platform/base/Bundle.h"
#include "platform/base/Format.h"
#include "platform/base/Logger.h"
#include "platform/base/RunLoop.h"
#include "platform/gl/Context.h"
#include "platform/gl/Shader.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Device.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "render/PictureDrawing.h"
#include "render/VideoViewport.h"

namespace {

const base::Logger kLog("render/eagl");

// The quad: x, y, z, u, v per vertex; v = 0 at the top of clip space, so
// the first row of each plane is shown at the top.
const GLfloat kVertices[] = {
    1, -1, 0, 1, 1,  //
    1, 1, 0, 1, 0,   //
    -1, 1, 0, 0, 0,  //
    -1, -1, 0, 0, 1,
};
const GLubyte kIndices[] = {0, 1, 2, 2, 3, 0};
constexpr GLsizei kStride = 5 * sizeof(GLfloat);
constexpr int kFpsTestDraws = 300;

}  // namespace

// Whatever context the calling thread had before a GL section (the
// window's, on the main thread), put back when the section ends: a
// toolkit that remembers its context as current must find it so.
class PreviousContext {
 public:
  PreviousContext()
      : display_(eglGetCurrentDisplay()),
        draw_(eglGetCurrentSurface(EGL_DRAW)),
        read_(eglGetCurrentSurface(EGL_READ)),
        context_(eglGetCurrentContext()) {}
  void restore() const {
    gl::Context::clearCurrent();
    if (context_ != EGL_NO_CONTEXT) eglMakeCurrent(display_, draw_, read_, context_);
  }

 private:
  EGLDisplay display_;
  EGLSurface draw_, read_;
  EGLContext context_;
};

// One GL section: the view's lock held and its context current on the
// calling thread until the section ends.
class EAGLView::GLSection {
 public:
  explicit GLSection(EAGLView& view) : lock_(view.glMutex_) {
    current_ = view.context_ && view.context_->makeCurrent();
  }
  ~GLSection() {
    if (current_) previous_.restore();
  }
  GLSection(const GLSection&) = delete;
  GLSection& operator=(const GLSection&) = delete;
  bool ok() const { return current_; }

 private:
  std::unique_lock<std::mutex> lock_;
  PreviousContext previous_;
  bool current_ = false;
};

EAGLView::EAGLView(const ui::Rect& frame) : ui::View(frame) {
  layerWidth_ = frame.width();
  layerHeight_ = frame.height();
}

EAGLView::~EAGLView() {
  GLSection section(*this);
  if (!section.ok()) return;
  destroyFramebuffer();
  if (program_) glDeleteProgram(program_);
  const GLuint textures[] = {texID_Y_, texID_U_, texID_V_};
  glDeleteTextures(3, textures);
  const GLuint buffers[] = {vertexBuffer_, indexBuffer_};
  glDeleteBuffers(2, buffers);
}

bool EAGLView::Opengl_Init_Context() {
  isFull_ = 0;
  isRetina_ = 0;
  if (ui::Screen::mainScreen().scale() == 2.0) {
    isRetina_ = 1;
    setContentScaleFactor(2.0);
    glLayer_.setContentsScale(2.0);
  }
  glLayer_.setOpaque(true);
  setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
  {
    std::lock_guard size(sizeMutex_);
    layerWidth_ = bounds().width();
    layerHeight_ = bounds().height();
  }
  glLayer_.setBoundsSize(bounds().width(), bounds().height());

  ready_ = false;
  std::lock_guard lock(glMutex_);
  const PreviousContext previous;
  if (!context_) {
    std::string error;
    context_ = gl::Context::create(&error);
    if (!context_) {
      kLog.error("Failed to initialize OpenGLES 2.0 context (%s)", error.c_str());
      return false;
    }
  }
  if (!context_->makeCurrent()) {
    kLog.error("Failed to set current OpenGL context");
    previous.restore();
    return false;
  }
  // A later set-up keeps the context and builds everything else anew.
  destroyFramebuffer();
  if (program_) glDeleteProgram(program_);
  program_ = 0;
  createFramebuffer();
  const bool built = compileShaders();
  if (built) {
    setupVBOs();
    initTextures();
    glClearColor(0, 0, 0, 1);  // bars and cleared views are opaque black
  }
  previous.restore();
  ready_ = built;
  return built;
}

void EAGLView::Opengl_Release_Context() {
  GLSection section(*this);
  if (section.ok()) destroyFramebuffer();
}

void EAGLView::createFramebuffer() {
  glGenRenderbuffers(1, &viewRenderbuffer_);
  glBindRenderbuffer(GL_RENDERBUFFER, viewRenderbuffer_);
  // An empty view has no storage yet; layoutSubviews gives it some.
  context_->renderbufferStorage(GL_RENDERBUFFER, glLayer_);
  glGenFramebuffers(1, &viewFramebuffer_);
  glBindFramebuffer(GL_FRAMEBUFFER, viewFramebuffer_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, viewRenderbuffer_);
}

void EAGLView::destroyFramebuffer() {
  if (viewFramebuffer_) glDeleteFramebuffers(1, &viewFramebuffer_);
  if (viewRenderbuffer_) glDeleteRenderbuffers(1, &viewRenderbuffer_);
  viewFramebuffer_ = 0;
  viewRenderbuffer_ = 0;
}

void EAGLView::reshapeFramebuffer() {
  if (!viewRenderbuffer_) return;
  glBindRenderbuffer(GL_RENDERBUFFER, viewRenderbuffer_);
  context_->renderbufferStorage(GL_RENDERBUFFER, glLayer_);
}

void EAGLView::layoutSubviews() {
  ui::View::layoutSubviews();
  {
    std::lock_guard size(sizeMutex_);
    layerWidth_ = frame().width();
    layerHeight_ = frame().height();
  }
  glLayer_.setBoundsSize(bounds().width(), bounds().height());
  GLSection section(*this);
  if (section.ok()) reshapeFramebuffer();
}

GLuint EAGLView::compileShader_withType(const char* name, GLenum type) {
  const auto path = base::Bundle::main().pathForResource(name, "glsl");
  std::string error = "no such resource";
  const auto text = path ? base::readWholeFile(*path, &error) : std::nullopt;
  if (!text) {
    kLog.error("Error loading shader: %s (%s)", name, error.c_str());
    return 0;
  }
  std::string log;
  const GLuint shader = gl::compileShader(type, *text, &log);
  if (!shader) kLog.error("%s", log.c_str());
  return shader;
}

bool EAGLView::compileShaders() {
  const GLuint vertex = compileShader_withType("SimpleVertex", GL_VERTEX_SHADER);
  const GLuint fragment = vertex ? compileShader_withType("SimpleFragment", GL_FRAGMENT_SHADER) : 0;
  if (!vertex || !fragment) {
    if (vertex) glDeleteShader(vertex);
    return false;
  }
  std::string log;
  program_ = gl::linkProgram(vertex, fragment, &log);
  if (!program_) {
    kLog.error("%s", log.c_str());
    return false;
  }
  glUseProgram(program_);
  const GLint position = glGetAttribLocation(program_, "Position");
  const GLint coord = glGetAttribLocation(program_, "TexCoordIn");
  if (position < 0 || coord < 0) {
    kLog.error("the video shaders lack the Position or TexCoordIn attribute");
    return false;
  }
  positionSlot_ = GLuint(position);
  texCoordSlot_ = GLuint(coord);
  glEnableVertexAttribArray(positionSlot_);
  glEnableVertexAttribArray(texCoordSlot_);
  textureUniform_Y_ = glGetUniformLocation(program_, "Tex_Y");
  textureUniform_U_ = glGetUniformLocation(program_, "Tex_U");
  textureUniform_V_ = glGetUniformLocation(program_, "Tex_V");
  textureBrightness_ = glGetUniformLocation(program_, "Brightness");
  glUniform1i(textureUniform_Y_, 0);
  glUniform1i(textureUniform_U_, 1);
  glUniform1i(textureUniform_V_, 2);
  return true;
}

void EAGLView::setupVBOs() {
  if (!vertexBuffer_) glGenBuffers(1, &vertexBuffer_);
  glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
  glBufferData(GL_ARRAY_BUFFER, sizeof kVertices, kVertices, GL_STATIC_DRAW);
  if (!indexBuffer_) glGenBuffers(1, &indexBuffer_);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof kIndices, kIndices, GL_STATIC_DRAW);
}

void EAGLView::initTextures() {
  GLuint* names[] = {&texID_Y_, &texID_U_, &texID_V_};
  for (GLuint* name : names) {
    if (!*name) glGenTextures(1, name);
    glBindTexture(GL_TEXTURE_2D, *name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  }
}

void EAGLView::Opengl_Init_Yuvbuf(TAVDecoderShared* shared) {
  if (!shared) return;
  brightness_ = 1.0f;
  backingWidth_ = shared->widthmod8;
  backingHeight_ = shared->heightmod2;
  // Under the lock: a draw in progress finishes with the old slots first.
  std::lock_guard lock(glMutex_);
  frame_slots_alloc(shared);
  yuvnum_ = shared->yuvnum;
  glsharedyuv_ = shared->sharedyuv;
}

void EAGLView::Opengl_Release_Yuvbuf(TAVDecoderShared* shared) {
  {
    std::lock_guard lock(glMutex_);
    glsharedyuv_ = nullptr;
    yuvnum_ = 0;
    if (shared) frame_slots_free(shared);
  }
  if (shouldRefresh_) Opengl_Clear_Screen();
}

void EAGLView::Opengl_Draw_Buffer(int index) {
  if (!shouldRefresh_) return;
  curBufferType_ = index;
  EAGLViewController* controller = controllerDel_.load();
  if (!controller || !controller->lockScreen()) {
    if (AppDelegate_Phone* phone = AppDelegate_Phone::getInstance())
      phone->setCurRotatation(int(ui::Device::currentDevice().orientation()));
  }
  GLSection section(*this);
  if (!section.ok() || !ready_) return;
  drawSlot(index);
}

void EAGLView::drawSlot(int index) {
  YUV_frame_info* slots = glsharedyuv_.load();
  const int count = yuvnum_.load();
  const int bw = backingWidth_.load(), bh = backingHeight_.load();
  // No slots (released, or never allocated) or an empty picture: nothing to show.
  if (!slots || index < 0 || index >= count || bw <= 0 || bh <= 0) return;
  double W = 0, H = 0;
  {
    std::lock_guard size(sizeMutex_);
    W = layerWidth_;
    H = layerHeight_;
  }
  const VideoViewport vp = compute_video_viewport(bw, bh, isRetina_ != 0, isFull_ != 0, W, H,
                                                  DataHelper::useScreenLock());
  glBindFramebuffer(GL_FRAMEBUFFER, viewFramebuffer_);
  glBindRenderbuffer(GL_RENDERBUFFER, viewRenderbuffer_);
  glViewport(vp.x, vp.y, vp.width, vp.height);
  glVertexAttribPointer(positionSlot_, 3, GL_FLOAT, GL_FALSE, kStride, nullptr);
  glVertexAttribPointer(texCoordSlot_, 2, GL_FLOAT, GL_FALSE, kStride,
                        reinterpret_cast<const void*>(3 * sizeof(GLfloat)));
  glClear(GL_COLOR_BUFFER_BIT);
  if (!shouldRefresh_) return;

  const YUV_frame_info& slot = slots[index];
  const struct {
    GLenum unit;
    GLuint texture;
    const uint8_t* plane;
    int w, h;
  } planes[] = {{GL_TEXTURE0, texID_Y_, slot.y, bw, bh},
                {GL_TEXTURE1, texID_U_, slot.u, bw / 2, bh / 2},
                {GL_TEXTURE2, texID_V_, slot.v, bw / 2, bh / 2}};
  for (const auto& p : planes) {
    glActiveTexture(p.unit);
    glBindTexture(GL_TEXTURE_2D, p.texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, p.w, p.h, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, p.plane);
  }
  glUniform1f(textureBrightness_, brightness_.load());
  glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_BYTE, nullptr);
  if (shouldRefresh_ && context_->presentRenderbuffer(GL_RENDERBUFFER)) postRedraw();
}

void EAGLView::Opengl_Clear_Screen() {
  if (!shouldRefresh_) return;
  GLSection section(*this);
  if (!section.ok() || !ready_) return;
  clearScreen();
}

void EAGLView::clearScreen() {
  glBindFramebuffer(GL_FRAMEBUFFER, viewFramebuffer_);
  glBindRenderbuffer(GL_RENDERBUFFER, viewRenderbuffer_);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (context_->presentRenderbuffer(GL_RENDERBUFFER)) postRedraw();
}

void EAGLView::refreshScreen() {
  if (!shouldRefresh_) return;
  AvDecoderLib* decoder = AppConfig::getDecoder();
  if (!decoder) return;
  if (decoder->get_shareinfo()->iPlaying.load() == 2) Opengl_Draw_Buffer(curBufferType_.load());
}

std::shared_ptr<ui::Image> EAGLView::createSourceImageFromRawData() {
  AvDecoderLib* decoder = AppConfig::getDecoder();
  if (!decoder) return nullptr;
  TAVDecoderShared* shared = decoder->get_shareinfo();
  if (shared->iVideoProperties.iHasVideo == 0 || !shared->sharedyuv || shared->yuvnum <= 0) return nullptr;
  const int w = shared->widthmod8, h = shared->heightmod2;
  if (w <= 0 || h <= 0) return nullptr;
  const int read = shared->render_videobuf_index.load();
  const int index = ((read % shared->yuvnum) + shared->yuvnum) % shared->yuvnum;
  const YUV_frame_info& slot = shared->sharedyuv[index];
  std::vector<uint8_t> pixels;
  try {
    pixels.resize(size_t(w) * size_t(h) * 4);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  const uint8_t* const planes[3] = {slot.y, slot.u, slot.v};
  yuv_rgb888a_neon(planes, w, pixels.data(), w, h, 0);
  // The converter leaves the fourth byte 0; the image has no alpha.
  for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
  return ui::Image::imageWithRGBA(w, h, pixels.data(), w * 4);
}

std::shared_ptr<ui::Image> EAGLView::getCurScreen() {
  GLSection section(*this);
  if (!section.ok() || !viewRenderbuffer_) return nullptr;
  glBindRenderbuffer(GL_RENDERBUFFER, viewRenderbuffer_);
  glBindFramebuffer(GL_FRAMEBUFFER, viewFramebuffer_);
  GLint width = 0, height = 0;
  glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
  glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &height);
  if (width <= 0 || height <= 0) return nullptr;
  const size_t row = size_t(width) * 4;
  std::vector<uint8_t> bottomUp(row * size_t(height)), topDown(row * size_t(height));
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
  for (GLint y = 0; y < height; ++y)
    std::copy_n(bottomUp.data() + size_t(height - 1 - y) * row, row, topDown.data() + size_t(y) * row);
  return ui::Image::imageWithRGBA(width, height, topDown.data(), int(row), contentScaleFactor());
}

double EAGLView::testfps() {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kFpsTestDraws; ++i) Opengl_Draw_Buffer(0);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double fps = seconds > 0 ? kFpsTestDraws / seconds : 0;
  auto alert = ui::AlertView::initWithTitle_message_delegate_cancelButtonTitle_otherButtonTitles(
      "Test Message", base::stringWithFormat("fps: %f", fps), nullptr, std::string("OK"), {});
  alert->show();
  return fps;
}

void EAGLView::postRedraw() {
  base::RunLoop* loop = base::RunLoop::main();
  if (!loop || redrawPosted_->exchange(true)) return;
  std::weak_ptr<ui::View> self = weak_from_this();
  loop->post([self, posted = redrawPosted_]() {
    posted->store(false);
    if (auto view = self.lock()) view->setNeedsDisplay();
  });
}

void EAGLView::drawExternalContent(cairo_t* cr, const ui::Rect& bounds) {
  auto picture = glLayer_.presentedPicture();
  if (!picture) return;
  picture_drawing::paintRgba(cr, picture->rgba.data(), picture->width, picture->height, picture->width * 4, bounds);
}

void EAGLView::drawExternalContentGL(const ui::Rect& pixels, ui::Size framebuffer) {
  auto picture = glLayer_.presentedPicture();
  if (!picture) return;
  picture_drawing::drawRgbaGL(picture->rgba.data(), picture->width, picture->height, picture->width * 4, pixels,
                              framebuffer.height);
}
