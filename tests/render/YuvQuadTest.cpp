#include "render/YuvQuad.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/NeonHelpers.h"
#include "platform/gl/Context.h"
#include "platform/gl/CurrentContext.h"
#include "tests/support/ScopedGlobals.h"

namespace {

TEST(YuvQuadTest, SoftwareRenderersAreToldByName) {
  const struct {
    const char* renderer;
    bool software;
  } cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Software Rasterizer (swrast)", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49)", false},
      {"", false},
      {nullptr, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(gl::Context::isSoftwareRenderer(c.renderer), c.software) << (c.renderer ? c.renderer : "(null)");
}

// A planar 4:2:0 picture, planes back to back.
struct Planes {
  int width, height;
  std::vector<uint8_t> bytes;
  const uint8_t* y() const { return bytes.data(); }
  const uint8_t* u() const { return y() + size_t(width) * height; }
  const uint8_t* v() const { return u() + size_t(width / 2) * (height / 2); }
};

enum class Chroma { Ramp, Edges, Gentle };

// `lo`..`hi` is the sample range the picture uses: 0..255 (full range,
// so colours clip) or 16..235 (limited); luma ramps across it. Chroma
// ramps over half of it, or flips between far-apart values at every
// sample (Edges). Gentle pictures change as most of a real one does:
// luma by 3 a pixel from `lo`, chroma by one a sample.
Planes makePicture(int w, int h, int lo, int hi, Chroma chroma) {
  Planes p{w, h, std::vector<uint8_t>(size_t(w) * h + 2 * size_t(w / 2) * (h / 2))};
  const int span = hi - lo;
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c)
      p.bytes[size_t(r) * w + c] =
          uint8_t(chroma == Chroma::Gentle ? std::min(hi, lo + 3 * (r + c)) : lo + span * (r * w + c) / (w * h - 1));
  uint8_t* u = p.bytes.data() + size_t(w) * h;
  uint8_t* v = u + size_t(w / 2) * (h / 2);
  const int cw = w / 2, ch = h / 2;
  for (int r = 0; r < ch; ++r)
    for (int c = 0; c < cw; ++c) {
      const size_t i = size_t(r) * cw + c;
      if (chroma == Chroma::Edges) {
        u[i] = uint8_t((r + c) % 2 ? lo : hi);
        v[i] = uint8_t((r + c) % 2 ? hi : lo);
      } else if (chroma == Chroma::Gentle) {
        u[i] = uint8_t(100 + c);
        v[i] = uint8_t(160 - r);
      } else {
        u[i] = uint8_t(lo + span * c / std::max(1, cw - 1) / 2);
        v[i] = uint8_t(hi - span * r / std::max(1, ch - 1) / 2);
      }
    }
  return p;
}

// The still image of a picture: what a one to one draw must show.
std::vector<uint8_t> stillImage(const Planes& p) {
  std::vector<uint8_t> rgba(size_t(p.width) * p.height * 4);
  const uint8_t* const planes[3] = {p.y(), p.u(), p.v()};
  yuv_rgb888a_neon(planes, p.width, rgba.data(), p.width, p.height, 0);
  for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
  return rgba;
}

struct Drawn {
  bool onProcessor = false;
  std::vector<uint8_t> rgba;  // rows from the top
};

// Draws `p` with a quad built under `conversion` into a texture-backed
// framebuffer of `vw` x `vh` in `context`, and reads it back.
// With `overflow` the picture reaches that many pixels past the left and
// top edges and twice that past the right and bottom ones, clipped by the
// scissor box as a filled picture is in its view.
Drawn draw(gl::Context* context, YuvQuad::Conversion conversion, const Planes& p, int vw, int vh, float brightness,
           int overflow) {
  Drawn out;
  if (!context) return out;
  const gl::CurrentContext previous;
  EXPECT_TRUE(context->makeCurrent());
  testsupport::OnScopeExit restore([&] {
    YuvQuad::setConversion(YuvQuad::Conversion::Auto);
    previous.restore();
  });
  YuvQuad::setConversion(conversion);
  GLuint target = 0, framebuffer = 0;
  glGenTextures(1, &target);
  glBindTexture(GL_TEXTURE_2D, target);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, vw, vh, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
  YuvQuad quad;
  EXPECT_TRUE(quad.build());
  out.onProcessor = quad.convertsOnProcessor();
  // As the video view does: opaque black under the picture.
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  const int pw = vw + 3 * overflow, ph = vh + 3 * overflow;
  glViewport(-overflow, -2 * overflow, pw, ph);
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 0, vw, vh);
  quad.upload(p.y(), p.u(), p.v(), p.width, p.height, brightness, pw, ph);
  // Twice, as a play does: the second upload reuses the textures' storage.
  quad.draw(brightness, pw == p.width && ph == p.height);
  quad.upload(p.y(), p.u(), p.v(), p.width, p.height, brightness, pw, ph);
  quad.draw(brightness, pw == p.width && ph == p.height);
  glDisable(GL_SCISSOR_TEST);
  EXPECT_TRUE(gl::Context::readPixels(0, 0, vw, vh, out.rgba));
  quad.release();
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteTextures(1, &target);
  return out;
}

int largestDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size()) return 256;
  int worst = 0;
  for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
  return worst;
}

TEST(YuvQuadTest, TheProcessorsConversionDrawsWhatTheColourShaderDraws) {
  struct Case {
    const char* name;
    int w, h, lo, hi;
    Chroma chroma;
    int vw, vh;
    float brightness;
    int overflow = 0;
  };
  const Case cases[] = {
      {"full range, one to one", 16, 8, 0, 255, Chroma::Ramp, 16, 8, 1.0f},
      {"limited range, one to one", 16, 8, 16, 235, Chroma::Ramp, 16, 8, 1.0f},
      {"full range colour edges, one to one", 24, 10, 0, 255, Chroma::Edges, 24, 10, 1.0f},
      {"limited range colour edges, odd chroma rows", 40, 6, 16, 235, Chroma::Edges, 40, 6, 1.0f},
      {"smallest picture", 8, 2, 16, 235, Chroma::Edges, 8, 2, 1.0f},
      {"brightened, clipping", 24, 10, 16, 235, Chroma::Ramp, 24, 10, 1.6f},
      {"dimmed: colours past white are not clipped first", 16, 8, 0, 255, Chroma::Edges, 16, 8, 0.5f},
      {"scaled up, full range", 16, 8, 0, 255, Chroma::Gentle, 40, 30, 1.0f},
      {"scaled down, limited range", 48, 24, 16, 235, Chroma::Gentle, 20, 14, 1.0f},
      {"width the converter cannot take: the shader draws it", 12, 6, 16, 235, Chroma::Edges, 12, 6, 1.0f},
      {"filled past its view, one to one", 40, 20, 16, 235, Chroma::Ramp, 28, 8, 1.0f, 4},
      {"filled past its view, scaled", 16, 8, 16, 235, Chroma::Gentle, 24, 10, 1.0f, 3},
  };
  // A context of its own for each way, kept over the cases as the video
  // view keeps its one over a play's pictures: nothing one way sets reaches
  // the other. (A context made and dropped for every draw costs most of
  // this test's time under the thread sanitizer.)
  std::string error;
  const auto shaderContext = gl::Context::create(&error);
  ASSERT_TRUE(shaderContext) << error;
  const auto processorContext = gl::Context::create(&error);
  ASSERT_TRUE(processorContext) << error;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Planes picture = makePicture(c.w, c.h, c.lo, c.hi, c.chroma);
    const Drawn shader =
        draw(shaderContext.get(), YuvQuad::Conversion::Shader, picture, c.vw, c.vh, c.brightness, c.overflow);
    const Drawn processor =
        draw(processorContext.get(), YuvQuad::Conversion::Processor, picture, c.vw, c.vh, c.brightness, c.overflow);
    EXPECT_FALSE(shader.onProcessor);
    EXPECT_TRUE(processor.onProcessor);
    ASSERT_EQ(shader.rgba.size(), size_t(c.vw) * c.vh * 4);
    // Scaled, the shader blends four texels of each plane where the
    // processor's way scales the planes first with a filter that also
    // spans the pixels a smaller picture leaves out: on gentle pictures
    // they differ by a few levels, a flipped, shifted or mis-coloured
    // picture by far more.
    const bool scaled = c.vw + 3 * c.overflow != c.w || c.vh + 3 * c.overflow != c.h;
    EXPECT_LE(largestDifference(processor.rgba, shader.rgba), scaled ? 4 : 2) << "between the two ways";
    if (c.vw == c.w && c.vh == c.h && c.brightness == 1.0f && c.w % 8 == 0 && c.overflow == 0) {
      const std::vector<uint8_t> still = stillImage(picture);
      EXPECT_LE(largestDifference(processor.rgba, still), 2) << "processor's way against the still image";
      EXPECT_LE(largestDifference(shader.rgba, still), 2) << "shader against the still image";
    }
  }
}

}  // namespace
