/*
 * Checks the image scaling helpers end to end. JPEGs with each EXIF orientation are made in a
 * temporary folder with the convert and exiftool command-line tools, then loaded with
 * loadOrientedImage. Each is turned upright with createScaledUprightImage and compared pixel by
 * pixel with ImageMagick's own upright copy. Table-driven cases then pin the sizes scaleToSize
 * gives or refuses, the formats createBitmapContext picks, and that unreadable or missing files
 * load as nothing. A last test checks that ScaleImageOperation reports to its delegate once when
 * run and not at all when cancelled first.
 */
#include "library/ImageScaling.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/ui/Image.h"
#include "tests/support/Subprocess.h"
#include "tests/support/TempDir.h"

namespace {

using testsupport::Subprocess;
using testsupport::TempDir;

// Mean absolute difference per channel between two pictures of one size; -1
// when the sizes differ.
double meanDifference(const ui::Image& a, const ui::Image& b) {
  // The average is taken over every byte of both buffers, so a result of 3 means bytes differ by
  // about 3 out of 255 on average.
  int aw = 0, ah = 0, bw = 0, bh = 0;
  const auto pa = a.rgbaPixels(1, &aw, &ah);
  const auto pb = b.rgbaPixels(1, &bw, &bh);
  // Comparing sizes first keeps the loop from reading past the shorter buffer; the -1 lets callers
  // tell a size mismatch from a perfect match of 0.
  if (aw != bw || ah != bh || pa.size() != pb.size()) return -1;
  double sum = 0;
  for (size_t i = 0; i < pa.size(); ++i) sum += std::abs(int(pa[i]) - int(pb[i]));
  return sum / pa.size();
}

// A picture no turn or mirror maps onto itself: a gradient with a block in
// one corner and a bar along one side, 64 x 40 as stored.
class OrientationFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string err;
    // An ASSERT in SetUp stops the test before any case runs when the tool is missing or fails,
    // and prints its error output.
    ASSERT_EQ(Subprocess::run({"convert", "-size", "64x40", "gradient:#204080-#e0c020", "-fill", "#ff0000", "-draw",
                               "rectangle 0,0 15,11", "-fill", "#00ff00", "-draw", "rectangle 56,0 63,39", "-quality",
                               "95", dir.file("base.jpg")},
                              nullptr, &err),
              0)
        << err;
  }
  // The picture stored with EXIF orientation `tag`, and ImageMagick's upright form of it.
  void makeOriented(int tag, std::string* jpeg, std::string* reference) {
    *jpeg = dir.file("o" + std::to_string(tag) + ".jpg");
    *reference = dir.file("o" + std::to_string(tag) + "-upright.png");
    std::string err;
    // -n makes exiftool take the orientation as its number, and -o writes a tagged copy so
    // base.jpg stays untouched for the next tag.
    ASSERT_EQ(Subprocess::run(
                  {"exiftool", "-q", "-n", "-Orientation=" + std::to_string(tag), "-o", *jpeg, dir.file("base.jpg")},
                  nullptr, &err),
              0)
        << err;
    ASSERT_EQ(Subprocess::run({"convert", *jpeg, "-auto-orient", *reference}, nullptr, &err), 0) << err;
  }
  TempDir dir;
};

TEST_F(OrientationFixture, AllEightOrientationsStandUprightAsImageMagickTurnsThem) {
  for (int tag = 1; tag <= 8; ++tag) {
    SCOPED_TRACE("orientation " + std::to_string(tag));
    std::string jpeg, reference;
    makeOriented(tag, &jpeg, &reference);
    auto image = loadOrientedImage(jpeg);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->orientation, orientationFromExif(tag));
    auto upright = createScaledUprightImage(*image, 1);
    auto expected = ui::Image::imageWithContentsOfFile(reference);
    ASSERT_TRUE(upright && expected);
    // Tags 5 to 8 swap the axes, so the picture stored as 64 x 40 stands 40 x 64.
    const double sideways = tag >= 5;
    EXPECT_EQ(upright->size().width, sideways ? 40 : 64);
    EXPECT_EQ(upright->size().height, sideways ? 64 : 40);
    // The two decoders may round a little differently; a wrong turn differs by far more.
    const double diff = meanDifference(*upright, *expected);
    EXPECT_GE(diff, 0);
    EXPECT_LT(diff, 3) << "mean difference per channel";
    // And the check can tell: the stored picture itself is not upright for 2..8.
    if (tag > 1 && !sideways) {
      EXPECT_GT(meanDifference(*image->pixels, *expected), 20);
    }
  }
}

