#pragma once

#include <GLES2/gl2.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/base/LoopSignal.h"
#include "platform/gl/Layer.h"
#include "platform/ui/View.h"
#include "render/VideoViewport.h"
#include "render/YuvQuad.h"

namespace gl {
class Context;
}
namespace ui {
class Image;
}
struct TAVDecoderShared;
struct YUV_frame_info;

// What the video view asks of the screen that shows it.
class EAGLViewController {
 public:
  virtual ~EAGLViewController() = default;
  // The screen's rotation lock. Read on whatever thread draws.
  virtual bool lockScreen() const = 0;
};

// The surface the software playback path shows its pictures on. Planar
// YUV 4:2:0 pictures from the frame slots are uploaded as three luminance
// textures and turned into colour by a fragment shader on a full-view
// quad; on a software GL they are converted on the processor and drawn as
// one RGBA texture instead (see YuvQuad). The view also owns the frame
// slots the video worker fills, and makes still images of the current
// picture.
//
// Showing a picture: a draw copies the slot into the view's picture on
// screen (a buffer made once per play, so the slot goes back to the video
// worker at once), or trades planes with it, and asks the window for a
// frame. The window's compositing pass uploads that picture once into
// textures of the window's own GL context and draws it there; nothing is
// read back. A window that keeps its last frame redraws only the
// picture's rectangle for a new picture in the same place. While the
// window draws pictures at half their size or less, the video worker
// writes them halved into the slots (halve_pictures in the play's record).
// Headless, or for an image of the view, the picture is drawn in the
// view's own OpenGL ES 2.0 context (surfaceless EGL) and read back: the
// only read-back, a snapshot.
//
// Threads: the display worker draws on its own thread, everything else
// (the compositing pass too) runs on the main thread. Every GL section
// and every touch of the picture on screen takes the view's lock, so the
// two threads never use a context or the picture at once.
//
// A failure to set up OpenGL ES is logged and leaves the view inert: it
// draws nothing and isGLReady() answers false.
class EAGLView : public ui::View {
 public:
  explicit EAGLView(const ui::Rect& frame = {});
  ~EAGLView() override;

  // Builds the context, buffers, shaders, quad and textures. False (logged)
  // when OpenGL ES cannot be set up; the view is then inert.
  bool Opengl_Init_Context();
  // Deletes the frame and render buffers.
  void Opengl_Release_Context();
  bool isGLReady() const { return ready_.load(); }

  // Allocates the frame slots for a play (yuvnum slots of widthmod8 x
  // heightmod2, mid grey) into the record's sharedyuv.
  void Opengl_Init_Yuvbuf(TAVDecoderShared* shared);
  // Frees them again and clears the view.
  void Opengl_Release_Yuvbuf(TAVDecoderShared* shared);
  // Shows frame slot `index`: copies it as the picture on screen and has
  // the window composite it. Without slots, or for an empty picture,
  // nothing is drawn.
  void Opengl_Draw_Buffer(int index);
  // Shows frame slot `index` as Opengl_Draw_Buffer does, without the copy:
  // the slot's planes become the picture on screen and the view's previous
  // planes go into the slot. For the display worker's hand-over, after
  // which the slot is only filled anew by the video worker.
  void Opengl_Take_Buffer(int index);
  void Opengl_Clear_Screen();
  // Draws the picture on screen again while the engine is paused (the
  // slot it came from may already hold a later picture).
  void refreshScreen();
  // The picture on screen as the still-image converter makes it; nullptr
  // while no picture of the current slots is shown.
  std::shared_ptr<ui::Image> createSourceImageFromRawData();
  // The picture on screen drawn into the render buffer and read back, as
  // an image of the view's point size.
  std::shared_ptr<ui::Image> getCurScreen();
  // The same read-back as pixels (RGBA, top row first); nullptr when the
  // view has no usable context.
  std::shared_ptr<gl::Picture> snapshot();
  // Draws slot 0 three hundred times; answers pictures per second and
  // shows them in an alert.
  double testfps();

  bool shouldRefresh() const { return shouldRefresh_.load(); }
  void setShouldRefresh(bool allowed) { shouldRefresh_ = allowed; }
  int isFull() const { return isFull_.load(); }
  void setIsFull(int full) { isFull_ = full; }
  EAGLViewController* controllerDel() const { return controllerDel_.load(); }
  void setControllerDel(EAGLViewController* controller) { controllerDel_ = controller; }
  int backingWidth() const { return backingWidth_.load(); }
  void setBackingWidth(int w) { backingWidth_ = w; }
  int backingHeight() const { return backingHeight_.load(); }
  void setBackingHeight(int h) { backingHeight_ = h; }
  float brightness() const { return brightness_.load(); }
  void setBrightness(float b) { brightness_ = b; }
  int isRetina() const { return isRetina_; }
  int curBufferType() const { return curBufferType_.load(); }

  // The layer the render buffer takes its storage from. It counts the
  // pictures presented; its presentedPicture() is a snapshot().
  gl::Layer& glLayer() { return glLayer_; }

