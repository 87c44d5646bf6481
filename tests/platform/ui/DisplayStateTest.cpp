// Screen brightness as a dimming layer over the window, and the idle-timer
// flag's observer.

#include <gtest/gtest.h>

#include <memory>

#include "platform/base/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace {

using namespace ui;

// A 40 x 10 black window on the main screen, with a 20 x 10 white view at its left; pixel (5, 5)
// is inside the white view and (30, 5) is bare window.
class Brightness : public ::testing::Test {
 protected:
  Brightness() {
    window->setScreen(&Screen::mainScreen());
    auto white = std::make_shared<View>(Rect(0, 0, 20, 10));
    white->setBackgroundColor(Color::whiteColor());
    window->addSubview(white);
    window->makeKeyAndVisible();
  }
  // The main screen is shared, so its brightness is restored to full for later tests.
  ~Brightness() override { Screen::mainScreen().setBrightness(1); }
  // The red channel of a white pixel, and of the black window beside it.
  std::pair<int, int> render() {
    // Renders the pending changes at scale 1 before sampling the backing store.
    window->renderChanges(1);
    return {uitest::pixelAt(window->backingStore(), 5, 5).r, uitest::pixelAt(window->backingStore(), 30, 5).r};
  }

  std::shared_ptr<Window> window = [] {
    auto w = std::make_shared<Window>(Rect(0, 0, 40, 10));
    w->setBackgroundColor(Color::blackColor());
    return w;
  }();
};

TEST_F(Brightness, BelowFullTheWholeWindowIsDimmedAndFullBrightnessDrawsAsIs) {
  EXPECT_EQ(Screen::mainScreen().brightness(), 1.0);  // a desktop starts bright
  EXPECT_EQ(render(), (std::pair<int, int>{255, 0}));
  const struct {
    double brightness;
    int white;
  } cases[] = {{0.5, 153}, {0.0, 51}, {1.0, 255}};  // white under black at (1 - b) x 0.8
  for (auto c : cases) {
    Screen::mainScreen().setBrightness(c.brightness);
    // Changing the brightness alone must mark the window for redraw.
    EXPECT_TRUE(window->needsRedraw()) << c.brightness;  // no other change needed
    const auto [white, black] = render();
    EXPECT_NEAR(white, c.white, 2) << c.brightness;
    // Dimming black over black stays at 0.
    EXPECT_EQ(black, 0);
  }
}

TEST_F(Brightness, AWindowWithoutAScreenIsNeverDimmed) {
  window->setScreen(nullptr);
  Screen::mainScreen().setBrightness(0.2);
  // The dimming alpha comes only from the window's own screen, so a window without one stays
  // undimmed whatever the main screen's brightness.
  EXPECT_EQ(window->dimmingAlpha(), 0);
  EXPECT_EQ(render().first, 255);
}

TEST_F(Brightness, ChangesAreAnnouncedOnceAndNonsenseIsIgnored) {
  int posts = 0;
  auto& centre = base::NotificationCenter::defaultCenter();
  const auto id = centre.addObserver(this, Screen::kBrightnessDidChangeNotification, [&](const base::Notification& n) {
    EXPECT_EQ(*n.objectAs<Screen*>(), &Screen::mainScreen());
    ++posts;
  });
  // Setting the same value again posts nothing, NaN is ignored, and 7 is clamped to 1.0 and posts,
  // so only 0.4 and 1.0 are announced.
  Screen::mainScreen().setBrightness(0.4);
  Screen::mainScreen().setBrightness(0.4);
  Screen::mainScreen().setBrightness(std::nan(""));
  EXPECT_EQ(Screen::mainScreen().brightness(), 0.4);
  Screen::mainScreen().setBrightness(7);
  EXPECT_EQ(Screen::mainScreen().brightness(), 1.0);
  EXPECT_EQ(posts, 2);
  centre.removeObserver(id);
}

TEST(IdleTimer, TheObserverHearsEachChangeAndOutlivesAReset) {
  auto& app = Application::sharedApplication();
  std::vector<bool> heard;
  // Repeating the same value is not reported, and reset reports the flag returning to false, so
  // the expected sequence is true, false, true, false, true.
  app.setIdleTimerObserver([&](bool disabled) { heard.push_back(disabled); });
  app.setIdleTimerDisabled(true);
  app.setIdleTimerDisabled(true);
  app.setIdleTimerDisabled(false);
  app.setIdleTimerDisabled(true);
  app.reset();
  EXPECT_FALSE(app.isIdleTimerDisabled());
  app.setIdleTimerDisabled(true);
  EXPECT_EQ(heard, (std::vector<bool>{true, false, true, false, true}));
  // Clears the observer before the final reset, because the lambda refers to locals of this test.
  app.setIdleTimerObserver({});
  app.reset();
}

}  // namespace
