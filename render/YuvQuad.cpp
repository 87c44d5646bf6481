#include "render/YuvQuad.h"

#include <GLES2/gl2ext.h>
#include <GLES3/gl3.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/NeonHelpers.h"
#include "platform/base/AtomicFile.h"
#include "platform/base/Bundle.h"
#include "platform/base/Logger.h"
#include "platform/gl/Context.h"
#include "platform/gl/Shader.h"

namespace {

const base::Logger kLog("render/eagl");

// The quad: x, y, z, u, v per vertex; v = 0 at the top of clip space, so
// the first row of each plane is shown at the top.
const GLfloat kVertices[] = {
    1,  -1, 0, 1, 1,  //
    1,  1,  0, 1, 0,  //
    -1, 1,  0, 0, 0,  //
    -1, -1, 0, 0, 1,
};
const GLubyte kIndices[] = {0, 1, 2, 2, 3, 0};
constexpr GLsizei kStride = 5 * sizeof(GLfloat);

// The processor's way: the picture is already colour, so one fetch; a
// picture at another brightness goes to the colour shader, which scales
// colours before it clips them.
const char* kRgbVertex =
    "attribute vec4 Position;\n"
    "attribute vec2 TexCoordIn;\n"
    "varying vec2 TexCoordOut;\n"
    "void main(void) { gl_Position = Position; TexCoordOut = TexCoordIn; }\n";
const char* kRgbFragment =
    "precision mediump float;\n"
    "varying vec2 TexCoordOut;\n"
    "uniform sampler2D Tex_RGBA;\n"
    "void main(void) { gl_FragColor = texture2D(Tex_RGBA, TexCoordOut); }\n";

std::atomic<YuvQuad::Conversion> gConversion{YuvQuad::Conversion::Auto};

bool wantsProcessor() {
  switch (gConversion.load()) {
    case YuvQuad::Conversion::Shader:
      return false;
    case YuvQuad::Conversion::Processor:
      return true;
    case YuvQuad::Conversion::Auto:
      break;
  }
  return gl::Context::isSoftwareRenderer(reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
}

void setFilter(GLint filter) {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
}

// Whether the context takes pictures in the window's own byte order
// (B, G, R, A); a software GL then copies a one-to-one picture to the
// screen as it is instead of shading every pixel.
bool takesBgra() {
  const auto* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  return extensions && std::strstr(extensions, "GL_EXT_texture_format_BGRA8888");
}

// Whether the context copies between framebuffers (OpenGL ES 3). A
// software GL copies an unscaled picture of the window's own byte order
// with plain memory copies, and scales one without running a shader per
// pixel, where a textured quad runs one.
bool hasBlit() {
  const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  int major = 0;
  return version && std::sscanf(version, "OpenGL ES %d", &major) == 1 && major >= 3;
}

void makeTexture(GLuint* name) {
  glGenTextures(1, name);
  glBindTexture(GL_TEXTURE_2D, *name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  setFilter(GL_LINEAR);
}

}  // namespace

void YuvQuad::setConversion(Conversion conversion) { gConversion = conversion; }

YuvQuad::Conversion YuvQuad::conversion() { return gConversion.load(); }

bool YuvQuad::build() {
  release();
  if (!compileShaders()) {
    release();
    return false;
  }
  setupVBOs();
  initTextures();
  // Without the plain program the colour shader still draws every picture.
  if (wantsProcessor() && !buildRgbProgram()) {
    if (rgbProgram_) glDeleteProgram(rgbProgram_);
    rgbProgram_ = 0;
  }
  return true;
}

void YuvQuad::release() {
  if (program_) glDeleteProgram(program_);
  if (rgbProgram_) glDeleteProgram(rgbProgram_);
  const GLuint textures[] = {texID_Y_, texID_U_, texID_V_, texID_RGBA_};
  glDeleteTextures(4, textures);
  const GLuint buffers[] = {vertexBuffer_, indexBuffer_};
  glDeleteBuffers(2, buffers);
  if (blitFbo_) glDeleteFramebuffers(1, &blitFbo_);
  *this = YuvQuad{};
}

GLuint YuvQuad::compileShader_withType(const char* name, GLenum type) {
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

bool YuvQuad::compileShaders() {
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
  textureUniform_Y_ = glGetUniformLocation(program_, "Tex_Y");
  textureUniform_U_ = glGetUniformLocation(program_, "Tex_U");
  textureUniform_V_ = glGetUniformLocation(program_, "Tex_V");
  textureBrightness_ = glGetUniformLocation(program_, "Brightness");
  glUniform1i(textureUniform_Y_, 0);
  glUniform1i(textureUniform_U_, 1);
  glUniform1i(textureUniform_V_, 2);
  return true;
}

void YuvQuad::setupVBOs() {
  glGenBuffers(1, &vertexBuffer_);
  glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
  glBufferData(GL_ARRAY_BUFFER, sizeof kVertices, kVertices, GL_STATIC_DRAW);
  glGenBuffers(1, &indexBuffer_);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof kIndices, kIndices, GL_STATIC_DRAW);
}

void YuvQuad::initTextures() {
  GLuint* names[] = {&texID_Y_, &texID_U_, &texID_V_};
  for (GLuint* name : names) makeTexture(name);
  filter_ = GL_LINEAR;
}

bool YuvQuad::buildRgbProgram() {
  std::string log;
  rgbProgram_ = gl::linkProgram(gl::compileShader(GL_VERTEX_SHADER, kRgbVertex, &log),
                                gl::compileShader(GL_FRAGMENT_SHADER, kRgbFragment, &log), &log);
  if (!rgbProgram_) {
    kLog.error("picture shaders: %s", log.c_str());
    return false;
  }
  const GLint position = glGetAttribLocation(rgbProgram_, "Position");
  const GLint coord = glGetAttribLocation(rgbProgram_, "TexCoordIn");
  if (position < 0 || coord < 0) return false;
  rgbPositionSlot_ = GLuint(position);
  rgbTexCoordSlot_ = GLuint(coord);
  glUseProgram(rgbProgram_);
  glUniform1i(glGetUniformLocation(rgbProgram_, "Tex_RGBA"), 0);
  makeTexture(&texID_RGBA_);
  rgbaFilter_ = GL_LINEAR;
  bgra_ = takesBgra();
  copies_ = bgra_ && hasBlit();
  return true;
}

bool YuvQuad::uploadConverted(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, int height, int toWidth,
                              int toHeight) {
  if (!rgbProgram_ || width % 8 != 0 || height % 2 != 0) return false;
  const Size shown = convertedSize(width, height, toWidth, toHeight);
  const bool scaled = shown.width != width || shown.height != height;
  if (scaled && !scaler_.scale(y, u, v, width, height, shown.width, shown.height)) return false;
  // A scaled picture's rows are padded for the converter; only its shown
  // part is ever copied out.
  const int texWidth = scaled ? scaler_.stride() : width, texHeight = scaled ? scaler_.paddedHeight() : height;
  const bool respecify = texWidth != texWidth_ || texHeight != texHeight_;
  // Only a new size allocates; every picture of a play reuses the pixels.
  rgba_.resize(size_t(texWidth) * size_t(texHeight) * 4);
  const uint8_t* const planes[3] = {y, u, v};
  if (scaled)
    yuv_bgra_opaque(scaler_.planes(), texWidth, rgba_.data(), texWidth, texHeight);
  else if (bgra_)
    yuv_bgra_opaque(planes, width, rgba_.data(), width, height);
  else
    yuv_rgb888a_neon(planes, width, rgba_.data(), width, height, 0);
  const GLenum format = bgra_ ? GL_BGRA_EXT : GL_RGBA;
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texID_RGBA_);
  if (respecify)
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(format), texWidth, texHeight, 0, format, GL_UNSIGNED_BYTE, rgba_.data());
  else
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, texWidth, texHeight, format, GL_UNSIGNED_BYTE, rgba_.data());
  texWidth_ = texWidth;
  texHeight_ = texHeight;
  rgbaWidth_ = shown.width;
  rgbaHeight_ = shown.height;
  if (respecify) attachBlitSource();
  return true;
}

