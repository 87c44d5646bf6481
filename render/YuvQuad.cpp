#include "render/YuvQuad.h"

#include <string>

#include "platform/base/AtomicFile.h"
#include "platform/base/Bundle.h"
#include "platform/base/Logger.h"
#include "platform/gl/Shader.h"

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

}  // namespace

bool YuvQuad::build() {
  release();
  if (!compileShaders()) {
    release();
    return false;
  }
  setupVBOs();
  initTextures();
  return true;
}

void YuvQuad::release() {
  if (program_) glDeleteProgram(program_);
  const GLuint textures[] = {texID_Y_, texID_U_, texID_V_};
  glDeleteTextures(3, textures);
  const GLuint buffers[] = {vertexBuffer_, indexBuffer_};
  glDeleteBuffers(2, buffers);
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
  for (GLuint* name : names) {
    glGenTextures(1, name);
    glBindTexture(GL_TEXTURE_2D, *name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  }
  filter_ = GL_LINEAR;
}

void YuvQuad::upload(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, int height) {
  if (!program_ || width <= 0 || height <= 0) return;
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

void YuvQuad::draw(float brightness, bool oneToOne) {
  if (!program_ || textureWidth_ <= 0) return;
  glUseProgram(program_);
  glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
  glEnableVertexAttribArray(positionSlot_);
  glEnableVertexAttribArray(texCoordSlot_);
  glVertexAttribPointer(positionSlot_, 3, GL_FLOAT, GL_FALSE, kStride, nullptr);
  glVertexAttribPointer(texCoordSlot_, 2, GL_FLOAT, GL_FALSE, kStride, reinterpret_cast<const void*>(3 * sizeof(GLfloat)));
  // One to one, each pixel centre falls inside one luma texel and one
  // chroma texel (each covers 2 x 2 pixels): read without filtering they
  // give the still image's colours exactly, where blending the chroma
  // would smear colour edges, at nearly twice the work for a software GL.
  const GLint filter = oneToOne ? GL_NEAREST : GL_LINEAR;
  const GLuint textures[] = {texID_Y_, texID_U_, texID_V_};
  for (int i = 0; i < 3; ++i) {
    glActiveTexture(GLenum(GL_TEXTURE0 + i));
    glBindTexture(GL_TEXTURE_2D, textures[i]);
    if (filter != filter_) {
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    }
  }
  filter_ = filter;
  glActiveTexture(GL_TEXTURE0);
  glUniform1f(textureBrightness_, brightness);
  glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_BYTE, nullptr);
  glDisableVertexAttribArray(positionSlot_);
  glDisableVertexAttribArray(texCoordSlot_);
}
