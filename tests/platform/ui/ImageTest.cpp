#include "platform/ui/Image.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "platform/ui/GraphicsContext.h"

namespace {

using namespace ui;
using uitest::near;
using uitest::pixelAt;
using uitest::Rgba;

const Rgba kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255}, kGreen{0, 128, 0, 255};

// Renders `image` into a w x h point surface at `scale`.
uitest::SurfacePtr draw(const Image& image, const Rect& rect, int w, int h, double scale) {
  cairo_surface_t* s =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(w * scale), static_cast<int>(h * scale));
  cairo_t* cr = cairo_create(s);
  cairo_scale(cr, scale, scale);
  image.drawInRect(cr, rect);
  cairo_destroy(cr);
  return uitest::SurfacePtr(s);
}

TEST(Image, NamedImagesComeFromSvgWithOrWithoutPngAndAreCached) {
  uitest::PictureBundle bundle;
  bundle.add("knob.svg", uitest::framedSvg(20, 10, "red", "blue"));
  auto a = Image::imageNamed("knob.png");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->size(), (Size{20, 10}));
  EXPECT_TRUE(a->isVector());
  EXPECT_EQ(Image::imageNamed("knob"), a);
  EXPECT_EQ(Image::imageNamed("missing.png"), nullptr);
  EXPECT_EQ(Image::imageNamed(""), nullptr);
  bundle.add("broken.svg", "<svg");
  EXPECT_EQ(Image::imageNamed("broken.png"), nullptr);
}

TEST(Image, SvgIsRasterisedCrisplyAtEachScale) {
  uitest::PictureBundle bundle;
  bundle.add("frame.svg", uitest::framedSvg(10, 10, "red", "blue"));
  auto image = Image::imageNamed("frame");
  ASSERT_TRUE(image);
  for (double scale : {1.0, 2.0}) {
    SCOPED_TRACE(scale);
    auto s = draw(*image, Rect(0, 0, 10, 10), 10, 10, scale);
    const int k = static_cast<int>(scale);
    // The 1-point frame is k pixels wide, with no blur into the fill.
    EXPECT_TRUE(near(pixelAt(s.get(), 0, 5 * k), kBlue));
    EXPECT_TRUE(near(pixelAt(s.get(), k - 1, 5 * k), kBlue));
    EXPECT_TRUE(near(pixelAt(s.get(), k, 5 * k), kRed));
    EXPECT_TRUE(near(pixelAt(s.get(), 10 * k - 1, 10 * k - 1), kBlue));
  }
}

TEST(Image, StretchableImageStretchesOnlyTheCentre) {
  uitest::PictureBundle bundle;
  // 11 x 11: left/top caps of 5, one centre point, right/bottom caps of 5.
  // A green dot marks the top-left cap so its copy can be found.
  bundle.add("bar.svg",
             "<svg xmlns='http://www.w3.org/2000/svg' width='11' height='11'><rect width='11' height='11' "
             "fill='blue'/><rect x='5' y='5' width='1' height='1' fill='red'/><rect x='2' y='2' width='1' "
             "height='1' fill='green'/><rect x='8' y='8' width='1' height='1' fill='green'/></svg>");
  auto stretch = Image::imageNamed("bar")->stretchableImageWithLeftCapWidth_topCapHeight(5, 5);
  EXPECT_EQ(stretch->leftCapWidth(), 5);
  EXPECT_EQ(stretch->size(), (Size{11, 11}));
  for (double scale : {1.0, 2.0}) {
    SCOPED_TRACE(scale);
    const int k = static_cast<int>(scale);
    auto s = draw(*stretch, Rect(0, 0, 60, 30), 60, 30, scale);
    // Caps are copied unscaled to the corners.
    EXPECT_TRUE(near(pixelAt(s.get(), 2 * k, 2 * k), kGreen));
    EXPECT_TRUE(near(pixelAt(s.get(), (60 - 3) * k, (30 - 3) * k), kGreen));
    // The centre point fills everything between the caps.
    EXPECT_TRUE(near(pixelAt(s.get(), 30 * k, 15 * k), kRed));
    EXPECT_TRUE(near(pixelAt(s.get(), 6 * k, 6 * k), kRed));
    EXPECT_TRUE(near(pixelAt(s.get(), 53 * k + k - 1, 23 * k + k - 1), kRed));
    // Edges between the caps keep their colour along the stretch.
    EXPECT_TRUE(near(pixelAt(s.get(), 30 * k, 0), kBlue));
  }
  // A top cap of 0 stretches the whole height.
  auto wide = Image::imageNamed("bar")->stretchableImageWithLeftCapWidth_topCapHeight(5, 0);
  auto s = draw(*wide, Rect(0, 0, 40, 22), 40, 22, 1);
  // The dot at x 2 now covers rows 4 and 5 (smoothly scaled), nothing far off.
  for (int y : {4, 5}) EXPECT_GT(pixelAt(s.get(), 2, y).g, pixelAt(s.get(), 2, y).b) << y;
  for (int y : {0, 9}) EXPECT_TRUE(near(pixelAt(s.get(), 2, y), kBlue)) << y;
}

TEST(Image, RgbaPixelsRoundTripAndSaveAsPng) {
  const uint8_t rgba[] = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30, 255};
  auto image = Image::imageWithRGBA(2, 2, rgba, 8, 2);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->size(), (Size{1, 1}));
  EXPECT_DOUBLE_EQ(image->scale(), 2);
  int w = 0, h = 0;
  const auto back = image->rgbaPixels(2, &w, &h);
  ASSERT_EQ(w, 2);
  ASSERT_EQ(h, 2);
  const uint8_t want[] = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 0, 0, 10, 20, 30, 255};
  for (size_t i = 0; i < sizeof(want); ++i) EXPECT_NEAR(back[i], want[i], 2) << i;

  testsupport::TempDir dir;
  ASSERT_TRUE(image->writePNG(dir.file("out.png")));
  auto read = Image::imageWithContentsOfFile(dir.file("out.png"));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->size(), (Size{2, 2}));  // a PNG file reads at scale 1
  EXPECT_EQ(Image::imageWithContentsOfFile(dir.file("missing.png")), nullptr);
  EXPECT_EQ(Image::imageWithRGBA(0, 2, rgba, 8), nullptr);
}

TEST(Image, ImageContextMakesAnImageOfWhatWasDrawn) {
  GraphicsContext::beginImageContextWithOptions({4, 3}, false, 2);
  ASSERT_NE(GraphicsContext::current(), nullptr);
  cairo_t* cr = GraphicsContext::current()->cairo();
  cairo_set_source_rgb(cr, 0, 0, 1);
  cairo_rectangle(cr, 0, 0, 2, 3);
  cairo_fill(cr);
  auto image = GraphicsContext::getImageFromCurrentImageContext();
  GraphicsContext::endImageContext();
  EXPECT_EQ(GraphicsContext::current(), nullptr);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->size(), (Size{4, 3}));
  int w, h;
  const auto px = image->rgbaPixels(2, &w, &h);
  EXPECT_EQ(w, 8);
  EXPECT_EQ(px[2], 255);                  // left half blue
  EXPECT_EQ(px[(8 * 2 + 6) * 4 + 3], 0);  // right half empty
}

}  // namespace
