/*
 * Each test builds a view tree, renders it to a cairo image surface at scale 1 or 2, and checks
 * single pixels, mostly with zero tolerance. Pixel coordinates are device pixels, so a point p at
 * scale k is pixel p times k. The tests cover backgrounds, rounded corners and masking, borders,
 * group alpha, shadows, turned views, pattern colours, external content, incremental window
 * repaint, and label text placement, colours and subclass drawing.
 */
#include "platform/ui/Renderer.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>

#include "UiTestSupport.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"

namespace {

using namespace ui;
using uitest::near;
using uitest::pixelAt;
using uitest::Rgba;

// kNone is fully transparent, which is what an area left unpainted reads as.
const Rgba kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255}, kWhite{255, 255, 255, 255}, kNone{0, 0, 0, 0},
    kBlack{0, 0, 0, 255};

std::shared_ptr<View> box(const Rect& frame, const Color& color) {
  auto v = std::make_shared<View>(frame);
  v->setBackgroundColor(color);
  return v;
}

// The surface is wrapped in SurfacePtr, so each render's surface is released when the pointer is
// reset or leaves scope.
uitest::SurfacePtr render(View& v, double scale) { return uitest::SurfacePtr(Renderer::renderToSurface(v, scale)); }

TEST(Renderer, BackgroundsFillExactPixelsAtScaleOneAndTwo) {
  auto root = box(Rect(0, 0, 20, 20), Color::whiteColor());
  root->addSubview(box(Rect(5, 5, 10, 10), Color::redColor()));
  // At scale k the red square's edges sit at pixels 5k and 15k. For k = 2: pixel 9 is white, 10
  // and 29 are red, and 30 is white again. Zero tolerance means edges are exact, with no
  // antialiased seam.
  for (int k : {1, 2}) {
    SCOPED_TRACE(k);
    auto s = render(*root, k);
    ASSERT_EQ(cairo_image_surface_get_width(s.get()), 20 * k);
    EXPECT_TRUE(near(pixelAt(s.get(), 5 * k - 1, 10 * k), kWhite, 0));
    EXPECT_TRUE(near(pixelAt(s.get(), 5 * k, 10 * k), kRed, 0));
    EXPECT_TRUE(near(pixelAt(s.get(), 15 * k - 1, 15 * k - 1), kRed, 0));
    EXPECT_TRUE(near(pixelAt(s.get(), 15 * k, 15 * k), kWhite, 0));
  }
}

TEST(Renderer, CornerRadiusRoundsTheBackgroundAndMasksSubviewsOnlyWhenAsked) {
  auto root = box(Rect(0, 0, 40, 40), Color::clearColor());
  auto card = box(Rect(0, 0, 40, 40), Color::blueColor());
  card->layer().setCornerRadius(10);
  auto fill = box(Rect(0, 0, 40, 40), Color::redColor());  // covers the card's corners
  root->addSubview(card);
  auto s = render(*root, 2);
  // At scale 2 the card's rounded corner leaves pixel (0,0) transparent. The centre (40,40) and
  // the middle of the top edge (40,0) are blue.
  EXPECT_TRUE(near(pixelAt(s.get(), 0, 0), kNone, 0));
  EXPECT_TRUE(near(pixelAt(s.get(), 40, 40), kBlue, 0));
  EXPECT_TRUE(near(pixelAt(s.get(), 40, 0), kBlue, 0));  // straight edge

  card->addSubview(fill);
  s = render(*root, 2);
  // Without masking, a subview is not clipped by its parent's corner radius, so red fills the
  // corner.
  EXPECT_TRUE(near(pixelAt(s.get(), 0, 0), kRed, 0));  // not masked
  card->layer().setMasksToBounds(true);
  s = render(*root, 2);
  EXPECT_TRUE(near(pixelAt(s.get(), 0, 0), kNone, 0));
  EXPECT_TRUE(near(pixelAt(s.get(), 40, 40), kRed, 0));
  // clipsToBounds clips to the rounded shape too.
  card->layer().setMasksToBounds(false);
  card->setClipsToBounds(true);
  s = render(*root, 2);
  // Pixel (1,1) is half a point in from the corner, still outside the 10-point curve, so it must
  // stay clear.
  EXPECT_TRUE(near(pixelAt(s.get(), 1, 1), kNone, 0));
}

