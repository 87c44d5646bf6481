// The pictures the player screen shows: every one is in the bundle at the
// size its place needs, in the colours of the screen's look. With
// PETREL_CONTACT_SHEET=<file.png> the test also draws them all on one
// sheet at scale 2, over the window background and over a HUD panel, to be
// looked at side by side (PETREL_CONTACT_SCALE changes the scale).

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Slider.h"
#include "platform/ui/View.h"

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
    {"HUDPlay.png", 32, Ink::White},     {"HUDPause.png", 32, Ink::White},    {"HUDForward.png", 32, Ink::White},
    {"HUDBackward.png", 32, Ink::White}, {"fullscreen.png", 24, Ink::White},  {"normalscreen.png", 24, Ink::White},
    {"rotated.png", 24, Ink::White},     {"rotatelocked.png", 24, Ink::White}, {"brightness.png", 24, Ink::White},
    {"channel.png", 24, Ink::White},     {"left.png", 24, Ink::White},        {"right.png", 24, Ink::White},
    {"leftmute.png", 24, Ink::White},    {"rightmute.png", 24, Ink::White},   {"audiotrack.png", 24, Ink::White},
    {"subtitle.png", 24, Ink::White},    {"speedup.png", 24, Ink::White},     {"speeddown.png", 24, Ink::White},
    {"knob.png", 24, Ink::Any},          {"bluebar.png", 11, Ink::Accent},    {"whitebar.png", 11, Ink::White},
    {"audioonly.png", 160, Ink::Any},    {"radio.png", 160, Ink::Any},    {"btnback.png", 85, Ink::Any},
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
  EXPECT_EQ(at(24, 24)[0], 255);   // centre: white, opaque
  EXPECT_EQ(at(24, 24)[3], 255);
  EXPECT_LT(at(24, 0)[3], 40);     // above the disc: nothing
  EXPECT_GT(at(24, 47)[3], 10);    // below it: the shadow
  EXPECT_LT(at(24, 47)[0], 100);   // which is dark
}

// One labelled cell per picture, on the given background.
std::shared_ptr<ui::View> sheetRow(const ui::Color& background, double y, double width) {
  constexpr double kCell = 84;
  auto row = std::make_shared<ui::View>(ui::Rect(0, y, width, 0));
  row->setBackgroundColor(background);
  double x = 0, rowTop = 0, tallest = kCell;
  for (const Picture& p : kPictures) {
    const double cellHeight = std::max(kCell, p.size + 30);
    if (x + kCell > width) {
      x = 0;
      rowTop += tallest;
      tallest = kCell;
    }
    tallest = std::max(tallest, cellHeight);
    auto cell = std::make_shared<ui::View>(ui::Rect(x, rowTop, std::max(kCell, p.size + 8), cellHeight));
    auto imageView = std::make_shared<ui::ImageView>(ui::Rect(0, 4, cell->bounds().width(), cellHeight - 30));
    imageView->setContentMode(ui::ViewContentMode::Center);
    imageView->setImage(load(p));
    auto label = std::make_shared<ui::Label>(ui::Rect(0, cellHeight - 24, cell->bounds().width(), 16));
    label->setText(p.name);
    label->setFont(ui::Font::systemFontOfSize(10));
    label->setTextColor(ui::Color::colorWithWhite_alpha(0.92, 0.6));
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setBackgroundColor(ui::Color::clearColor());
    cell->addSubview(imageView);
    cell->addSubview(label);
    row->addSubview(cell);
    x += cell->bounds().width();
  }
  row->setFrame(ui::Rect(0, y, width, rowTop + tallest));
  return row;
}

TEST(PlayerImages, ContactSheet) {
  const char* path = std::getenv("PETREL_CONTACT_SHEET");
  if (!path) GTEST_SKIP() << "set PETREL_CONTACT_SHEET to a PNG path to draw the sheet";
  constexpr double kWidth = 760;
  auto sheet = std::make_shared<ui::View>(ui::Rect(0, 0, kWidth, 10));
  auto window = sheetRow(ui::Color::colorWithRed_green_blue_alpha(0x1c / 255.0, 0x1c / 255.0, 0x1e / 255.0, 1), 0, kWidth);
  // The HUD: black at 55 % over a mid-grey "picture".
  auto picture = std::make_shared<ui::View>(ui::Rect(0, window->frame().maxY(), kWidth, 10));
  picture->setBackgroundColor(ui::Color::colorWithRed_green_blue_alpha(0.35, 0.42, 0.5, 1));
  auto hud = sheetRow(ui::Color::colorWithWhite_alpha(0, 0.55), 0, kWidth);
  picture->setFrame(ui::Rect(0, window->frame().maxY(), kWidth, hud->frame().height() + 70));
  picture->addSubview(hud);
  // The tracks and knob as a slider uses them, and a pressed button.
  auto slider = std::make_shared<ui::Slider>(ui::Rect(20, hud->frame().maxY() + 12, 300, 40));
  slider->setMinimumTrackImage_forState(ui::Image::imageNamed("bluebar.png")->stretchableImageWithLeftCapWidth_topCapHeight(5, 5), ui::ControlStateNormal);
  slider->setMaximumTrackImage_forState(ui::Image::imageNamed("whitebar.png")->stretchableImageWithLeftCapWidth_topCapHeight(5, 5), ui::ControlStateNormal);
  slider->setThumbImage_forState(ui::Image::imageNamed("knob.png"), ui::ControlStateNormal);
  slider->setValue(0.4f);
  picture->addSubview(slider);
  for (int i = 0; i < 2; ++i) {
    auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
    button->setFrame(ui::Rect(360 + i * 60, hud->frame().maxY() + 10, 44, 44));
    button->setImage_forState(ui::Image::imageNamed("HUDPause.png"), ui::ControlStateNormal);
    button->setHighlighted(i == 1);
    picture->addSubview(button);
  }
  auto back = ui::Button::buttonWithType(ui::ButtonType::Custom);
  back->setFrame(ui::Rect(500, hud->frame().maxY() + 15, 85, 34));
  back->setBackgroundImage_forState(ui::Image::imageNamed("btnback.png"), ui::ControlStateNormal);
  back->setTitle_forState("Back", ui::ControlStateNormal);
  back->setTitleColor_forState(ui::Color::lightGrayColor(), ui::ControlStateNormal);
  back->titleLabel()->setFont(ui::Font::systemFontOfSize(12));
  back->setTitleEdgeInsets({0, 10, 0, 2});
  picture->addSubview(back);
  sheet->setFrame(ui::Rect(0, 0, kWidth, picture->frame().maxY()));
  sheet->addSubview(window);
  sheet->addSubview(picture);
  const char* scale = std::getenv("PETREL_CONTACT_SCALE");  // closer looks
  ASSERT_TRUE(ui::Renderer::writePNG(*sheet, path, scale ? std::atof(scale) : 2));
}

}  // namespace
