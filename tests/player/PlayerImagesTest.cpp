// The pictures the player screen shows: every one is in the bundle at the
// size its place needs, in the colours of the screen's look. To look at
// them side by side, tools/ContactSheet.cpp draws them on one sheet.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/Image.h"

namespace {

enum class Ink { White, Accent, Any };

struct Picture {
  const char* name;
  double size;  // width and height in points, or the width of a bar
  Ink ink;
};

// Toolbar and HUD glyphs are 24-point line icons; the transport glyphs are
// 32; bars are 4-point tracks stretchable with caps of 5; the knob is 22
// points with room for its shadow; the audio-only pictures fill their view;
// the back button shared by the layouts is 85 x 34.
const Picture kPictures[] = {
    {"HUDPlay.png", 32, Ink::White},     {"HUDPause.png", 32, Ink::White},     {"HUDForward.png", 32, Ink::White},
    {"HUDBackward.png", 32, Ink::White}, {"fullscreen.png", 24, Ink::White},   {"normalscreen.png", 24, Ink::White},
    {"rotated.png", 24, Ink::White},     {"rotatelocked.png", 24, Ink::White}, {"brightness.png", 24, Ink::White},
    {"channel.png", 24, Ink::White},     {"left.png", 24, Ink::White},         {"right.png", 24, Ink::White},
    {"leftmute.png", 24, Ink::White},    {"rightmute.png", 24, Ink::White},    {"audiotrack.png", 24, Ink::White},
    {"subtitle.png", 24, Ink::White},    {"speedup.png", 24, Ink::White},      {"speeddown.png", 24, Ink::White},
    {"knob.png", 24, Ink::Any},          {"bluebar.png", 11, Ink::Accent},     {"whitebar.png", 11, Ink::White},
    {"audioonly.png", 160, Ink::Any},    {"radio.png", 160, Ink::Any},         {"btnback.png", 85, Ink::Any},
};

std::shared_ptr<ui::Image> load(const Picture& p) { return ui::Image::imageNamed(p.name); }

TEST(PlayerImages, EachIsAnSvgOfTheSizeItsPlaceNeeds) {
  for (const Picture& p : kPictures) {
    SCOPED_TRACE(p.name);
    auto image = load(p);
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->isVector());
    EXPECT_EQ(image->size().width, p.size);
    const double height = p.size == 11 ? 4 : p.size == 85 ? 34 : p.size;  // bars; the back button
    EXPECT_EQ(image->size().height, height);
  }
}

TEST(PlayerImages, GlyphsInkInTheirOwnColourOnly) {
  for (const Picture& p : kPictures) {
    if (p.ink == Ink::Any) continue;
    SCOPED_TRACE(p.name);
    auto image = load(p);
    ASSERT_TRUE(image);
    int width = 0, height = 0;
    const std::vector<uint8_t> px = image->rgbaPixels(2, &width, &height);
    ASSERT_EQ(width, static_cast<int>(image->size().width * 2));
    int inked = 0, stray = 0;
    for (size_t i = 0; i + 3 < px.size(); i += 4) {
      if (px[i + 3] < 64) continue;
      ++inked;
      const int r = px[i], g = px[i + 1], b = px[i + 2];
      const bool ok = p.ink == Ink::White ? (r > 240 && g > 240 && b > 240) : (r < 30 && g > 110 && g < 150 && b > 240);
      stray += !ok;
    }
    // Enough ink to be seen, and none of another colour.
    EXPECT_GT(inked, width * height / 20);
    EXPECT_EQ(stray, 0);
  }
}

TEST(PlayerImages, TheKnobIsAWhiteDiscWithASoftShadowBelow) {
  auto knob = ui::Image::imageNamed("knob.png");
  ASSERT_TRUE(knob);
  int w = 0, h = 0;
  const std::vector<uint8_t> px = knob->rgbaPixels(2, &w, &h);
  auto at = [&](int x, int y) { return &px[(static_cast<size_t>(y) * w + x) * 4]; };
  EXPECT_EQ(at(24, 24)[0], 255);  // centre: white, opaque
  EXPECT_EQ(at(24, 24)[3], 255);
  EXPECT_LT(at(24, 0)[3], 40);    // above the disc: nothing
  EXPECT_GT(at(24, 47)[3], 10);   // below it: the shadow
  EXPECT_LT(at(24, 47)[0], 100);  // which is dark
}

}  // namespace