TEST(Renderer, BorderIsDrawnInsideTheBoundsAboveSubviews) {
  auto v = box(Rect(0, 0, 20, 20), Color::whiteColor());
  v->addSubview(box(Rect(0, 0, 20, 20), Color::redColor()));
  v->layer().setBorderWidth(2);
  v->layer().setBorderColor(Color::blueColor());
  auto s = render(*v, 2);
  // A 2-point border at scale 2 is 4 pixels wide. Pixels 0 to 3 are blue, pixel 4 shows the red
  // subview, and the far edge pixel 39 is blue again, so the border is drawn inside the bounds and
  // over subviews.
  EXPECT_TRUE(near(pixelAt(s.get(), 0, 20), kBlue, 0));
  EXPECT_TRUE(near(pixelAt(s.get(), 3, 20), kBlue, 0));
  EXPECT_TRUE(near(pixelAt(s.get(), 4, 20), kRed, 0));
  EXPECT_TRUE(near(pixelAt(s.get(), 39, 39), kBlue, 0));
}

TEST(Renderer, AlphaAppliesToTheViewAndItsSubviewsAsOneGroup) {
  auto root = box(Rect(0, 0, 30, 10), Color::clearColor());
  auto group = box(Rect(0, 0, 30, 10), Color::clearColor());
  group->setAlpha(0.5);
  group->addSubview(box(Rect(0, 0, 20, 10), Color::redColor()));
  group->addSubview(box(Rect(10, 0, 20, 10), Color::redColor()));  // overlaps 10..20
  root->addSubview(group);
  auto s = render(*root, 1);
  const Rgba half{255, 0, 0, 128};
  // Both red boxes read alpha 128, within 1, including the overlap at x 15. The 0.5 alpha is
  // applied once to the composited group rather than to each box.
  EXPECT_TRUE(near(pixelAt(s.get(), 5, 5), half, 1));
  EXPECT_TRUE(near(pixelAt(s.get(), 15, 5), half, 1));  // not darker where they overlap
  group->setHidden(true);
  s = render(*root, 1);
  EXPECT_TRUE(near(pixelAt(s.get(), 15, 5), kNone, 0));
}

TEST(Renderer, ShadowFollowsOffsetAndBlursByItsRadius) {
  auto root = box(Rect(0, 0, 60, 60), Color::whiteColor());
  auto card = box(Rect(10, 10, 20, 20), Color::redColor());
  card->layer().setShadowColor(Color::blackColor());
  card->layer().setShadowOpacity(1);
  card->layer().setShadowOffset({5, 5});
  card->layer().setShadowRadius(0);
  root->addSubview(card);
  auto s = render(*root, 1);
  // With offset 5 and no blur, the shadow is the card's 10 to 30 square moved to 15 to 35. Pixel
  // 32 is shadow only, pixel 20 is the card on top, and pixel 36 is beyond the shadow.
  EXPECT_TRUE(near(pixelAt(s.get(), 32, 32), kBlack, 1));  // under the offset copy only
  EXPECT_TRUE(near(pixelAt(s.get(), 20, 20), kRed, 0));    // the card stays on top
  EXPECT_TRUE(near(pixelAt(s.get(), 36, 20), kWhite, 0));  // beyond the offset copy

  card->layer().setShadowRadius(6);
  card->layer().setShadowOpacity(0.5);
  s = render(*root, 2);
  // Blurred: soft at the shadow's edge, reaching past it, fading far away.
  const Rgba edge = pixelAt(s.get(), 35 * 2, 25 * 2);
  // With blur 6 and opacity 0.5, the red channel at the shadow's old edge (35 points) lies between
  // 140 and 250. It is still darkened at 38 points, and untouched at 55.
  EXPECT_GT(edge.r, 140);
  EXPECT_LT(edge.r, 250);
  EXPECT_LT(pixelAt(s.get(), 38 * 2, 25 * 2).r, 255);
  EXPECT_TRUE(near(pixelAt(s.get(), 55 * 2, 55 * 2), kWhite, 0));
  // Nearer the middle of the shadow it is darker, never past half opacity.
  const Rgba inside = pixelAt(s.get(), 32 * 2, 32 * 2);
  EXPECT_LT(inside.r, edge.r);
  // Half-opacity black over white gives a red channel of about 127, so 126 is the floor inside the
  // shadow.
  EXPECT_GE(inside.r, 126);
}

