#include "render/EAGLView.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "engine/AvDecoderLib.h"
#include "engine/FrameSlots.h"
#include "engine/NeonHelpers.h"
#include "engine/TAVDecoderShared.h"
#include "platform/base/Format.h"
#include "platform/base/Logger.h"
#include "platform/base/RunLoop.h"
#include "platform/gl/Context.h"
#include "platform/gl/CurrentContext.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Device.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowHost.h"
#include "render/EAGLViewHost.h"
#include "render/PictureDrawing.h"
#include "render/PictureScaler.h"

namespace {

const base::Logger kLog("render/eagl");

constexpr int kFpsTestDraws = 300;

// Window-context objects of views that went away, deleted in the next
// compositing pass of that context (only then is it current); a newer
// context means theirs died, and the names with it.
struct OrphanQuad {
  uint64_t context;
  YuvQuad quad;
};
std::mutex gOrphansMutex;
std::vector<OrphanQuad> gOrphans;

void releaseOrphans(uint64_t context) {
  std::lock_guard lock(gOrphansMutex);
  for (auto& orphan : gOrphans)
    if (orphan.context == context) orphan.quad.release();
  gOrphans.clear();
}

}  // namespace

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
  gl::CurrentContext previous_;
  bool current_ = false;
};

EAGLView::EAGLView(const ui::Rect& frame) : ui::View(frame) {
  layerWidth_ = frame.width();
  layerHeight_ = frame.height();
  glLayer_.setSnapshotSource([this] { return std::shared_ptr<const gl::Picture>(snapshot()); });
}