  void layoutSubviews() override;
  bool hasExternalContent() const override { return true; }
  void drawExternalContent(cairo_t* cr, const ui::Rect& bounds) override;
  void drawExternalContentGL(const ui::Rect& pixels, ui::Size framebuffer) override;
  // A new picture in the same place changes only the picture's rectangle:
  // the bars the window drew stay as they are.
  ui::Rect externalContentDamage(const ui::Rect& pixels, ui::Size framebuffer) override;
  // Bars and pictures are opaque; with nothing to show the view is black.
  bool externalContentIsOpaque() const override { return true; }

 private:
  // What the view shows: nothing yet, black, or the picture on screen.
  enum class Shown { Nothing, Cleared, Picture };

  // All of these run with glMutex_ held and the context current.
  void reshapeFramebuffer();
  void createFramebuffer();
  void destroyFramebuffer();
  // Draws what is shown with `quad` into `area` of the bound framebuffer
  // (black where no picture is), the picture in `viewport`, uploading it
  // when `uploaded` is not its serial.
  void drawShown(YuvQuad& quad, uint64_t& uploaded, const VideoViewport& viewport, const VideoViewport& area);
  // Clears the parts of `area` that `picture` leaves uncovered.
  static void clearOutside(const VideoViewport& picture, const VideoViewport& area);

  // Shows slot `index`, copied or taken; presents it unless refresh is off.
  void drawSlot(int index, bool take);
  // With glMutex_ held: copies (or takes) slot `index` as the picture on
  // screen; false when there is no such slot or picture.
  bool stageSlot(int index, bool take);
  // Turns the screen's rotation with the device unless the screen is locked.
  void followRotation();
  VideoViewport viewportFor(int width, int height);
  // What the window's frame holds of the view: where the view and the
  // picture are (GL's origin, bottom left) and what was shown there.
  struct WindowState {
    uint64_t context = 0;
    VideoViewport area, picture;
    Shown shown = Shown::Nothing;
    uint64_t serial = 0;
    float brightness = 1;
    bool operator==(const WindowState&) const = default;
  };
  // With glMutex_ held: the state a window frame drawn now would hold.
  WindowState windowStateFor(const ui::Rect& pixels, ui::Size framebuffer);
  // With glMutex_ held: has the video worker halve the pictures it puts in
  // the slots while the window draws them at `picture`'s size, half theirs
  // or less (the scaler would halve them first anyway), and not otherwise.
  void askForHalvedPictures(const VideoViewport& picture);

  // Takes the lock and makes the context current for one GL section;
  // false (lock released) when there is no usable context.
  class GLSection;
  // Counts a present and asks the window for a frame.
  void presentShown();
  void postRedraw();
  static void redrawIn(const std::weak_ptr<ui::View>& view);

  std::atomic<int> backingWidth_{0};
  std::atomic<int> backingHeight_{0};
  std::unique_ptr<gl::Context> context_;
  GLuint viewRenderbuffer_ = 0;
  GLuint viewFramebuffer_ = 0;
  int isRetina_ = 0;
  std::atomic<int> isFull_{0};
  std::atomic<int> curBufferType_{0};
  std::atomic<EAGLViewController*> controllerDel_{nullptr};
  std::atomic<float> brightness_{1.0f};
  std::atomic<bool> shouldRefresh_{true};
  std::atomic<bool> ready_{false};

  std::mutex glMutex_;  // one GL section at a time; guards everything below
  // The play's frame slots and their count, and its record (where the view
  // asks for halved pictures), while the slots are the view's: set and
  // cleared together by Opengl_Init_Yuvbuf and Opengl_Release_Yuvbuf.
  YUV_frame_info* glsharedyuv_ = nullptr;
  TAVDecoderShared* shared_ = nullptr;
  int yuvnum_ = 0;
  // The picture on screen: Y, U and V planes of shownWidth_ x shownHeight_,
  // the frame slots' size or, for a halved picture, half that; made once
  // per play at the slots' size, written by draws or traded with a slot's
  // planes (all allocated alike, with new[]).
  std::unique_ptr<uint8_t[]> shownPlanes_[3];
  size_t shownLuma_ = 0;  // bytes of the Y plane the planes were made for
  int shownWidth_ = 0, shownHeight_ = 0;
  Shown shown_ = Shown::Nothing;
  uint64_t shownSerial_ = 0;     // counts what was shown
  YuvQuad ownQuad_;              // in context_
  uint64_t ownUploaded_ = 0;     // shownSerial_ that ownQuad_ holds
  YuvQuad windowQuad_;           // in the window's context
  uint64_t windowContext_ = 0;   // the window context generation windowQuad_ belongs to
  uint64_t windowUploaded_ = 0;  // shownSerial_ that windowQuad_ holds
  // For windows that keep their last frame: what it holds of the view, and
  // the state this frame's damage was reckoned for, which the frame's draw
  // makes the held one (a picture staged in between is still damage then).
  WindowState windowDrawn_;
  WindowState windowReckoned_;
  bool reckoned_ = false;

  gl::Layer glLayer_;
  double layerWidth_ = 0, layerHeight_ = 0;  // the view's size in points, for the draw thread
  std::mutex sizeMutex_;
  // Asks the main loop to show the new picture; made on the first picture
  // for the main loop of the time, then raised by every picture.
  std::mutex redrawMutex_;
  std::unique_ptr<base::LoopSignal> redraw_;  // guarded by redrawMutex_
  uint64_t redrawGeneration_ = 0;             // the main loop redraw_ belongs to
};