TEST(Renderer, QuarterTurnDrawsTheViewTurned) {
  auto root = box(Rect(0, 0, 40, 40), Color::clearColor());
  auto bar = box(Rect(0, 15, 40, 10), Color::redColor());
  // A quarter turn about the bar's centre (20,20) turns the 40 by 10 bar into a 10 by 40 column at
  // x 15 to 25. Pixels (20,2) and (20,37) are red, and (5,20) is empty.
  bar->setTransform(AffineTransform::rotation(-M_PI / 2));
  root->addSubview(bar);
  auto s = render(*root, 1);
  EXPECT_TRUE(near(pixelAt(s.get(), 20, 2), kRed, 0));
  EXPECT_TRUE(near(pixelAt(s.get(), 20, 37), kRed, 0));
  EXPECT_TRUE(near(pixelAt(s.get(), 5, 20), kNone, 0));
}

TEST(Renderer, PatternColourTilesItsImage) {
  uitest::PictureBundle bundle;
  bundle.add("tile.svg",
             "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'><rect width='4' height='4' "
             "fill='blue'/><rect width='2' height='2' fill='red'/></svg>");
  // The tile is 4 by 4 with a red 2 by 2 top-left corner. At scale 2 each tile is 8 pixels: pixel
  // 1 is red and pixel 5 blue in the first tile, and pixel 17 is red again as the first pixel pair
  // of the third tile, which starts at 16.
  auto v = box(Rect(0, 0, 12, 12), Color::colorWithPatternImage(Image::imageNamed("tile")));
  auto s = render(*v, 2);
  EXPECT_TRUE(near(pixelAt(s.get(), 1, 1), kRed, 0));
  EXPECT_TRUE(near(pixelAt(s.get(), 5, 5), kBlue, 0));
  EXPECT_TRUE(near(pixelAt(s.get(), 17, 17), kRed, 0));  // third tile
}

class VideoLikeView : public View {
 public:
  using View::View;
  // Reporting external content makes the renderer call drawExternalContent, which here paints the
  // bounds solid blue.
  bool hasExternalContent() const override { return true; }
  void drawExternalContent(cairo_t* cr, const Rect& b) override {
    cairo_set_source_rgb(cr, 0, 0, 1);
    cairo_rectangle(cr, b.x(), b.y(), b.width(), b.height());
    cairo_fill(cr);
  }
};

TEST(Renderer, ExternalContentIsAHoleInTheOverlayAndAStillInSnapshots) {
  auto window = std::make_shared<Window>(Rect(0, 0, 20, 20));
  window->setBackgroundColor(Color::whiteColor());
  auto video = std::make_shared<VideoLikeView>(Rect(0, 0, 10, 20));
  window->addSubview(video);
  window->addSubview(box(Rect(0, 0, 20, 5), Color::redColor()));  // a control bar above the video
  auto snapshot = render(*window, 1);
  // A snapshot render includes the external content, so the video area reads blue.
  EXPECT_TRUE(near(pixelAt(snapshot.get(), 5, 10), kBlue, 0));
  window->setComposited(true);
  window->renderChanges(1);
  // In the composited window's backing store the video area is a transparent hole. The red bar
  // drawn above it, and the white background beside it, are still painted.
  EXPECT_TRUE(near(pixelAt(window->backingStore(), 5, 10), kNone, 0));
  EXPECT_TRUE(near(pixelAt(window->backingStore(), 5, 2), kRed, 0));
  EXPECT_TRUE(near(pixelAt(window->backingStore(), 15, 10), kWhite, 0));
}

