#include "platform/gl/Context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "platform/base/Bundle.h"
#include "platform/base/AtomicFile.h"
#include "platform/gl/Layer.h"

namespace {

struct GlTest : ::testing::Test {
  std::unique_ptr<gl::Context> context;
  gl::Layer layer;
  GLuint framebuffer = 0, renderbuffer = 0;

  void SetUp() override {
    std::string error;
    context = gl::Context::create(&error);
    ASSERT_TRUE(context) << error;
    ASSERT_TRUE(context->makeCurrent());
  }
  void TearDown() override {
    if (framebuffer) glDeleteFramebuffers(1, &framebuffer);
    if (renderbuffer) glDeleteRenderbuffers(1, &renderbuffer);
    gl::Context::clearCurrent();
  }
  // A framebuffer whose colour storage comes from the layer.
  void attachLayer(double width, double height, double scale) {
    layer.setBoundsSize(width, height);
    layer.setContentsScale(scale);
    glGenRenderbuffers(1, &renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    ASSERT_TRUE(context->renderbufferStorage(GL_RENDERBUFFER, layer));
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    glViewport(0, 0, layer.pixelWidth(), layer.pixelHeight());
  }
  GLuint compile(GLenum type, const char* name) {
    auto path = base::Bundle::main().pathForResource(name, "glsl");
    EXPECT_TRUE(path) << name;
    auto text = path ? base::readWholeFile(*path) : std::nullopt;
    EXPECT_TRUE(text) << name;
    GLuint shader = glCreateShader(type);
    const char* source = text ? text->c_str() : "";
    const GLint length = text ? GLint(text->size()) : 0;
    glShaderSource(shader, 1, &source, &length);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    char info[256] = {};
    glGetShaderInfoLog(shader, sizeof info, nullptr, info);
    EXPECT_TRUE(ok) << name << ": " << info;
    return shader;
  }
};

// The still-image formula: 1/64 fixed point, BT.601 video range, no black level.
std::array<int, 3> expectedRgb(int y, int u, int v) {
  auto sat16 = [](int x) { return std::clamp(x, -32768, 32767); };
  auto byte = [](int x) { return std::clamp((x + 32) >> 6, 0, 255); };
  const int yy = 74 * y;
  return {byte(sat16(yy + (102 * v - 13034))), byte(sat16(sat16(yy + (6676 - 52 * v)) + (3219 - 25 * u))),
          byte(sat16(yy + (129 * u - 16483)))};
}

}  // namespace

TEST_F(GlTest, PresentingCountsWithoutReadingBackAndASnapshotReadsTopRowFirst) {
  attachLayer(8, 4, 2);
  int observed = 0;
  layer.setPresentObserver([&] { ++observed; });
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 4, 16, 4);  // GL's upper half
  glClearColor(0, 1, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  const uint64_t readBacks = gl::Context::readBackCount();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(context->presentRenderbuffer(GL_RENDERBUFFER));
  EXPECT_EQ(gl::Context::readBackCount(), readBacks) << "a present reads nothing back";
  EXPECT_EQ(layer.presentedSerial(), 3u);
  EXPECT_EQ(observed, 3);
  EXPECT_FALSE(layer.presentedPicture()) << "no snapshot source: nothing to read";

  auto picture = context->snapshotRenderbuffer(GL_RENDERBUFFER);
  ASSERT_TRUE(picture);
  EXPECT_EQ(gl::Context::readBackCount(), readBacks + 1);
  EXPECT_EQ(picture->width, 16);
  EXPECT_EQ(picture->height, 8);
  EXPECT_EQ(picture->serial, 3u);
  auto at = [&](int x, int y) { return picture->rgba.data() + (size_t(y) * 16 + x) * 4; };
  EXPECT_EQ(at(0, 0)[1], 255) << "top row is green";
  EXPECT_EQ(at(15, 3)[1], 255) << "upper half is green";
  EXPECT_EQ(at(0, 4)[0], 255) << "lower half is red";
  EXPECT_EQ(at(15, 7)[0], 255) << "bottom row is red";
}

TEST_F(GlTest, ALayerGivesTheSnapshotOfItsSourceOnlyOnceSomethingWasPresented) {
  attachLayer(2, 2, 1);
  int taken = 0;
  layer.setSnapshotSource([&] {
    ++taken;
    return std::shared_ptr<const gl::Picture>(context->snapshotRenderbuffer(GL_RENDERBUFFER));
  });
  EXPECT_FALSE(layer.presentedPicture());
  EXPECT_EQ(taken, 0) << "nothing presented, nothing read";
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  ASSERT_TRUE(context->presentRenderbuffer(GL_RENDERBUFFER));
  auto picture = layer.presentedPicture();
  ASSERT_TRUE(picture);
  EXPECT_EQ(taken, 1);
  EXPECT_EQ(picture->rgba[2], 255);
  EXPECT_EQ(picture->serial, 1u);
}

TEST_F(GlTest, EmptyLayerGetsNoStorage) {
  layer.setBoundsSize(0, 10);
  glGenRenderbuffers(1, &renderbuffer);
  glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
  EXPECT_FALSE(context->renderbufferStorage(GL_RENDERBUFFER, layer));
  EXPECT_FALSE(context->presentRenderbuffer(GL_RENDERBUFFER));
  EXPECT_FALSE(context->snapshotRenderbuffer(GL_RENDERBUFFER));
}

TEST_F(GlTest, YuvShadersDrawTheStillImageColoursAndGreyForNeutralChroma) {
  // One 2x2 block per sample row: neutral grey, and the formula's worked cases.
  struct Sample {
    int y, u, v;
  };
  const Sample samples[] = {{128, 128, 128}, {16, 128, 128}, {235, 128, 128}, {81, 90, 240}, {145, 54, 34}};
  const int rows = int(std::size(samples));
  attachLayer(2, 2 * rows, 1);
  GLuint program = glCreateProgram();
  glAttachShader(program, compile(GL_VERTEX_SHADER, "SimpleVertex"));
  glAttachShader(program, compile(GL_FRAGMENT_SHADER, "SimpleFragment"));
  glLinkProgram(program);
  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  ASSERT_TRUE(linked);
  glUseProgram(program);

  // Planes: luma 2 x (2*rows), chroma 1 x rows; each sample fills one block.
  std::vector<uint8_t> Y(4 * rows), U(rows), V(rows);
  for (int r = 0; r < rows; ++r) {
    std::fill_n(Y.begin() + 4 * r, 4, uint8_t(samples[r].y));
    U[size_t(r)] = uint8_t(samples[r].u);
    V[size_t(r)] = uint8_t(samples[r].v);
  }
  GLuint textures[3];
  glGenTextures(3, textures);
  const struct {
    const std::vector<uint8_t>& data;
    int w, h;
    const char* uniform;
  } planes[] = {{Y, 2, 2 * rows, "Tex_Y"}, {U, 1, rows, "Tex_U"}, {V, 1, rows, "Tex_V"}};
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (int i = 0; i < 3; ++i) {
    glActiveTexture(GL_TEXTURE0 + i);
    glBindTexture(GL_TEXTURE_2D, textures[i]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, planes[i].w, planes[i].h, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE,
                 planes[i].data.data());
    glUniform1i(glGetUniformLocation(program, planes[i].uniform), i);
  }
  glUniform1f(glGetUniformLocation(program, "Brightness"), 1.0f);
  // The quad: v = 0 at the top, so the planes' first row is drawn at the top.
  const GLfloat quad[] = {1, -1, 0, 1, 1, 1, 1, 0, 1, 0, -1, 1, 0, 0, 0, -1, -1, 0, 0, 1};
  const GLubyte indices[] = {0, 1, 2, 2, 3, 0};
  const GLint position = glGetAttribLocation(program, "Position");
  const GLint coord = glGetAttribLocation(program, "TexCoordIn");
  glEnableVertexAttribArray(GLuint(position));
  glEnableVertexAttribArray(GLuint(coord));
  glVertexAttribPointer(GLuint(position), 3, GL_FLOAT, GL_FALSE, 20, quad);
  glVertexAttribPointer(GLuint(coord), 2, GL_FLOAT, GL_FALSE, 20, quad + 3);
  glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_BYTE, indices);
  auto picture = context->snapshotRenderbuffer(GL_RENDERBUFFER);
  glDeleteTextures(3, textures);
  glDeleteProgram(program);

  ASSERT_TRUE(picture);
  for (int r = 0; r < rows; ++r) {
    const auto want = expectedRgb(samples[r].y, samples[r].u, samples[r].v);
    const uint8_t* got = picture->rgba.data() + size_t(2 * r) * picture->width * 4;
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[size_t(c)], 2) << "sample " << r << " channel " << c;
    EXPECT_EQ(got[3], 255);
  }
}
