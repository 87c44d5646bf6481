/*
 * Checks the ui::Color value type through its factory methods and read-back getters: named colours
 * keep their colour space and components, hue/saturation/brightness input becomes RGB that
 * converts back, out-of-range components are clamped with a replaceable alpha, and pattern colours
 * report no RGB at all. Each table-driven test wraps its rows in SCOPED_TRACE so a failing row
 * names its own case.
 */
#include "platform/ui/Color.h"

#include <gtest/gtest.h>

namespace {

using ui::Color;

// White-space colours carry two components (white and alpha) while RGB ones carry four; every
// named colour is expected to read back fully opaque.
TEST(Color, NamedColoursKeepThePlatformValuesAndSpaces) {
  struct Case {
    const char* name;
    Color color;
    Color::Space space;
    double r, g, b;
  };
  const Case cases[] = {
      {"black", Color::blackColor(), Color::Space::White, 0, 0, 0},
      {"darkGray", Color::darkGrayColor(), Color::Space::White, 1.0 / 3, 1.0 / 3, 1.0 / 3},
      {"lightGray", Color::lightGrayColor(), Color::Space::White, 2.0 / 3, 2.0 / 3, 2.0 / 3},
      {"gray", Color::grayColor(), Color::Space::White, 0.5, 0.5, 0.5},
      {"white", Color::whiteColor(), Color::Space::White, 1, 1, 1},
      {"red", Color::redColor(), Color::Space::Rgb, 1, 0, 0},
      {"orange", Color::orangeColor(), Color::Space::Rgb, 1, 0.5, 0},
      {"purple", Color::purpleColor(), Color::Space::Rgb, 0.5, 0, 0.5},
      {"brown", Color::brownColor(), Color::Space::Rgb, 0.6, 0.4, 0.2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.color.space(), c.space);
    // The expected count follows from the row's space, e.g. darkGray is in the White space and
    // must report 2.
    EXPECT_EQ(c.color.numberOfComponents(), c.space == Color::Space::Rgb ? 4u : 2u);
    double r, g, b, a;
    // ASSERT rather than EXPECT: if the conversion fails, r, g, b and a are never written and the
    // checks below would read uninitialised values.
    ASSERT_TRUE(c.color.getRed_green_blue_alpha(&r, &g, &b, &a));
    EXPECT_DOUBLE_EQ(r, c.r);
    EXPECT_DOUBLE_EQ(g, c.g);
    EXPECT_DOUBLE_EQ(b, c.b);
    EXPECT_DOUBLE_EQ(a, 1);
  }
  // Black has zero colour components but alpha 1, so isClear must depend on more than the colour
  // channels.
  EXPECT_TRUE(Color::clearColor().isClear());
  EXPECT_FALSE(Color::blackColor().isClear());
}

TEST(Color, HueSaturationBrightnessMakesRgbAndReadsBack) {
  struct Case {
    double h, s, v, r, g, b;
  };
  // Each row is h, s, v in and r, g, b out; e.g. {0.5, 0.5, 0.8} has 0.8 as its largest channel
  // and 0.8 x (1 - 0.5) = 0.4 as its smallest, with the cyan hue lifting green and blue, giving
  // 0.4, 0.8, 0.8.
  const Case cases[] = {
      {0, 1, 1, 1, 0, 0},
      {1.0 / 3, 1, 1, 0, 1, 0},
      {2.0 / 3, 1, 1, 0, 0, 1},
      {1.0, 1, 1, 1, 0, 0},  // hue 1 is hue 0
      {0.5, 0.5, 0.8, 0.4, 0.8, 0.8},
      {0.25, 0, 0.3, 0.3, 0.3, 0.3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "h=" << c.h << " s=" << c.s << " v=" << c.v);
    const Color color = Color::colorWithHue_saturation_brightness_alpha(c.h, c.s, c.v, 0.5);
    EXPECT_EQ(color.space(), Color::Space::Rgb);
    double r, g, b, a;
    ASSERT_TRUE(color.getRed_green_blue_alpha(&r, &g, &b, &a));
    EXPECT_NEAR(r, c.r, 1e-9);
    EXPECT_NEAR(g, c.g, 1e-9);
    EXPECT_NEAR(b, c.b, 1e-9);
    EXPECT_DOUBLE_EQ(a, 0.5);
    double h, s, v;
    // The alpha out-pointer is null here, so the getter must accept a null pointer for a component
    // the caller does not want.
    ASSERT_TRUE(color.getHue_saturation_brightness_alpha(&h, &s, &v, nullptr));
    // A colour with zero saturation is a grey with no defined hue, so the hue is only compared for
    // saturated rows, with hue 1 expected to read back as 0.
    if (c.s > 0) {
      EXPECT_NEAR(h, c.h == 1.0 ? 0 : c.h, 1e-9);
    }
    EXPECT_NEAR(s, c.s, 1e-9);
    EXPECT_NEAR(v, c.v, 1e-9);
  }
}

TEST(Color, ComponentsAreClampedAndAlphaReplaceable) {
  // Each value is clamped to 0..1: red 1.5 becomes 1, green -0.2 becomes 0, and alpha 2 becomes 1.
  const Color c = Color::colorWithRed_green_blue_alpha(1.5, -0.2, 0.25, 2);
  EXPECT_EQ(c.components(), (std::vector<double>{1, 0, 0.25, 1}));
  const Color half = c.colorWithAlphaComponent(0.5);
  EXPECT_DOUBLE_EQ(half.alpha(), 0.5);
  EXPECT_DOUBLE_EQ(half.components()[2], 0.25);
  double w = -1;
  // An RGB colour has no white component, so getWhite_alpha reports failure; only the return value
  // is checked.
  EXPECT_FALSE(c.getWhite_alpha(&w, nullptr));
  EXPECT_TRUE(Color::grayColor().getWhite_alpha(&w, nullptr));
  EXPECT_DOUBLE_EQ(w, 0.5);
}

TEST(Color, PatternColourHasNoRgb) {
  // Even a null image yields a colour in the Pattern space.
  const Color p = Color::colorWithPatternImage(nullptr);
  EXPECT_EQ(p.space(), Color::Space::Pattern);
  EXPECT_FALSE(p.getRed_green_blue_alpha(nullptr, nullptr, nullptr, nullptr));
  EXPECT_FALSE(p.isClear());
}

}  // namespace
