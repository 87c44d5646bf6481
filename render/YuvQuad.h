#pragma once

#include <GLES2/gl2.h>

#include <cstdint>
#include <vector>

#include "render/PictureScaler.h"

// The video picture's OpenGL ES objects in one context: the program made
// from the bundle's "SimpleVertex" and "SimpleFragment" shaders, the quad's
// vertex and index buffers and the three plane textures. The video view
// keeps one in its own context (for snapshots) and one in the window's
// context (for the compositing pass). Every call needs that context
// current; the names die with the context.
//
// On a software GL the colour shader is most of a picture's cost (it runs
// per pixel on the processor, far slower than the still-image converter),
// so there the picture is converted on the processor into one texture of
// the window's byte order (B, G, R, opaque; R, G, B where the GL lacks that
// order) and copied into the viewport by a framebuffer blit (OpenGL ES 3),
// else drawn with a plain textured quad; the colours are the same.
class YuvQuad {
 public:
  // How pictures become colour: chosen from the context's renderer, or
  // forced (tests compare the two ways on the same GL).
  enum class Conversion { Auto, Shader, Processor };
  // Applies to quads built after the call. Main thread, between draws.
  static void setConversion(Conversion conversion);
  static Conversion conversion();

  // Compiles, links and sets everything up; false (logged) on failure.
  bool build();
  bool isBuilt() const { return program_ != 0; }
  // Deletes the names (the owning context current).
  void release();
  // Puts a picture's planes into the textures: Y of width x height, U and
  // V of half that, rows tightly packed. The textures' storage is made
  // again only when the size changes. `brightness` is the one the picture
  // will be drawn at: the processor's way takes only 1, the rest goes to
  // the colour shader, which scales colours before it clips them.
  // `toWidth` x `toHeight`, when given, is the size it will be drawn at: the
  // processor's way then makes the picture in that size.
  void upload(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, int height, float brightness = 1.0f,
              int toWidth = 0, int toHeight = 0);
  // False when the uploaded picture must be uploaded again to be drawn at
  // `brightness` and that size (it was converted for another).
  bool suits(float brightness, int toWidth = 0, int toHeight = 0) const;
  // Draws the uploaded picture over the current viewport. `oneToOne`: the
  // viewport is the picture's size, so every plane is read without
  // filtering (the still image's colours, about half the work); scaled,
  // every plane is filtered. Leaves no vertex array enabled, for whoever
  // draws next in the same context. Converted on the processor, the
  // target's alpha stays as it was (clear it opaque first).
  void draw(float brightness, bool oneToOne);
  // Whether draw() covers its viewport with opaque pixels (not the R, G, B,
  // 0 texture, which keeps the target's alpha).
  bool drawsOpaque() const { return !drawConverted_ || bgra_; }
  // Whether this quad converts pictures on the processor (set by build()).
  bool convertsOnProcessor() const { return rgbProgram_ != 0; }

 private:
  bool compileShaders();
  bool buildRgbProgram();
  // The processor's way; false when the picture's size does not suit the
  // converter (width a multiple of 8, even height), which the shader takes.
  bool uploadConverted(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, int height, int toWidth,
                       int toHeight);
  struct Size {
    int width, height;
  };
  // The size the processor's way makes a picture of `width` x `height` in,
  // to be drawn at `toWidth` x `toHeight` (0: its own size).
  Size convertedSize(int width, int height, int toWidth, int toHeight) const;
  void drawConverted();
  // Copies the converted picture into `viewport` when the context can
  // (see blitFbo_); false when it must be drawn as a quad.
  bool blitConverted(const GLint viewport[4], bool oneToOne);
  void attachBlitSource();
  void bindQuad(GLuint position, GLuint coord);
  GLuint compileShader_withType(const char* name, GLenum type);
  void setupVBOs();
  void initTextures();

  GLuint program_ = 0;
  GLuint positionSlot_ = 0, texCoordSlot_ = 0;
  GLuint texID_Y_ = 0, texID_U_ = 0, texID_V_ = 0;
  GLint textureUniform_Y_ = -1, textureUniform_U_ = -1, textureUniform_V_ = -1;
  GLint textureBrightness_ = -1;
  GLuint vertexBuffer_ = 0, indexBuffer_ = 0;
  int textureWidth_ = 0, textureHeight_ = 0;
  GLint filter_ = 0;  // the planes' filter, set only when it changes

  // The processor's way: a program with one texture fetch, the RGBA
  // texture and its pixels, both made again only when the size changes.
  GLuint rgbProgram_ = 0;
  GLuint rgbPositionSlot_ = 0, rgbTexCoordSlot_ = 0;
  GLuint texID_RGBA_ = 0;
  std::vector<uint8_t> rgba_;
  int rgbaWidth_ = 0, rgbaHeight_ = 0;        // the converted picture's shown size
  int texWidth_ = 0, texHeight_ = 0;          // the RGBA texture's storage
  int pictureWidth_ = 0, pictureHeight_ = 0;  // of the last upload
  PictureScaler scaler_;
  GLint rgbaFilter_ = 0;
  bool bgra_ = false;    // the pixels are opaque B, G, R, A (else R, G, B, 0)
  bool copies_ = false;  // and the context copies them with a blit
  // A framebuffer reading the RGBA texture, for copying it into the
  // target; 0 where the context cannot (before OpenGL ES 3, or pixels in
  // another order than the window's).
  GLuint blitFbo_ = 0;
  bool drawConverted_ = false;  // the last upload went to the RGBA texture
};
