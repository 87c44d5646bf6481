/*
 * Puts an RGBA picture on screen in two ways. paintRgba converts the pixels into a Cairo image
 * surface and paints it, scaled and clipped, into a rectangle of a Cairo context. drawRgbaGL
 * uploads the pixels into one texture on each call and draws a quad that fills a viewport set to
 * the target rectangle. Its shader program and texture are built lazily and kept in a
 * function-local static tied to the window's context generation. Both paths drop the fourth byte
 * and return without drawing on null pixels or empty sizes.
 */
#include "render/PictureDrawing.h"

#include <cairo.h>

#include <cstring>
#include <memory>

#include "platform/base/Logger.h"
#include "platform/gl/Shader.h"
#include "platform/ui/WindowHost.h"

namespace picture_drawing {

namespace {

const base::Logger kLog("render/picture");

// Deleter that destroys the image surface on every return path of paintRgba, including the early
// return on a bad status.
struct SurfaceFree {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};

const char* kVertex =
    "attribute vec2 Position;\n"
    "attribute vec2 TexCoordIn;\n"
    "varying vec2 TexCoordOut;\n"
    "void main(void) { gl_Position = vec4(Position, 0.0, 1.0); TexCoordOut = TexCoordIn; }\n";
// Alpha is forced to 1, so the picture is drawn opaque whatever the fourth byte of each pixel
// holds.
const char* kFragment =
    "precision mediump float;\n"
    "varying vec2 TexCoordOut;\n"
    "uniform sampler2D Tex;\n"
    "void main(void) { gl_FragColor = vec4(texture2D(Tex, TexCoordOut).rgb, 1.0); }\n";

// Whole-viewport quad as a strip; v = 0 is the picture's top row.
const GLfloat kQuad[] = {-1, 1, 0, 0, -1, -1, 0, 1, 1, 1, 1, 0, 1, -1, 1, 1};

// GL names and build state for the single picture quad; the whole struct is replaced when the
// context generation changes.
struct WindowQuad {
  uint64_t context = 0;  // the window context generation the names belong to
  // tried stops a failed build from being attempted again on every draw in the same context; ready
  // records whether that build succeeded.
  bool tried = false;
  bool ready = false;
  GLuint program = 0, texture = 0;
  GLint position = -1, coord = -1, sampler = -1;
};

// Compiles and links both shaders, looks up their inputs and makes the texture; errors from either
// compile or the link collect in one string, which is logged when no program results.
bool build(WindowQuad& q) {
  std::string error;
  q.program = gl::linkProgram(gl::compileShader(GL_VERTEX_SHADER, kVertex, &error),
                              gl::compileShader(GL_FRAGMENT_SHADER, kFragment, &error), &error);
  if (!q.program) {
    kLog.error("picture shaders: %s", error.c_str());
    return false;
  }
  q.position = glGetAttribLocation(q.program, "Position");
  q.coord = glGetAttribLocation(q.program, "TexCoordIn");
  q.sampler = glGetUniformLocation(q.program, "Tex");
  glGenTextures(1, &q.texture);
  glBindTexture(GL_TEXTURE_2D, q.texture);
  // Clamp-to-edge wrapping and non-mipmap filters keep a texture whose sides are not powers of two
  // complete in GLES2; the default minifying filter needs mipmaps, and none are made.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  return true;
}

}  // namespace

void paintRgba(cairo_t* cr, const uint8_t* rgba, int width, int height, int stride, const ui::Rect& dest) {
  if (!rgba || width <= 0 || height <= 0 || dest.width() <= 0 || dest.height() <= 0) return;
  // RGB24 stores each pixel as a native-endian 32-bit word with the top byte unused, so the loop
  // below writes 0xffRRGGBB words instead of copying bytes.
  std::unique_ptr<cairo_surface_t, SurfaceFree> surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return;
  // Writing straight into the surface data is bracketed by a flush before and mark_dirty after, as
  // Cairo requires for direct access.
  cairo_surface_flush(surface.get());
  uint8_t* data = cairo_image_surface_get_data(surface.get());
  const int outStride = cairo_image_surface_get_stride(surface.get());
  for (int y = 0; y < height; ++y) {
    // Input rows advance by the caller's stride and output rows by Cairo's own stride; either may
    // be wider than width * 4.
    const uint8_t* in = rgba + size_t(y) * size_t(stride);
    auto* out = reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(outStride));
    for (int x = 0; x < width; ++x, in += 4)
      out[x] = 0xff000000u | (uint32_t(in[0]) << 16) | (uint32_t(in[1]) << 8) | uint32_t(in[2]);
  }
  cairo_surface_mark_dirty(surface.get());
  // save and restore keep the clip, translation and scale from leaking into the caller's context.
  cairo_save(cr);
  cairo_rectangle(cr, dest.x(), dest.y(), dest.width(), dest.height());
  cairo_clip(cr);
  cairo_translate(cr, dest.x(), dest.y());
  cairo_scale(cr, dest.width() / width, dest.height() / height);
  cairo_set_source_surface(cr, surface.get(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
  cairo_paint(cr);
  cairo_restore(cr);
}

void drawRgbaGL(const uint8_t* rgba, int width, int height, int stride, const ui::Rect& pixels,
                double framebufferHeight, const ui::Rect* clip) {
  if (!rgba || width <= 0 || height <= 0 || pixels.width() <= 0 || pixels.height() <= 0) return;
  // Made again when the window's context is a new one (a window that was
  // closed and opened again); the old names went with the old context.
  static WindowQuad quad;
  const uint64_t context = ui::WindowHost::contextGeneration();
  // A failed build is retried only after the generation changes.
  if (!quad.tried || quad.context != context) {
    quad = WindowQuad{};
    quad.context = context;
    quad.tried = true;
    quad.ready = build(quad);
  }
  if (!quad.ready) return;

  // GLES2 has no unpack row length: rows with padding are packed first.
  std::vector<uint8_t> packed;
  const uint8_t* data = rgba;
  // Example: width 100 with stride 416 copies the first 400 bytes of each row into a tight buffer,
  // while a stride of exactly 400 uploads straight from the caller's memory.
  if (stride != width * 4) {
    packed.resize(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y)
      std::memcpy(packed.data() + size_t(y) * size_t(width) * 4, rgba + size_t(y) * size_t(stride), size_t(width) * 4);
    data = packed.data();
  }
  // GL's window origin is bottom-left: with framebufferHeight 600, a rect at y 100 with height 200
  // becomes viewport y 600 - 100 - 200 = 300.
  glViewport(GLint(pixels.x()), GLint(framebufferHeight - pixels.y() - pixels.height()), GLsizei(pixels.width()),
             GLsizei(pixels.height()));
  glUseProgram(quad.program);
  // With no array buffer bound, the attribute pointers below read kQuad from client memory; with
  // one bound, they would be taken as offsets into that buffer.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, quad.texture);
  // Tightly packed RGBA rows are always a multiple of 4 bytes, so an alignment of 4 fits every
  // upload.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // The texture is respecified on every draw, so a change of picture size needs no separate
  // handling.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, data);
  glUniform1i(quad.sampler, 0);
  glEnableVertexAttribArray(GLuint(quad.position));
  glEnableVertexAttribArray(GLuint(quad.coord));
  // Each vertex is four floats: the position comes from the first two and the texture coordinate
  // from the last two.
  glVertexAttribPointer(GLuint(quad.position), 2, GL_FLOAT, GL_FALSE, 4 * sizeof(GLfloat), kQuad);
  glVertexAttribPointer(GLuint(quad.coord), 2, GL_FLOAT, GL_FALSE, 4 * sizeof(GLfloat), kQuad + 2);
  // The scissor box is flipped to the bottom-left origin like the viewport, and it is switched off
  // after drawing so later draws are not cut.
  if (clip) {
    glEnable(GL_SCISSOR_TEST);
    glScissor(GLint(clip->x()), GLint(framebufferHeight - clip->y() - clip->height()), GLsizei(clip->width()),
              GLsizei(clip->height()));
  }
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  if (clip) glDisable(GL_SCISSOR_TEST);
}

}  // namespace picture_drawing