TEST(WindowRepaint, OnlyWhatChangedIsRepainted) {
  auto window = std::make_shared<Window>(Rect(0, 0, 100, 100));
  window->setBackgroundColor(Color::whiteColor());
  auto a = box(Rect(10, 10, 10, 10), Color::redColor());
  auto b = box(Rect(60, 60, 20, 20), Color::redColor());
  window->addSubview(a);
  window->addSubview(b);
  auto all = window->renderChanges(2);
  ASSERT_EQ(all.size(), 1u);
  // The first repaint covers the whole window in pixels: 100 points at scale 2 is 200 by 200. A
  // second call with nothing changed returns no rects.
  EXPECT_EQ(all[0], Rect(0, 0, 200, 200));
  EXPECT_FALSE(window->needsRedraw());
  EXPECT_TRUE(window->renderChanges(2).empty());  // idle: nothing to paint

  a->setBackgroundColor(Color::blueColor());
  EXPECT_TRUE(window->needsRedraw());
  auto changed = window->renderChanges(2);
  ASSERT_EQ(changed.size(), 1u);
  // Recolouring a marks only its area dirty. The returned rect must cover a's pixels 20 to 40 and
  // be at most 900 square pixels, far less than the whole 200 by 200.
  EXPECT_TRUE(changed[0].intersection(Rect(20, 20, 20, 20)) == Rect(20, 20, 20, 20));
  EXPECT_LE(changed[0].width() * changed[0].height(), 30 * 30);
  EXPECT_TRUE(near(pixelAt(window->backingStore(), 30, 30), kBlue, 0));
  EXPECT_TRUE(near(pixelAt(window->backingStore(), 140, 140), kRed, 0));

  // Moving a view repaints where it was and where it is.
  b->setCenter({20, 80});
  changed = window->renderChanges(2);
  Rect covered;
  for (const Rect& r : changed) covered = covered.unionWith(r);
  EXPECT_TRUE(covered.contains({140, 140}));
  EXPECT_TRUE(covered.contains({40, 160}));
  EXPECT_TRUE(near(pixelAt(window->backingStore(), 140, 140), kWhite, 0));
  EXPECT_TRUE(near(pixelAt(window->backingStore(), 40, 160), kRed, 0));
  // Changes inside a hidden view cost nothing.
  b->setHidden(true);
  window->renderChanges(2);
  b->setBackgroundColor(Color::blueColor());
  // The first call flushes the repaint from hiding b. After that, recolouring the hidden view
  // produces no dirty rect.
  EXPECT_TRUE(window->renderChanges(2).empty());
}

// --- labels ---

// Rows [first, last] that hold ink in a column band.
std::pair<int, int> inkRows(cairo_surface_t* s, int x0, int x1) {
  // A row counts as inked if any pixel in columns x0 to x1-1 is visible and has some channel below
  // 128. The inner break stops at the first such pixel, since one is enough to mark the row.
  const int h = cairo_image_surface_get_height(s);
  int first = -1, last = -1;
  for (int y = 0; y < h; ++y) {
    for (int x = x0; x < x1; ++x) {
      const Rgba p = pixelAt(s, x, y);
      if (p.a > 0 && (p.r < 128 || p.g < 128 || p.b < 128)) {
        if (first < 0) first = y;
        last = y;
        break;
      }
    }
  }
  return {first, last};
}

TEST(Label, DrawsTextCentredVerticallyAndAlignedAsAsked) {
  auto label = std::make_shared<Label>(Rect(0, 0, 200, 60));
  label->setText("Hxg");
  label->setFont(Font::systemFontOfSize(20));
  // A 200 by 60 label at scale 2 is 400 by 120 pixels. The top-right pixel checks the default
  // white background.
  auto s = render(*label, 2);
  EXPECT_TRUE(near(pixelAt(s.get(), 399, 0), kWhite, 0));  // white background by default
  const auto [top, bottom] = inkRows(s.get(), 0, 400);
  ASSERT_GE(top, 0);
  // The line box (about 23 points) sits in the middle of the 60.
  const double lineTop = (60 - Font::systemFontOfSize(20).lineHeight()) / 2 * 2;
  EXPECT_NEAR(top, lineTop + (Font::systemFontOfSize(20).ascender() - 14.6) * 2, 6);
  EXPECT_LT(bottom, 120 - lineTop + 2);

  // Returns the leftmost and rightmost columns holding dark ink. It gives 2^20 and -1 when no
  // column is inked.
  auto columnsWithInk = [](cairo_surface_t* surf) {
    int minX = 1 << 20, maxX = -1;
    for (int x = 0; x < cairo_image_surface_get_width(surf); ++x)
      if (uitest::countInked(surf, x, 0, x + 1, cairo_image_surface_get_height(surf), 0) &&
          inkRows(surf, x, x + 1).first >= 0) {
        minX = std::min(minX, x), maxX = std::max(maxX, x);
      }
    return std::pair<int, int>(minX, maxX);
  };
  const auto left = columnsWithInk(s.get());
  // Left-aligned ink starts within 6 pixels of the edge, and right-aligned ink reaches past pixel
  // 390 of 400. Centred ink has its midpoint within 6 pixels of 200.
  EXPECT_LT(left.first, 6);
  label->setTextAlignment(TextAlignment::Right);
  const auto right = columnsWithInk(render(*label, 2).get());
  EXPECT_GT(right.second, 390);
  label->setTextAlignment(TextAlignment::Center);
  const auto centre = columnsWithInk(render(*label, 2).get());
  EXPECT_NEAR((centre.first + centre.second) / 2.0, 200, 6);
}

