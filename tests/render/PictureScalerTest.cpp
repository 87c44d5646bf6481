#include "render/PictureScaler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace {

// Up and down between 0 and `top`, by one a step.
int triangle(int x, int top) { return x % (2 * top) < top ? x % (2 * top) : 2 * top - x % (2 * top); }

// A 4:2:0 picture that changes as most of a real one does: luma by 3 a
// pixel along a diagonal, chroma by one a sample, each way.
struct Picture {
  int width, height;
  std::vector<uint8_t> bytes;
  const uint8_t* plane(int i) const {
    const size_t luma = size_t(width) * height;
    return bytes.data() + (i == 0 ? 0 : luma + size_t(i - 1) * luma / 4);
  }
};

Picture gentlePicture(int w, int h) {
  Picture p{w, h, std::vector<uint8_t>(size_t(w) * h * 3 / 2)};
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) p.bytes[size_t(r) * w + c] = uint8_t(16 + triangle(3 * (r + c), 219));
  uint8_t* u = p.bytes.data() + size_t(w) * h;
  uint8_t* v = u + size_t(w) * h / 4;
  for (int r = 0; r < h / 2; ++r)
    for (int c = 0; c < w / 2; ++c) {
      u[size_t(r) * (w / 2) + c] = uint8_t(60 + triangle(c, 140));
      v[size_t(r) * (w / 2) + c] = uint8_t(200 - triangle(r, 140));
    }
  return p;
}

// The picture scaled by libswscale alone (bilinear, the whole source),
// planes packed at their widths.
std::vector<uint8_t> scaledDirectly(const Picture& p, int w, int h) {
  std::unique_ptr<SwsContext, decltype(&sws_freeContext)> context(
      sws_getContext(p.width, p.height, AV_PIX_FMT_YUV420P, w, h, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr,
                     nullptr),
      &sws_freeContext);
  std::vector<uint8_t> out(size_t(w) * h * 3 / 2);
  if (!context) return {};
  const uint8_t* const in[3] = {p.plane(0), p.plane(1), p.plane(2)};
  const int inStrides[3] = {p.width, p.width / 2, p.width / 2};
  uint8_t* const to[3] = {out.data(), out.data() + size_t(w) * h, out.data() + size_t(w) * h * 5 / 4};
  const int toStrides[3] = {w, w / 2, w / 2};
  sws_scale(context.get(), in, inStrides, 0, p.height, to, toStrides);
  return out;
}

TEST(PictureScalerTest, HalvingALargePictureFirstKeepsWhatTheFilterMakes) {
  struct Case {
    int w, h, toW, toH;
  };
  // Each way at least twice smaller (halved once, twice, three times), and
  // one way not (never halved: the filter alone).
  const Case cases[] = {{1920, 1080, 768, 432}, {64, 32, 12, 6},         {1280, 720, 160, 90},
                        {48, 24, 16, 10},       {1920, 1080, 1024, 576}, {640, 480, 400, 200}};
  PictureScaler scaler;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " to " << c.toW << "x" << c.toH);
    const Picture picture = gentlePicture(c.w, c.h);
    ASSERT_TRUE(scaler.scale(picture.plane(0), picture.plane(1), picture.plane(2), c.w, c.h, c.toW, c.toH));
    const std::vector<uint8_t> direct = scaledDirectly(picture, c.toW, c.toH);
    ASSERT_FALSE(direct.empty());
    int worst = 0;
    for (int i = 0; i < 3; ++i) {
      const int pw = i ? c.toW / 2 : c.toW, ph = i ? c.toH / 2 : c.toH;
      const int stride = i ? scaler.stride() / 2 : scaler.stride();
      const uint8_t* expected = direct.data() + (i == 0 ? 0 : size_t(c.toW) * c.toH * (i == 1 ? 4 : 5) / 4);
      for (int r = 0; r < ph; ++r)
        for (int x = 0; x < pw; ++x)
          worst = std::max(
              worst, std::abs(int(scaler.planes()[i][size_t(r) * stride + x]) - int(expected[size_t(r) * pw + x])));
    }
    // The two filters differ by a few levels where the ramps turn; a
    // flipped, shifted or mis-sized picture differs by tens.
    EXPECT_LE(worst, 4);
  }
}

TEST(PictureScalerTest, EmptySizesAreRefused) {
  const Picture picture = gentlePicture(16, 8);
  PictureScaler scaler;
  EXPECT_FALSE(scaler.scale(picture.plane(0), picture.plane(1), picture.plane(2), 16, 8, 0, 4));
  EXPECT_FALSE(scaler.scale(picture.plane(0), picture.plane(1), picture.plane(2), 0, 8, 8, 4));
}

}  // namespace
