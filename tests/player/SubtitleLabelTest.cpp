/*
 * Tests SubtitleLabel's outlined text by rendering the label to a cairo image surface at scale 2
 * and reading its pixels back. makeLabel builds a 120 by 60 label showing a white, bold, 40-point,
 * centred "I" on a clear background. The helpers count only opaque pixels within 8 per channel of
 * a colour, and they compress a row into runs of border (B) and fill (F). Further tests check that
 * drawing leaves the label's properties as set, that layout is redone only when text, font or
 * frame changes, that layouts create the class by name, and that subtitle tags are drawn as colour
 * and italic.
 */
#include "player/SubtitleLabel.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ui/LayoutLoader.h"
#include "platform/ui/Renderer.h"

namespace {

using ui::Color;

// Channels run from 0 to 255; alpha defaults to opaque, so expected colours can be written as
// three numbers.
struct Rgb {
  int r, g, b, a = 255;
};

// Deleter that destroys a surface from renderToSurface when its SurfacePtr goes out of scope.
struct SurfaceCloser {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceCloser>;

Rgb pixel(cairo_surface_t* s, int x, int y) {
  // Rows lie stride bytes apart, which can exceed four times the width, so the row start is found
  // in bytes before the pixels are indexed.
  const auto* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
  const uint32_t p = reinterpret_cast<const uint32_t*>(row)[x];
  // Reads cairo's 32-bit ARGB pixel in native order, with alpha in the top byte, then red, green
  // and blue; for opaque pixels the premultiplied values equal the plain ones.
  return {int(p >> 16 & 0xFF), int(p >> 8 & 0xFF), int(p & 0xFF), int(p >> 24)};
}

bool isColour(const Rgb& p, int r, int g, int b) {
  // Only fully opaque pixels match, so antialiased edges between outline and fill count as neither
  // colour.
  return p.a == 255 && std::abs(p.r - r) <= 8 && std::abs(p.g - g) <= 8 && std::abs(p.b - b) <= 8;
}

// The colours met along row y, left to right, as runs of opaque pixels of
// the two colours asked for ('B' border, 'F' fill; others ignored).
std::string runsAlongRow(cairo_surface_t* s, int y, const Rgb& border, const Rgb& fill) {
  std::string runs;
  for (int x = 0; x < cairo_image_surface_get_width(s); ++x) {
    const Rgb p = pixel(s, x, y);
    // Pixels matching neither colour give 0 and are skipped without ending a run; for example
    // border, edge, border, fill gives "BF".
    const char c = isColour(p, border.r, border.g, border.b) ? 'B' : isColour(p, fill.r, fill.g, fill.b) ? 'F' : 0;
    if (c && (runs.empty() || runs.back() != c)) runs.push_back(c);
  }
  return runs;
}

std::shared_ptr<SubtitleLabel> makeLabel() {
  // The tests render at scale 2 and scan rows 0 to 119, with row 60 crossing the middle of the
  // stem.
  auto label = std::make_shared<SubtitleLabel>(ui::Rect(0, 0, 120, 60));
  // A clear background leaves only the glyph and its outline opaque.
  label->setBackgroundColor(Color::clearColor());
  label->setFont(ui::Font::boldSystemFontOfSize(40));
  label->setTextAlignment(ui::TextAlignment::Center);
  label->setTextColor(Color::whiteColor());
  label->setText("I");
  return label;
}

SurfacePtr render(ui::View& v) { return SurfacePtr(ui::Renderer::renderToSurface(v, 2)); }

TEST(SubtitleLabel, OutlineInTheBorderColourSurroundsTheFilledGlyph) {
  auto label = makeLabel();
  label->setBorderSize(4);
  label->setBorderColor(Color::redColor());
  const auto s = render(*label);
  // Across the stem of the "I": outline, fill, outline.
  EXPECT_EQ(runsAlongRow(s.get(), 60, {255, 0, 0}, {255, 255, 255}), "BFB");
  // Above and below the glyph, the outline reaches past the fill.
  int firstRowWithBorder = -1, firstRowWithFill = -1;
  // Scans from the top and stops once both colours have been seen; an outline that reaches higher
  // than the fill has the earlier first row.
  for (int y = 0; y < 120 && (firstRowWithBorder < 0 || firstRowWithFill < 0); ++y) {
    const std::string runs = runsAlongRow(s.get(), y, {255, 0, 0}, {255, 255, 255});
    if (firstRowWithBorder < 0 && runs.find('B') != std::string::npos) firstRowWithBorder = y;
    if (firstRowWithFill < 0 && runs.find('F') != std::string::npos) firstRowWithFill = y;
  }
  // Without any border row the comparison below means nothing, so the test stops here.
  ASSERT_GE(firstRowWithBorder, 0);
  EXPECT_LT(firstRowWithBorder, firstRowWithFill);
}

int fillWidthAlongRow(cairo_surface_t* s, int y) {
  int n = 0;
  // Counts every opaque white pixel in the row, without merging runs, as the width of the fill in
  // pixels.
  for (int x = 0; x < cairo_image_surface_get_width(s); ++x) n += isColour(pixel(s, x, y), 255, 255, 255);
  return n;
}

// The fill goes over the outline's inner half, so the glyph keeps its
// width whatever the outline.
TEST(SubtitleLabel, TheFillIsDrawnOverTheOutline) {
  auto label = makeLabel();
  // Measured first with no border set.
  const int plain = fillWidthAlongRow(render(*label).get(), 60);
  label->setBorderSize(6);
  label->setBorderColor(Color::redColor());
  // Requires more than 8 pixels of fill, so a tiny stem cannot meet the near comparison by chance.
  EXPECT_GT(plain, 8);
  // A one-pixel tolerance allows for antialiasing at the stem's edges.
  EXPECT_NEAR(fillWidthAlongRow(render(*label).get(), 60), plain, 1);
}

TEST(SubtitleLabel, WithoutABorderColourTheOutlineIsDarkGrey) {
  auto label = makeLabel();
  label->setBorderSize(4);
  const auto s = render(*label);
  // With no border colour set, the outline is expected in the grey 85, 85, 85.
  EXPECT_EQ(runsAlongRow(s.get(), 60, {85, 85, 85}, {255, 255, 255}), "BFB");
}

TEST(SubtitleLabel, ZeroBorderDrawsOnlyTheFill) {
  auto label = makeLabel();
  label->setBorderColor(Color::redColor());
  label->setShadowColor(Color::blueColor());
  label->setShadowOffset({3, 0});
  const auto s = render(*label);
  // The border size is never set here, so the row finds neither the red outline nor the blue
  // shadow, only fill.
  EXPECT_EQ(runsAlongRow(s.get(), 60, {255, 0, 0}, {255, 255, 255}), "F");
  EXPECT_EQ(runsAlongRow(s.get(), 60, {0, 0, 255}, {255, 255, 255}), "F");
}

TEST(SubtitleLabel, DrawingLeavesTheLabelsOwnColourAndShadowAsTheyWere) {
  auto label = makeLabel();
  label->setBorderSize(3);
  label->setShadowColor(Color::blueColor());
  label->setShadowOffset({2, 1});
  render(*label);
  // Drawing with an outline and a shadow must leave the text colour and the shadow offset as they
  // were set.
  EXPECT_EQ(label->textColor(), Color::whiteColor());
  EXPECT_EQ(label->shadowOffset().width, 2);
  EXPECT_EQ(label->shadowOffset().height, 1);
  EXPECT_FALSE(label->borderColor().has_value());  // the grey is not stored
}

TEST(SubtitleLabel, TheSameTextIsLaidOutOnce) {
  auto label = makeLabel();
  label->setBorderSize(2);
  for (int i = 0; i < 5; ++i) {
    label->setText("I");  // what the subtitle tick does every 0.1 s
    render(*label);
  }
  // Five renders of the same text lay it out once; after that, each change of text, font or frame
  // adds exactly one layout.
  EXPECT_EQ(label->layoutCount(), 1);
  label->setText("Other");
  render(*label);
  EXPECT_EQ(label->layoutCount(), 2);
  label->setFont(ui::Font::systemFontOfSize(20));
  render(*label);
  EXPECT_EQ(label->layoutCount(), 3);
  label->setFrame(ui::Rect(0, 0, 200, 60));
  render(*label);
  EXPECT_EQ(label->layoutCount(), 4);
}

}  // namespace

namespace {

// The main menu's captions are outlined labels made from its layout.
struct CaptionOwner : ui::LayoutOwner {
  std::shared_ptr<SubtitleLabel> lbDoc;
  // Registers the member under the name that the layout's "outlet" key uses.
  CaptionOwner() { outlet("lbDoc", lbDoc); }
};

TEST(SubtitleLabel, LayoutsMakeThemByClassName) {
  // Registered before the load, so the class name "SubtitleLabel" in the layout resolves.
  SubtitleLabel::registerLayoutClass();
  CaptionOwner owner;
  std::string error;
  const auto view = ui::LayoutLoader::loadString(
      R"({"view": {"subviews": [{"class": "SubtitleLabel", "outlet": "lbDoc", "frame": [0, 0, 80, 20],
                                 "text": "Files", "textAlignment": "center"}]}})",
      "Menu.json", owner, &error);
  ASSERT_NE(view, nullptr) << error;
  ASSERT_NE(owner.lbDoc, nullptr);
  EXPECT_EQ(owner.lbDoc->text(), "Files");
}

}  // namespace

