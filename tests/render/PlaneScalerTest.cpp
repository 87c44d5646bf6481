#include "render/PlaneScaler.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// Forces the portable filter for the scope, whatever the processor has.
class PortableOnly {
 public:
  PortableOnly() { PlaneScaler::setPortableOnly(true); }
  ~PortableOnly() { PlaneScaler::setPortableOnly(false); }
  PortableOnly(const PortableOnly&) = delete;
  PortableOnly& operator=(const PortableOnly&) = delete;
};

std::vector<uint8_t> scaled(const std::vector<uint8_t>& plane, int w, int h, int stride, int toW, int toH,
                            int toStride) {
  std::vector<uint8_t> out(size_t(toStride) * size_t(toH), 0xEE);
  PlaneScaler scaler;
  EXPECT_TRUE(scaler.scale(plane.data(), stride, w, h, out.data(), toStride, toW, toH));
  return out;
}

TEST(PlaneScalerTest, SuitsSizesShrinkingByLessThanHalfOrGrowing) {
  struct Case {
    int w, h, toW, toH;
    bool suits;
  };
  const Case cases[] = {{960, 540, 768, 432, true}, {1920, 1080, 1024, 576, true}, {320, 240, 768, 576, true},
                        {1, 1, 1, 1, true},         {1920, 1080, 960, 540, false}, {1920, 1080, 768, 432, false},
                        {100, 100, 60, 50, false},  {0, 10, 5, 5, false},          {10, 10, 0, 5, false}};
  for (const Case& c : cases)
    EXPECT_EQ(PlaneScaler::suits(c.w, c.h, c.toW, c.toH), c.suits)
        << c.w << "x" << c.h << " to " << c.toW << "x" << c.toH;
}

TEST(PlaneScalerTest, TakesTapsAtPixelCentresAndKeepsTheEdges) {
  // Two columns and two rows grown to three: the middle is the mean, the
  // edges are the samples themselves.
  const std::vector<uint8_t> plane = {0, 100, 200, 40};
  const std::vector<uint8_t> out = scaled(plane, 2, 2, 2, 3, 3, 3);
  const std::vector<uint8_t> expected = {0, 50, 100, 100, 85, 70, 200, 120, 40};
  EXPECT_EQ(out, expected);

  // A flat plane stays flat at any size, tails and edges included.
  const std::vector<uint8_t> flat(size_t(333) * 7, 77);
  const std::vector<uint8_t> flatOut = scaled(flat, 333, 7, 333, 190, 5, 200);
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 190; ++c) ASSERT_EQ(flatOut[size_t(r) * 200 + c], 77) << r << "," << c;
}

TEST(PlaneScalerTest, TheBlockFilterMakesWhatThePortableOneMakes) {
  struct Case {
    int w, h, toW, toH;
  };
  // Shrinking just past half, by a fifth, a little, not at all; growing;
  // widths with and without a partial last block of 64 pixels.
  const Case cases[] = {{960, 540, 768, 432}, {1920, 1080, 1024, 576}, {1919, 1079, 961, 541}, {640, 360, 640, 360},
                        {320, 240, 768, 576}, {100, 50, 77, 33},       {130, 4, 129, 3},       {64, 2, 64, 2}};
  std::mt19937 random(11);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " to " << c.toW << "x" << c.toH);
    const int stride = c.w + 5, toStride = c.toW + 3;
    std::vector<uint8_t> plane(size_t(stride) * size_t(c.h));
    for (auto& sample : plane) sample = uint8_t(random());
    const std::vector<uint8_t> wide = scaled(plane, c.w, c.h, stride, c.toW, c.toH, toStride);
    std::vector<uint8_t> portable;
    {
      PortableOnly forced;
      portable = scaled(plane, c.w, c.h, stride, c.toW, c.toH, toStride);
    }
    ASSERT_EQ(wide, portable);
    // Nothing is written past each row's end.
    for (int r = 0; r < c.toH; ++r) ASSERT_EQ(wide[size_t(r) * toStride + size_t(c.toW)], 0xEE) << "row " << r;
  }
}

TEST(PlaneScalerTest, RefusesWhatDoesNotSuitAndWritesNothing) {
  const std::vector<uint8_t> plane(64, 9);
  std::vector<uint8_t> out(64, 0xEE);
  PlaneScaler scaler;
  EXPECT_FALSE(scaler.scale(plane.data(), 8, 8, 8, out.data(), 4, 4, 4));  // half: halve it first
  EXPECT_FALSE(scaler.scale(plane.data(), 4, 8, 8, out.data(), 8, 6, 6));  // stride shorter than a row
  EXPECT_EQ(out, std::vector<uint8_t>(64, 0xEE));
}

}  // namespace
