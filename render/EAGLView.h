#pragma once

#include <GLES2/gl2.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/gl/Layer.h"
#include "platform/ui/View.h"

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
// quad, in an OpenGL ES 2.0 context of the view's own. The view also owns
// the frame slots the video worker fills, and makes still images of the
// current picture.
//
// Threads: the display worker draws on its own thread, everything else
// runs on the main thread. Every GL section takes the view's lock, makes
// the context current and releases it again, so the two threads never use
// the context at once.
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
  // Uploads and draws frame slot `index`. Without slots, or for an empty
  // picture, nothing is drawn.
  void Opengl_Draw_Buffer(int index);
  void Opengl_Clear_Screen();
  // Draws the last slot again while the engine is paused.
  void refreshScreen();
  // The current picture as the still-image converter makes it; nullptr
  // without video or slots.
  std::shared_ptr<ui::Image> createSourceImageFromRawData();
  // The render buffer's pixels as an image of the view's point size.
  std::shared_ptr<ui::Image> getCurScreen();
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

  // The layer the render buffer takes its storage from; it holds the
  // picture presented last.
  gl::Layer& glLayer() { return glLayer_; }

  void layoutSubviews() override;
  bool hasExternalContent() const override { return true; }
  void drawExternalContent(cairo_t* cr, const ui::Rect& bounds) override;
  void drawExternalContentGL(const ui::Rect& pixels, ui::Size framebuffer) override;

 private:
  // All of these run with glMutex_ held and the context current.
  void reshapeFramebuffer();
  void createFramebuffer();
  void destroyFramebuffer();
  bool compileShaders();
  GLuint compileShader_withType(const char* name, GLenum type);
  void setupVBOs();
  void initTextures();
  void drawSlot(int index);
  void clearScreen();

  // Takes the lock and makes the context current for one GL section;
  // false (lock released) when there is no usable context.
  class GLSection;
  void postRedraw();

  std::atomic<int> backingWidth_{0};
  std::atomic<int> backingHeight_{0};
  std::unique_ptr<gl::Context> context_;
  GLuint viewRenderbuffer_ = 0;
  GLuint viewFramebuffer_ = 0;
  std::atomic<YUV_frame_info*> glsharedyuv_{nullptr};
  std::atomic<int> yuvnum_{0};
  int isRetina_ = 0;
  std::atomic<int> isFull_{0};
  std::atomic<int> curBufferType_{0};
  GLuint program_ = 0;
  GLuint positionSlot_ = 0, texCoordSlot_ = 0;
  GLuint texID_Y_ = 0, texID_U_ = 0, texID_V_ = 0;
  GLint textureUniform_Y_ = -1, textureUniform_U_ = -1, textureUniform_V_ = -1;
  GLint textureBrightness_ = -1;
  GLuint vertexBuffer_ = 0, indexBuffer_ = 0;
  std::atomic<EAGLViewController*> controllerDel_{nullptr};
  std::atomic<float> brightness_{1.0f};
  std::atomic<bool> shouldRefresh_{true};
  std::atomic<bool> ready_{false};

  std::mutex glMutex_;  // one GL section at a time
  gl::Layer glLayer_;
  double layerWidth_ = 0, layerHeight_ = 0;  // the view's size in points, for the draw thread
  std::mutex sizeMutex_;
  std::shared_ptr<std::atomic<bool>> redrawPosted_ = std::make_shared<std::atomic<bool>>(false);
};
