// The tool bar's own drawing under its items.
#include "platform/ui/Toolbar.h"

#include <gtest/gtest.h>

#include <optional>

#include "UiTestSupport.h"
#include "platform/ui/Renderer.h"

namespace {

using uitest::pixelAt;

// A bar tinted see-through lets what lies under it show (the player's zoom
// button sits in a translucent panel with a clear bar); any other tint
// paints the bar.
TEST(Toolbar, TheBarIsAsOpaqueAsItsTint) {
  struct Case {
    const char* name;
    std::optional<ui::Color> tint;
    bool redShows;
  };
  for (const Case& c : {Case{"Clear", ui::Color::clearColor(), true}, Case{"Black", ui::Color::blackColor(), false},
                        Case{"NoTint", std::nullopt, false}}) {
    auto under = std::make_shared<ui::View>(ui::Rect(0, 0, 60, 44));
    under->setBackgroundColor(ui::Color::redColor());
    auto bar = std::make_shared<ui::Toolbar>(ui::Rect(0, 0, 60, 44));
    bar->setBarStyle(ui::BarStyle::BlackTranslucent);
    bar->setTintColor(c.tint);
    under->addSubview(bar);
    uitest::SurfacePtr s(ui::Renderer::renderToSurface(*under, 1));
    ASSERT_TRUE(s) << c.name;
    for (const auto& [x, y] : {std::pair{30, 1}, std::pair{30, 22}, std::pair{58, 42}}) {
      const uitest::Rgba p = pixelAt(s.get(), x, y);
      EXPECT_EQ(p.r > 240 && p.g < 16 && p.b < 16, c.redShows) << c.name << " at " << x << "," << y;
    }
  }
}

}  // namespace