TEST(Label, HighlightedColourAndTextShadow) {
  auto label = std::make_shared<Label>(Rect(0, 0, 100, 40));
  label->setBackgroundColor(Color::clearColor());
  label->setText("I");
  label->setFont(Font::boldSystemFontOfSize(30));
  label->setTextColor(Color::redColor());
  label->setHighlightedTextColor(Color::blueColor());
  // Counts pixels within 10 per channel of a colour, over a fresh scale-1 render of the whole 100
  // by 40 label.
  auto count = [&](const Rgba& want) {
    auto s = render(*label, 1);
    int n = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 100; ++x) n += near(pixelAt(s.get(), x, y), want, 10);
    return n;
  };
  const int red = count(kRed);
  EXPECT_GT(red, 40);
  label->setHighlighted(true);
  // Highlighting swaps the text colour entirely: no red pixels remain and blue takes their place.
  EXPECT_EQ(count(kRed), 0);
  EXPECT_GT(count(kBlue), 40);
  label->setHighlighted(false);
  label->setShadowColor(Color::blackColor());
  label->setShadowOffset({4, 0});
  EXPECT_GT(count(kBlack), 20);  // the shadow shows right of the stem
  // The shadow is offset 4 points right, adding black pixels beside the stem. The red count stays
  // within a quarter of the unshadowed count.
  EXPECT_NEAR(count(kRed), red, red / 4);
}

// Strokes the text in one colour, then fills it in another.
class OutlinedLabel : public Label {
 public:
  using Label::Label;
  // The label's own text colour is saved, the text is stroked 4 wide in blue with round joins,
  // then the saved colour is restored for the fill pass. Because setTextColor changes the label,
  // the restore keeps the next draw using the original colour.
  void drawTextInRect(const Rect& rect) override {
    GraphicsContext* ctx = GraphicsContext::current();
    const Color fill = textColor();
    ctx->setLineWidth(4);
    ctx->setLineJoinRound();
    ctx->setTextDrawingMode(GraphicsContext::TextDrawingMode::Stroke);
    setTextColor(Color::blueColor());
    Label::drawTextInRect(rect);
    ctx->setTextDrawingMode(GraphicsContext::TextDrawingMode::Fill);
    setTextColor(fill);
    Label::drawTextInRect(rect);
  }
};

TEST(Label, SubclassCanStrokeThenFillTheText) {
  auto label = std::make_shared<OutlinedLabel>(Rect(0, 0, 60, 50));
  label->setBackgroundColor(Color::clearColor());
  label->setText("I");
  label->setTextAlignment(TextAlignment::Center);
  label->setFont(Font::boldSystemFontOfSize(36));
  label->setTextColor(Color::whiteColor());
  auto s = render(*label, 2);
  // Across the middle row: outline, white stem, outline.
  std::string runs;
  for (int x = 0; x < 120; ++x) {
    const Rgba p = pixelAt(s.get(), x, 50);
    const char c = p.a < 128 ? '.' : near(p, kBlue, 40) ? 'B' : near(p, kWhite, 40) ? 'W' : '?';
    // Runs are collapsed, so only changes of class are kept. Antialiased pixels near neither
    // colour ('?') are skipped, leaving .BWB. across row 50, the 25-point middle of the 50-point
    // label.
    if (c != '?' && (runs.empty() || runs.back() != c)) runs += c;  // skip antialiased edges
  }
  EXPECT_EQ(runs, ".BWB.");
}

}  // namespace