YuvQuad::Size YuvQuad::convertedSize(int width, int height, int toWidth, int toHeight) const {
  // Where the GL copies pictures of the window's byte order, they are
  // scaled on the processor to the size they are shown at.
  if (!copies_ || toWidth <= 0 || toHeight <= 0) return {width, height};
  return {toWidth, toHeight};
}

bool YuvQuad::suits(float brightness, int toWidth, int toHeight) const {
  if (!drawConverted_) return true;
  const Size size = convertedSize(pictureWidth_, pictureHeight_, toWidth, toHeight);
  return brightness == 1.0f && size.width == rgbaWidth_ && size.height == rgbaHeight_;
}

void YuvQuad::upload(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, int height, float brightness,
                     int toWidth, int toHeight) {
  if (!program_ || width <= 0 || height <= 0) return;
  pictureWidth_ = width;
  pictureHeight_ = height;
  drawConverted_ = brightness == 1.0f && uploadConverted(y, u, v, width, height, toWidth, toHeight);
  if (drawConverted_) return;
  const bool respecify = width != textureWidth_ || height != textureHeight_;
  const struct {
    GLenum unit;
    GLuint texture;
    const uint8_t* plane;
    int w, h;
  } planes[] = {{GL_TEXTURE0, texID_Y_, y, width, height},
                {GL_TEXTURE1, texID_U_, u, width / 2, height / 2},
                {GL_TEXTURE2, texID_V_, v, width / 2, height / 2}};
  // Rows are tightly packed; other code in the context may change this.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (const auto& p : planes) {
    glActiveTexture(p.unit);
    glBindTexture(GL_TEXTURE_2D, p.texture);
    if (respecify)
      glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, p.w, p.h, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, p.plane);
    else
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, p.w, p.h, GL_LUMINANCE, GL_UNSIGNED_BYTE, p.plane);
  }
  glActiveTexture(GL_TEXTURE0);
  textureWidth_ = width;
  textureHeight_ = height;
}