EAGLView::~EAGLView() {
  {
    GLSection section(*this);
    if (section.ok()) {
      destroyFramebuffer();
      ownQuad_.release();
    }
  }
  if (windowContext_ && windowQuad_.isBuilt()) {
    std::lock_guard lock(gOrphansMutex);
    gOrphans.push_back({windowContext_, std::move(windowQuad_)});
  }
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
  const gl::CurrentContext previous;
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
  createFramebuffer();
  const bool built = ownQuad_.build();
  ownUploaded_ = 0;
  glClearColor(0, 0, 0, 1);  // bars and cleared views are opaque black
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

void EAGLView::Opengl_Init_Yuvbuf(TAVDecoderShared* shared) {
  if (!shared) return;
  brightness_ = 1.0f;
  backingWidth_ = shared->widthmod8;
  backingHeight_ = shared->heightmod2;
  const int w = std::max(0, shared->widthmod8), h = std::max(0, shared->heightmod2);
  // Under the lock: a draw in progress finishes with the old slots first.
  std::lock_guard lock(glMutex_);
  frame_slots_alloc(shared);
  yuvnum_ = shared->yuvnum;
  glsharedyuv_ = shared->sharedyuv;
  shared->halve_pictures = 0;
  shared_ = shared;
  // The picture on screen is made here, once per play, never per draw, as
  // the slots are: a slot may trade its planes for these.
  shownLuma_ = size_t(w) * size_t(h);
  const size_t sizes[3] = {shownLuma_, shownLuma_ / 4, shownLuma_ / 4};
  for (int i = 0; i < 3; ++i) {
    shownPlanes_[i].reset(new uint8_t[sizes[i]]);
    std::memset(shownPlanes_[i].get(), 128, sizes[i]);
  }
  // A picture of the last play (left when it ended with refresh off) has
  // its own size, which the planes no longer hold.
  if (shown_ == Shown::Picture) {
    shown_ = Shown::Cleared;
    ++shownSerial_;
  }
}

void EAGLView::Opengl_Release_Yuvbuf(TAVDecoderShared* shared) {
  {
    std::lock_guard lock(glMutex_);
    glsharedyuv_ = nullptr;
    shared_ = nullptr;
    yuvnum_ = 0;
    if (shared) frame_slots_free(shared);
  }
  if (shouldRefresh_) Opengl_Clear_Screen();
}

void EAGLView::Opengl_Draw_Buffer(int index) { drawSlot(index, false); }

void EAGLView::Opengl_Take_Buffer(int index) { drawSlot(index, true); }

void EAGLView::drawSlot(int index, bool take) {
  if (!shouldRefresh_) return;
  curBufferType_ = index;
  followRotation();
  {
    std::lock_guard lock(glMutex_);
    if (!ready_ || !stageSlot(index, take)) return;
  }
  if (shouldRefresh_) presentShown();
}

void EAGLView::followRotation() {
  EAGLViewController* controller = controllerDel_.load();
  if (!controller || !controller->lockScreen()) {
    if (EAGLViewHost* host = EAGLViewHost::current())
      host->setCurRotatation(int(ui::Device::currentDevice().orientation()));
  }
}

bool EAGLView::stageSlot(int index, bool take) {
  YUV_frame_info* slots = glsharedyuv_;
  const int count = yuvnum_;
  const int bw = backingWidth_.load(), bh = backingHeight_.load();
  // No slots (released, or never allocated) or an empty picture: nothing to show.
  if (!slots || index < 0 || index >= count || bw <= 0 || bh <= 0) return false;
  // The planes are the slots' size: both are made for the same backing size.
  if (!shownPlanes_[0] || shownLuma_ != size_t(bw) * size_t(bh)) return false;
  YUV_frame_info& slot = slots[index];
  // A halved picture fills the top of the slot's planes, rows of its own width.
  const int pw = slot.halved ? bw / 2 : bw, ph = slot.halved ? bh / 2 : bh;
  const size_t luma = size_t(pw) * size_t(ph), chroma = luma / 4;
  uint8_t** slotPlanes[3] = {&slot.y, &slot.u, &slot.v};
  const size_t sizes[3] = {luma, chroma, chroma};
  for (int i = 0; i < 3; ++i) {
    if (take) {
      // The slot is the display worker's until it moves on: the video
      // worker fills it again only after that.
      uint8_t* taken = *slotPlanes[i];
      *slotPlanes[i] = shownPlanes_[i].release();
      shownPlanes_[i].reset(taken);
    } else {
      std::memcpy(shownPlanes_[i].get(), *slotPlanes[i], sizes[i]);
    }
  }
  shownWidth_ = pw;
  shownHeight_ = ph;
  shown_ = Shown::Picture;
  ++shownSerial_;
  return true;
}

VideoViewport EAGLView::viewportFor(int width, int height) {
  double W = 0, H = 0;
  {
    std::lock_guard size(sizeMutex_);
    W = layerWidth_;
    H = layerHeight_;
  }
  EAGLViewHost* host = EAGLViewHost::current();
  return compute_video_viewport(width, height, isRetina_ != 0, isFull_ != 0, W, H, host && host->useScreenLock());
}

void EAGLView::drawShown(YuvQuad& quad, uint64_t& uploaded, const VideoViewport& viewport, const VideoViewport& area) {
  const bool picture = shown_ == Shown::Picture && viewport.width > 0 && viewport.height > 0;
  const float brightness = brightness_.load();
  if (picture && (uploaded != shownSerial_ || !quad.suits(brightness, viewport.width, viewport.height))) {
    quad.upload(shownPlanes_[0].get(), shownPlanes_[1].get(), shownPlanes_[2].get(), shownWidth_, shownHeight_,
                brightness, viewport.width, viewport.height);
    uploaded = shownSerial_;
  }
  // Bars are black. Under an opaque picture nothing needs clearing (on a
  // software GL a clear costs as much as the copy of the picture).
  glClearColor(0, 0, 0, 1);
  if (picture && quad.drawsOpaque())
    clearOutside(viewport, area);
  else
    glClear(GL_COLOR_BUFFER_BIT);
  if (!picture) return;
  glViewport(viewport.x, viewport.y, viewport.width, viewport.height);
  quad.draw(brightness, viewport.width == shownWidth_ && viewport.height == shownHeight_);
}

void EAGLView::clearOutside(const VideoViewport& picture, const VideoViewport& area) {
  const int ax1 = area.x + area.width, ay1 = area.y + area.height;
  const int px0 = std::clamp(picture.x, area.x, ax1), px1 = std::clamp(picture.x + picture.width, area.x, ax1);
  const int py0 = std::clamp(picture.y, area.y, ay1), py1 = std::clamp(picture.y + picture.height, area.y, ay1);
  // The bands beside, below and above the picture.
  const VideoViewport bands[] = {{area.x, area.y, px0 - area.x, area.height},
                                 {px1, area.y, ax1 - px1, area.height},
                                 {px0, area.y, px1 - px0, py0 - area.y},
                                 {px0, py1, px1 - px0, ay1 - py1}};
  GLint box[4];
  glGetIntegerv(GL_SCISSOR_BOX, box);
  const GLboolean scissored = glIsEnabled(GL_SCISSOR_TEST);
  glEnable(GL_SCISSOR_TEST);
  for (const VideoViewport& band : bands) {
    if (band.isEmpty()) continue;
    glScissor(band.x, band.y, band.width, band.height);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  glScissor(box[0], box[1], box[2], box[3]);
  if (!scissored) glDisable(GL_SCISSOR_TEST);
}

void EAGLView::Opengl_Clear_Screen() {
  if (!shouldRefresh_) return;
  {
    std::lock_guard lock(glMutex_);
    if (!ready_) return;
    shown_ = Shown::Cleared;
    ++shownSerial_;
  }
  presentShown();
}

void EAGLView::presentShown() {
  glLayer_.present();
  postRedraw();
}

void EAGLView::refreshScreen() {
  if (!shouldRefresh_) return;
  EAGLViewHost* host = EAGLViewHost::current();
  AvDecoderLib* decoder = host ? host->decoder() : nullptr;
  if (!decoder) return;
  if (decoder->get_shareinfo()->iPlaying.load() != 2) return;
  followRotation();
  {
    std::lock_guard lock(glMutex_);
    if (!ready_ || shown_ != Shown::Picture) return;
  }
  presentShown();
}

std::shared_ptr<ui::Image> EAGLView::createSourceImageFromRawData() {
  // The view's own copy of the picture on screen, under the view's lock: the
  // frame slots and the record's sizes belong to the engine's workers, which
  // write them while a play runs.
  std::vector<uint8_t> pixels;
  int w = 0, h = 0;
  {
    std::lock_guard lock(glMutex_);
    if (!glsharedyuv_ || shown_ != Shown::Picture) return nullptr;
    w = shownWidth_;
    h = shownHeight_;
    if (w <= 0 || h <= 0) return nullptr;
    try {
      pixels.resize(size_t(w) * size_t(h) * 4);
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    const uint8_t* const planes[3] = {shownPlanes_[0].get(), shownPlanes_[1].get(), shownPlanes_[2].get()};
    yuv_rgb888a_neon(planes, w, pixels.data(), w, h, 0);
  }
  // The converter leaves the fourth byte 0; the image has no alpha.
  rgba_fill_alpha(pixels.data(), pixels.size() / 4);
  return ui::Image::imageWithRGBA(w, h, pixels.data(), w * 4);
}

std::shared_ptr<gl::Picture> EAGLView::snapshot() {
  GLSection section(*this);
  if (!section.ok() || !ready_ || !viewRenderbuffer_) return nullptr;
  glBindFramebuffer(GL_FRAMEBUFFER, viewFramebuffer_);
  glBindRenderbuffer(GL_RENDERBUFFER, viewRenderbuffer_);
  drawShown(ownQuad_, ownUploaded_, viewportFor(shownWidth_, shownHeight_),
            VideoViewport{0, 0, glLayer_.pixelWidth(), glLayer_.pixelHeight()});
  return context_->snapshotRenderbuffer(GL_RENDERBUFFER);
}

std::shared_ptr<ui::Image> EAGLView::getCurScreen() {
  auto picture = snapshot();
  if (!picture) return nullptr;
  return ui::Image::imageWithRGBA(picture->width, picture->height, picture->rgba.data(), picture->width * 4,
                                  contentScaleFactor());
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
  if (!loop) return;
  std::lock_guard lock(redrawMutex_);
  // Made once per main loop (tests make loops of their own), then every
  // picture only raises it.
  const uint64_t generation = base::RunLoop::mainGeneration();
  if (!redraw_ || redrawGeneration_ != generation) {
    redraw_ = std::make_unique<base::LoopSignal>(*loop, [self = weak_from_this()] { redrawIn(self); });
    redrawGeneration_ = generation;
  }
  redraw_->signal();
}

void EAGLView::redrawIn(const std::weak_ptr<ui::View>& weakView) {
  auto view = weakView.lock();
  ui::Window* window = view ? view->window() : nullptr;
  if (!window) return;
  // A composited window draws the new picture in its next frame; the
  // drawn tree around it stays as it is. Otherwise the tree's image
  // shows a still of it, which must be painted again.
  if (window->isComposited())
    window->invalidateRect({});
  else
    view->setNeedsDisplay();
}

void EAGLView::drawExternalContent(cairo_t* cr, const ui::Rect& bounds) {
  auto picture = glLayer_.presentedPicture();
  if (!picture) return;
  picture_drawing::paintRgba(cr, picture->rgba.data(), picture->width, picture->height, picture->width * 4, bounds);
}

EAGLView::WindowState EAGLView::windowStateFor(const ui::Rect& pixels, ui::Size framebuffer) {
  WindowState state;
  state.context = ui::WindowHost::contextGeneration();
  state.shown = shown_;
  state.serial = shownSerial_;
  state.brightness = brightness_.load();
  // The view's viewport is in render-buffer pixels from its bottom left;
  // the window's framebuffer counts from its own bottom left.
  const double bottom = framebuffer.height - pixels.maxY();
  state.area = {int(std::lround(pixels.x())), int(std::lround(bottom)), int(std::lround(pixels.width())),
                int(std::lround(pixels.height()))};
  if (shown_ == Shown::Picture) {
    const int bufferWidth = glLayer_.pixelWidth(), bufferHeight = glLayer_.pixelHeight();
    const double sx = bufferWidth > 0 ? pixels.width() / bufferWidth : 1;
    const double sy = bufferHeight > 0 ? pixels.height() / bufferHeight : 1;
    const VideoViewport vp = viewportFor(shownWidth_, shownHeight_);
    state.picture = {int(std::lround(pixels.x() + vp.x * sx)), int(std::lround(bottom + vp.y * sy)),
                     int(std::lround(vp.width * sx)), int(std::lround(vp.height * sy))};
  }
  return state;
}

ui::Rect EAGLView::externalContentDamage(const ui::Rect& pixels, ui::Size framebuffer) {
  std::lock_guard lock(glMutex_);
  const WindowState now = windowStateFor(pixels, framebuffer);
  windowReckoned_ = now;
  reckoned_ = true;
  const WindowState& drawn = windowDrawn_;
  if (now == drawn) return {};
  WindowState samePlace = now;
  samePlace.serial = drawn.serial;
  if (now.shown == Shown::Picture && samePlace == drawn) {
    // Only the picture changed. A filled picture's overflow is outside the view.
    const VideoViewport& p = now.picture;
    const ui::Rect picture(p.x, framebuffer.height - (p.y + p.height), p.width, p.height);
    return picture.intersection(pixels);
  }
  return pixels;
}

void EAGLView::askForHalvedPictures(const VideoViewport& picture) {
  TAVDecoderShared* shared = shared_;
  if (!shared || shown_ != Shown::Picture) return;
  // Halved where the scaler would halve them first.
  const bool halve = PictureScaler::halves(backingWidth_.load(), backingHeight_.load(), picture.width, picture.height);
  if ((shared->halve_pictures.load() != 0) != halve) shared->halve_pictures = halve ? 1 : 0;
}

namespace {

// The part of `area` inside the current scissor box, when the test is on.
VideoViewport insideScissor(const VideoViewport& area) {
  if (!glIsEnabled(GL_SCISSOR_TEST)) return area;
  GLint box[4];
  glGetIntegerv(GL_SCISSOR_BOX, box);
  const int x0 = std::max(area.x, box[0]), y0 = std::max(area.y, box[1]);
  const int x1 = std::min(area.x + area.width, box[0] + box[2]), y1 = std::min(area.y + area.height, box[1] + box[3]);
  if (x1 <= x0 || y1 <= y0) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

void EAGLView::drawExternalContentGL(const ui::Rect& pixels, ui::Size framebuffer) {
  // The window's context is current: the view's lock, not its context.
  std::lock_guard lock(glMutex_);
  const uint64_t context = ui::WindowHost::contextGeneration();
  releaseOrphans(context);
  if (windowContext_ != context) {
    // A window context of its own objects: the old ones went with the old context.
    windowQuad_ = YuvQuad{};
    windowContext_ = context;
    windowUploaded_ = 0;
    windowQuad_.build();
  }
  const WindowState state = windowStateFor(pixels, framebuffer);
  askForHalvedPictures(state.picture);
  // What the frame's damage was reckoned for is what the frame now holds:
  // anything staged since is damage of the next frame.
  windowDrawn_ = reckoned_ ? windowReckoned_ : state;
  reckoned_ = false;
  // Bars and a filled picture's overflow stay inside the view, and inside
  // what changed of a kept frame.
  const VideoViewport area = insideScissor(state.area);
  if (area.isEmpty()) return;
  glEnable(GL_SCISSOR_TEST);
  glScissor(area.x, area.y, area.width, area.height);
  if (!windowQuad_.isBuilt() || shown_ == Shown::Nothing) {
    // Black, as the window under it would be: the window skips its own
    // clear under an opaque view.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  } else {
    drawShown(windowQuad_, windowUploaded_, state.picture, area);
  }
  glDisable(GL_SCISSOR_TEST);
}