TEST(ImageScalingTest, ScaledSizesAndRefusals) {
  std::vector<uint8_t> rgba(200 * 100 * 4, 200);
  // A flat grey 200 x 100 picture; only its size matters here.
  OrientedImage wide{ui::Image::imageWithRGBA(200, 100, rgba.data(), 200 * 4), ImageOrientation::Up};
  // Shares the pixels of wide but is marked turned, so the cases treat it as 100 x 200 upright.
  OrientedImage turned{wide.pixels, ImageOrientation::Right};
  struct Case {
    const OrientedImage* image;
    ui::Size target;
    double width, height;  // 0, 0: no picture
  };
  // Each target is a box the picture is fitted into while keeping its shape: 200 x 100 into 50 x
  // 50 gives 50 x 25, into 400 x 400 gives 400 x 200, and the turned 100 x 200 gives 25 x 50. A 1
  // x 1 box would give 1 x 0.5, which the table marks as no picture, like a zero side.
  const Case cases[] = {
      {&wide, {50, 50}, 50, 25}, {&wide, {400, 400}, 400, 200}, {&turned, {50, 50}, 25, 50},
      {&wide, {0, 50}, 0, 0},    {&wide, {50, 0}, 0, 0},        {&wide, {1, 1}, 1, 0},
  };
  for (const auto& c : cases) {
    auto scaled = scaleToSize(*c.image, c.target);
    SCOPED_TRACE(testing::Message() << c.target.width << "x" << c.target.height);
    if (c.width == 0 || c.height == 0) {
      EXPECT_FALSE(scaled);
    } else {
      ASSERT_TRUE(scaled);
      EXPECT_EQ(scaled->size().width, c.width);
      EXPECT_EQ(scaled->size().height, c.height);
    }
  }
  // A default OrientedImage holds no pixels, and scaling it must give nothing.
  OrientedImage empty;
  EXPECT_FALSE(scaleToSize(empty, {50, 50}));
}

TEST(ImageScalingTest, BitmapContextsAndUnreadableFiles) {
  // -1 gets ARGB32 and the second value gets RGB24; a zero width or the value 1 gets no context at
  // all.
  EXPECT_EQ(cairo_image_surface_get_format(cairo_get_target(createBitmapContext(4, 3, -1).get())), CAIRO_FORMAT_ARGB32);
  EXPECT_EQ(cairo_image_surface_get_format(cairo_get_target(createBitmapContext(4, 3, 8198).get())),
            CAIRO_FORMAT_RGB24);
  EXPECT_FALSE(createBitmapContext(0, 3, -1));
  EXPECT_FALSE(createBitmapContext(4, 3, 1));
  TempDir dir;
  // A 16-byte file that is not a whole picture must load as nothing, as must a path that does not
  // exist.
  testsupport::writeFile(dir.file("broken.jpg"), std::string("\xff\xd8\xff\xe0 not really", 16));
  EXPECT_FALSE(loadOrientedImage(dir.file("broken.jpg")));
  EXPECT_FALSE(loadOrientedImage(dir.file("missing.jpg")));
}

}  // namespace

#include "media/MediaItem.h"
#include "library/ScaleImageOperation.h"

namespace {

// Counts how often the operation reports that it has finished.
struct Finished : ScaleImageOperationDelegate {
  int calls = 0;
  void operationFinishedScale(ScaleImageOperation&) override { ++calls; }
};

TEST(ScaleImageOperationTest, ReportsUnlessCancelled) {
  Finished finished;
  ScaleImageOperation runs(&finished, std::make_shared<MediaItem>(), {48, 48}, "thumb");
  // The report comes from within main, so the count is already 1 when it returns.
  runs.main();
  EXPECT_EQ(finished.calls, 1);
  EXPECT_FALSE(runs.scaledImage());  // no source picture exists yet
  ScaleImageOperation cancelled(&finished, std::make_shared<MediaItem>(), {48, 48}, "thumb");
  // Cancelling before main makes it finish without reporting, so the shared count stays at 1.
  cancelled.cancel();
  cancelled.main();
  EXPECT_EQ(finished.calls, 1);
}

}  // namespace