void YuvQuad::bindQuad(GLuint position, GLuint coord) {
  glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
  glEnableVertexAttribArray(position);
  glEnableVertexAttribArray(coord);
  glVertexAttribPointer(position, 3, GL_FLOAT, GL_FALSE, kStride, nullptr);
  glVertexAttribPointer(coord, 2, GL_FLOAT, GL_FALSE, kStride, reinterpret_cast<const void*>(3 * sizeof(GLfloat)));
}

void YuvQuad::attachBlitSource() {
  if (blitFbo_) glDeleteFramebuffers(1, &blitFbo_);
  blitFbo_ = 0;
  if (!copies_) return;
  GLint readFramebuffer = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
  glGenFramebuffers(1, &blitFbo_);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, blitFbo_);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texID_RGBA_, 0);
  const bool complete = glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readFramebuffer));
  if (!complete) {
    glDeleteFramebuffers(1, &blitFbo_);
    blitFbo_ = 0;
  }
}

bool YuvQuad::blitConverted(const GLint viewport[4], bool oneToOne) {
  if (!blitFbo_) return false;
  const GLint x0 = viewport[0], y0 = viewport[1], x1 = x0 + viewport[2], y1 = y0 + viewport[3];
  // The texture's first row is the picture's top: it goes to the top of
  // the viewport. A blit ignores the scissor box only in that it may be
  // clipped to it: a one-to-one copy by whole pixels, a scaled one not.
  GLint sx0 = 0, sy0 = 0, sx1 = rgbaWidth_, sy1 = rgbaHeight_;
  GLint cx0 = x0, cy0 = y0, cx1 = x1, cy1 = y1;
  const bool scissored = glIsEnabled(GL_SCISSOR_TEST);
  if (scissored) {
    GLint box[4];
    glGetIntegerv(GL_SCISSOR_BOX, box);
    cx0 = std::max(x0, box[0]), cy0 = std::max(y0, box[1]);
    cx1 = std::min(x1, box[0] + box[2]), cy1 = std::min(y1, box[1] + box[3]);
    const bool clipped = cx0 != x0 || cy0 != y0 || cx1 != x1 || cy1 != y1;
    if (clipped && !oneToOne) return false;
    if (cx1 <= cx0 || cy1 <= cy0) return true;  // nothing of it shows
    sx0 = cx0 - x0, sx1 = cx1 - x0, sy0 = y1 - cy1, sy1 = y1 - cy0;
    glDisable(GL_SCISSOR_TEST);
  }
  GLint readFramebuffer = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, blitFbo_);
  glBlitFramebuffer(sx0, sy0, sx1, sy1, cx0, cy1, cx1, cy0, GL_COLOR_BUFFER_BIT, oneToOne ? GL_NEAREST : GL_LINEAR);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readFramebuffer));
  if (scissored) glEnable(GL_SCISSOR_TEST);
  return true;
}

void YuvQuad::drawConverted() {
  if (rgbaWidth_ <= 0) return;
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  const bool oneToOne = viewport[2] == rgbaWidth_ && viewport[3] == rgbaHeight_;
  if (blitConverted(viewport, oneToOne)) return;
  glUseProgram(rgbProgram_);
  bindQuad(rgbPositionSlot_, rgbTexCoordSlot_);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texID_RGBA_);
  // One to one, every pixel centre is a texel centre: no filtering needed.
  const GLint filter = oneToOne ? GL_NEAREST : GL_LINEAR;
  if (filter != rgbaFilter_) setFilter(filter);
  rgbaFilter_ = filter;
  // Opaque pixels are written whole, which a software GL does as a copy.
  // The other converter leaves alpha 0: the target keeps its own (the
  // clear's 1).
  if (!bgra_) glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
  glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_BYTE, nullptr);
  if (!bgra_) glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDisableVertexAttribArray(rgbPositionSlot_);
  glDisableVertexAttribArray(rgbTexCoordSlot_);
}

void YuvQuad::draw(float brightness, bool oneToOne) {
  if (!program_) return;
  if (drawConverted_) {
    drawConverted();
    return;
  }
  if (textureWidth_ <= 0) return;
  glUseProgram(program_);
  bindQuad(positionSlot_, texCoordSlot_);
  // One to one, each pixel centre falls inside one luma texel and one
  // chroma texel (each covers 2 x 2 pixels): read without filtering they
  // give the still image's colours exactly, where blending the chroma
  // would smear colour edges, at nearly twice the work for a software GL.
  const GLint filter = oneToOne ? GL_NEAREST : GL_LINEAR;
  const GLuint textures[] = {texID_Y_, texID_U_, texID_V_};
  for (int i = 0; i < 3; ++i) {
    glActiveTexture(GLenum(GL_TEXTURE0 + i));
    glBindTexture(GL_TEXTURE_2D, textures[i]);
    if (filter != filter_) setFilter(filter);
  }
  filter_ = filter;
  glActiveTexture(GL_TEXTURE0);
  glUniform1f(textureBrightness_, brightness);
  glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_BYTE, nullptr);
  glDisableVertexAttribArray(positionSlot_);
  glDisableVertexAttribArray(texCoordSlot_);
}
