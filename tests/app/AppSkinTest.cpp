// The drawn bars and backgrounds: the progress bar's fill width, the
// section header's geometry and colours, the flat cell background, and the
// classes reaching interface layouts by name.

#include <gtest/gtest.h>

#include "app/AppSkin.h"
#include "app/CustomCellBackground.h"
#include "app/CustomHeader.h"
#include "app/CustomNavigationBar.h"
#include "app/CustomProgressView.h"
#include "app/NavBarBackgroundGradientView.h"
#include "platform/ui/LayoutLoader.h"
#include "platform/ui/Renderer.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace {

using uitest::near;
using uitest::pixelAt;
using uitest::SurfacePtr;

TEST(CustomProgressView, FillIsTheWholeInnerWidthTimesTheProgressRoundedDown) {
  const struct {
    double width;
    float progress;
    double fill;
  } cases[] = {
      {100, 0, 0}, {100, 1, 98}, {100, 0.5f, 49}, {100.9, 0.5f, 49}, {57, 1.0f / 3, 18},
      {2, 1, 0},   {1, 1, 0},    {0, 0.5f, 0},    {100, 1.5f, 98},   {100, -1, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CustomProgressView::fillWidth(c.width, c.progress), c.fill) << c.width << " at " << c.progress;
  }
}

TEST(CustomProgressView, DrawsTrackAlwaysAndFillOnlyForProgress) {
  CustomProgressView bar(ui::Rect(0, 0, 100, 19));
  bar.setProgress(0.5f);
  SurfacePtr half(ui::Renderer::renderToSurface(bar, 1));
  // Inside the fill (left half) the accent blue; right of it the track.
  EXPECT_TRUE(near(pixelAt(half.get(), 20, 9), {0x0a, 0x84, 0xff, 255}, 8));
  EXPECT_TRUE(near(pixelAt(half.get(), 80, 9), {0x3a, 0x3a, 0x3c, 255}, 8));
  bar.setProgress(0);
  SurfacePtr none(ui::Renderer::renderToSurface(bar, 1));
  EXPECT_TRUE(near(pixelAt(none.get(), 20, 9), {0x3a, 0x3a, 0x3c, 255}, 8));
}

TEST(CustomHeader, SixtyPointsHighGivesABoxFromFiveAndAFifteenPointStrip) {
  CustomHeader header;
  header.setFrame(ui::Rect(0, 0, 200, 60));
  header.titleLabel()->setText("Audio");
  header.layoutIfNeeded();
  EXPECT_EQ(header.coloredBoxRect(), ui::Rect(0, 5, 200, 40));
  EXPECT_EQ(header.paperRect(), ui::Rect(0, 45, 200, 15));
  EXPECT_EQ(header.titleLabel()->frame(), header.coloredBoxRect());
  EXPECT_EQ(header.titleLabel()->textAlignment(), ui::TextAlignment::Center);

  SurfacePtr s(ui::Renderer::renderToSurface(header, 1));
  EXPECT_TRUE(near(pixelAt(s.get(), 5, 25), {105, 179, 216, 255}));  // the box, left of the title
  EXPECT_TRUE(near(pixelAt(s.get(), 100, 55), {50, 50, 50, 255}));   // the paper
  EXPECT_EQ(pixelAt(s.get(), 100, 1).a, 0);                          // clear above the box and its shadow

  // The bare form has neither label nor colours.
  CustomHeader bare(ui::Rect(0, 0, 10, 10));
  EXPECT_EQ(bare.titleLabel(), nullptr);
}

TEST(CustomCellBackground, FillsItsBoundsWithGrey50) {
  CustomCellBackground background(ui::Rect(0, 0, 40, 20));
  EXPECT_TRUE(background.backgroundColor().isClear());
  SurfacePtr s(ui::Renderer::renderToSurface(background, 2));
  EXPECT_TRUE(near(pixelAt(s.get(), 0, 0), {50, 50, 50, 255}));
  EXPECT_TRUE(near(pixelAt(s.get(), 79, 39), {50, 50, 50, 255}));
}

TEST(NavBarBackgroundGradientView, LightAtTheTopDarkAtTheBottomWithTheStepInTheMiddle) {
  NavBarBackgroundGradientView view(ui::Rect(0, 0, 300, 200));
  SurfacePtr s(ui::Renderer::renderToSurface(view, 1));
  EXPECT_TRUE(near(pixelAt(s.get(), 10, 0), {158, 172, 192, 255}, 3));
  EXPECT_TRUE(near(pixelAt(s.get(), 290, 199), {90, 113, 146, 255}, 3));
  // Across the middle the colour jumps from the 0.465 stop to the 0.498 one.
  const uitest::Rgba below = pixelAt(s.get(), 150, 108), above = pixelAt(s.get(), 150, 99);
  EXPECT_TRUE(near(below, {110, 130, 161, 255}, 4));
  EXPECT_TRUE(near(above, {122, 141, 168, 255}, 4));
}

TEST(AppSkin, BarsComeFromLayoutsByClassName) {
  registerAppSkinClasses();
  struct Owner : ui::LayoutOwner {
  } owner;
  std::string error;
  auto root = ui::LayoutLoader::loadString(
      R"({"view":{"class":"View","frame":[0,0,320,480],"subviews":[
          {"class":"CustomNavigationBar","frame":[0,0,320,44]},
          {"class":"CustomProgressView","frame":[20,100,280,19]}]}})",
      "skin.json", owner, &error);
  ASSERT_NE(root, nullptr) << error;
  EXPECT_NE(dynamic_cast<CustomNavigationBar*>(root->subviews()[0].get()), nullptr);
  EXPECT_NE(dynamic_cast<CustomProgressView*>(root->subviews()[1].get()), nullptr);
  // The bar is drawn from its picture: the palette's raised surface.
  SurfacePtr s(ui::Renderer::renderToSurface(*root->subviews()[0], 1));
  EXPECT_TRUE(near(pixelAt(s.get(), 160, 20), {0x2c, 0x2c, 0x2e, 255}));
}

}  // namespace