namespace {

// Subtitle tags are drawn as styles, never as text.
TEST(SubtitleLabel, TagsAreDrawnAsStyles) {
  auto label = makeLabel();
  label->setBorderSize(4);
  label->setBorderColor(Color::redColor());
  // The font tag colours the glyph green, while the outline keeps the red set on the label.
  label->setText("<font color=\"#00ff00\">I</font>");
  auto s = render(*label);
  EXPECT_EQ(runsAlongRow(s.get(), 60, {255, 0, 0}, {0, 255, 0}), "BFB");  // outline as set, fill as tagged
  EXPECT_EQ(fillWidthAlongRow(s.get(), 60), 0);                           // no white fill left

  // An italic stem leans: its middle is further right near the top.
  auto stemCentre = [](cairo_surface_t* surface, int y) {
    // Gives the mean x of the white pixels in a row, or -1 for a row with no white.
    int sum = 0, n = 0;
    for (int x = 0; x < cairo_image_surface_get_width(surface); ++x)
      if (isColour(pixel(surface, x, y), 255, 255, 255)) sum += x, ++n;
    return n ? double(sum) / n : -1.0;
  };
  // With the outline off and a regular font, the white pixels are the stem alone.
  label->setBorderSize(0);
  label->setFont(ui::Font::systemFontOfSize(40));
  label->setText("I");
  s = render(*label);
  // Rows 40 and 80 lie above and below the middle; their difference is the lean, positive when the
  // top is further right.
  const double uprightLean = stemCentre(s.get(), 40) - stemCentre(s.get(), 80);
  label->setText("<i>I</i>");
  s = render(*label);
  const double italicLean = stemCentre(s.get(), 40) - stemCentre(s.get(), 80);
  EXPECT_NEAR(uprightLean, 0, 1);
  // Requires a lean of more than 3 pixels, while the upright stem stays within 1.
  EXPECT_GT(italicLean, 3);
}

}  // namespace
