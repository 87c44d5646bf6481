/*
 * Drives a Custom button inside a window with a TestDriver on a virtual-clock run loop, and checks
 * which control events reach registered actions, in what order, and how highlighting, covering,
 * hiding, disabling, application-wide input ignoring and target removal change that. The fixture
 * registers one action per touch event that logs that event's constant, so most expectations
 * compare the log with an expected sequence. The Button-only tests at the end cover per-state
 * titles and colours falling back to the normal state, title layout under edge insets and
 * alignment, and drawing of background and icon images.
 */
#include "platform/ui/Button.h"

#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"

namespace {

using namespace ui;

// Members initialise in declaration order before the constructor body runs, so the loop, window
// and driver already exist when the button is created and wired up.
class ControlFixture : public ::testing::Test {
 protected:
  ControlFixture() {
    loop.makeMain();
    button = Button::buttonWithType(ButtonType::Custom);
    button->setFrame(Rect(100, 100, 80, 40));
    window->addSubview(button);
    for (unsigned e :
         {ControlEventTouchDown, ControlEventTouchDownRepeat, ControlEventTouchUpInside, ControlEventTouchUpOutside,
          ControlEventTouchCancel, ControlEventTouchDragExit, ControlEventTouchDragEnter}) {
      // Each registration captures its own event constant, so every event gets a separate action
      // that logs exactly that constant; using this as the target lets tests remove these actions
      // by target.
      button->addTarget_action_forControlEvents(
          this,
          [this, e](Control* sender, Event* event) {
            // Every action also checks that the sender is the fixture's button.
            EXPECT_EQ(sender, button.get());
            events.push_back(e);
            // Becomes true once any action receives a non-null Event, and then stays true.
            sawEvent = sawEvent || event != nullptr;
          },
          e);
    }
  }
  // Resets the shared application so an ignoring count left by one test cannot leak into the next.
  ~ControlFixture() override { Application::sharedApplication().reset(); }

  base::RunLoop loop{base::RunLoop::ClockKind::Virtual};
  std::shared_ptr<Window> window = std::make_shared<Window>(Rect(0, 0, 320, 480));
  std::unique_ptr<TestDriver> driverPtr = std::make_unique<TestDriver>(*window, &loop);
  std::shared_ptr<Button> button;
  std::vector<unsigned> events;
  bool sawEvent = false;
  // Binds to the object driverPtr owns; it must stay declared after driverPtr, or it would be
  // bound through a pointer that has not been initialised yet.
  TestDriver& driver = *driverPtr;
};

TEST_F(ControlFixture, TapSendsDownThenUpInsideWithTheEvent) {
  // tap returns whether the touch reached the button, which is separate from whether any action
  // fires.
  EXPECT_TRUE(driver.tap(button.get()));
  EXPECT_EQ(events, (std::vector<unsigned>{ControlEventTouchDown, ControlEventTouchUpInside}));
  EXPECT_TRUE(sawEvent);
  EXPECT_FALSE(button->isHighlighted());
}

TEST_F(ControlFixture, DoubleTapRepeatsTheDown) {
  // The second tap's touch-down also arrives as TouchDownRepeat, right after the plain TouchDown.
  driver.doubleTap(button.get());
  EXPECT_EQ(events, (std::vector<unsigned>{ControlEventTouchDown, ControlEventTouchUpInside, ControlEventTouchDown | 0,
                                           ControlEventTouchDownRepeat, ControlEventTouchUpInside}));
}

TEST_F(ControlFixture, DraggingFarAwayEndsOutsideAndNearbyStillCountsInside) {
  // The button spans y 100 to 140, so ending at y 300 leaves it by a long way: the touch exits and
  // ends outside.
  driver.drag({140, 120}, {140, 300});
  EXPECT_EQ(events,
            (std::vector<unsigned>{ControlEventTouchDown, ControlEventTouchDragExit, ControlEventTouchUpOutside}));
  events.clear();
  driver.drag({140, 120}, {140, 200});  // 60 points below: within the touch slop
  EXPECT_EQ(events, (std::vector<unsigned>{ControlEventTouchDown, ControlEventTouchUpInside}));
}

TEST_F(ControlFixture, HighlightedOnlyWhileHeld) {
  bool highlightedDuringDown = false;
  // A second action for TouchDown with a null target; it runs alongside the fixture's actions and
  // samples the highlight at the moment of the press.
  button->addTarget_action_forControlEvents(
      nullptr, [&](Control* c, Event*) { highlightedDuringDown = c->isHighlighted(); }, ControlEventTouchDown);
  driver.pressAndHold(button.get(), 0.5);
  EXPECT_TRUE(highlightedDuringDown);
  EXPECT_FALSE(button->isHighlighted());
}

TEST_F(ControlFixture, CoveredHiddenDisabledOrIgnoredButtonsGetNoActions) {
  struct Case {
    const char* what;
    std::function<void()> change;
    std::function<void()> undo;
    bool reaches;  // the touch reaches the button (it may still refuse it)
  };
  // The cover spans 90..190 by 90..150, which encloses the whole button at 100..180 by 100..140.
  auto cover = std::make_shared<View>(Rect(90, 90, 100, 60));
  const Case cases[] = {
      {"covered", [&] { window->addSubview(cover); }, [&] { cover->removeFromSuperview(); }, false},
      {"hidden", [&] { button->setHidden(true); }, [&] { button->setHidden(false); }, false},
      {"disabled", [&] { button->setEnabled(false); }, [&] { button->setEnabled(true); }, true},
      {"application ignoring input", [] { Application::sharedApplication().beginIgnoringInteractionEvents(); },
       [] { Application::sharedApplication().endIgnoringInteractionEvents(); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    // A covered or hidden button is never reached by the tap; a disabled button, or one in an
    // application that ignores input, is reached but sends nothing.
    EXPECT_EQ(driver.tap(button.get()), c.reaches);
    EXPECT_TRUE(events.empty());
    c.undo();
    // After undoing the change, a normal tap must again give exactly TouchDown and TouchUpInside.
    driver.tap(button.get());
    EXPECT_EQ(events.size(), 2u);
    events.clear();
  }
}

// Two begins and one end leave the count at one, so the first tap is still ignored; the extra end
// later must not drive the count below zero.
TEST_F(ControlFixture, IgnoringInteractionIsCounted) {
  auto& app = Application::sharedApplication();
  app.beginIgnoringInteractionEvents();
  app.beginIgnoringInteractionEvents();
  app.endIgnoringInteractionEvents();
  driver.tap(button.get());
  EXPECT_TRUE(events.empty());
  app.endIgnoringInteractionEvents();
  app.endIgnoringInteractionEvents();  // one end too many changes nothing
  driver.tap(button.get());
  EXPECT_EQ(events.size(), 2u);
}

TEST_F(ControlFixture, TargetsAreRemovedPerEventAndActionsMayRemoveThemselves) {
  // Removes only this target's TouchDown action, so the next tap logs only TouchUpInside.
  button->removeTarget_forControlEvents(this, ControlEventTouchDown);
  driver.tap(button.get());
  EXPECT_EQ(events, (std::vector<unsigned>{ControlEventTouchUpInside}));
  int once = 0;
  button->addTarget_action_forControlEvents(
      &once,
      [&](Control* c, Event*) {
        ++once;
        // The action removes itself while it is running; the second tap therefore leaves the
        // counter at 1.
        c->removeTarget_forControlEvents(&once, ControlEventAllEvents);
      },
      ControlEventTouchUpInside);
  driver.tap(button.get());
  driver.tap(button.get());
  EXPECT_EQ(once, 1);
  // Sending the event by code, with no touch, still reaches the fixture's TouchUpInside action.
  button->sendActionsForControlEvents(ControlEventTouchUpInside);
  EXPECT_FALSE(events.empty());
}

// Titles and title colours that are not set for a state fall back to those of the normal state; a
// Custom button's default title colour is expected to be white.
TEST(Button, PerStateValuesFallBackToNormal) {
  auto b = Button::buttonWithType(ButtonType::Custom);
  b->setTitle_forState("Back", ControlStateNormal);
  b->setTitle_forState("7", ControlStateDisabled);  // a row number kept where no one sees it
  b->setTitleColor_forState(Color::redColor(), ControlStateHighlighted);
  struct Case {
    unsigned state;
    const char* title;
    Color color;
  };
  const Case cases[] = {
      {ControlStateNormal, "Back", Color::whiteColor()},
      {ControlStateDisabled, "7", Color::whiteColor()},
      {ControlStateHighlighted, "Back", Color::redColor()},
      {ControlStateSelected, "Back", Color::whiteColor()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    EXPECT_EQ(b->titleForState(c.state), c.title);
    EXPECT_EQ(b->titleColorForState(c.state), c.color);
  }
  // currentTitle and the title label follow the button's present state, which changes to Disabled
  // once it is disabled.
  EXPECT_EQ(b->currentTitle(), "Back");
  EXPECT_EQ(b->titleLabel()->text(), "Back");
  b->setEnabled(false);
  EXPECT_EQ(b->state(), ControlStateDisabled);
  EXPECT_EQ(b->currentTitle(), "7");
  EXPECT_EQ(b->titleLabel()->text(), "7");
  // Setting an empty optional clears the disabled title, so the disabled state falls back to the
  // normal title again.
  b->setTitle_forState(std::nullopt, ControlStateDisabled);
  EXPECT_EQ(b->titleForState(ControlStateDisabled), "Back");
}

// An 85 x 34 frame centres the title at 42.5, 17. Insets of left 10 and right 2 shift the centre
// by (10 - 2) / 2 = 4, and left alignment puts the title's left edge at the left inset, x 10.
TEST(Button, TitleInsetsShiftTheCentredTitle) {
  auto b = Button::buttonWithType(ButtonType::Custom);
  b->setFrame(Rect(0, 0, 85, 34));
  b->setTitle_forState("Back", ControlStateNormal);
  b->titleLabel()->setFont(Font::systemFontOfSize(12));
  b->layoutIfNeeded();
  const double centred = b->titleLabel()->frame().midX();
  EXPECT_NEAR(centred, 42.5, 0.01);
  EXPECT_NEAR(b->titleLabel()->frame().midY(), 17, 0.01);
  b->setTitleEdgeInsets({0, 10, 0, 2});
  b->layoutIfNeeded();
  EXPECT_NEAR(b->titleLabel()->frame().midX(), centred + 4, 0.01);
  b->setContentHorizontalAlignment(ControlContentHorizontalAlignment::Left);
  b->layoutIfNeeded();
  EXPECT_NEAR(b->titleLabel()->frame().x(), 10, 0.01);
}

// The button is rendered at scale 2, so a point at (x, y) is the pixel at (2x, 2y): pixel (0, 20)
// lies in the left frame edge, (20, 4) in the stretched centre, and (60, 20) in the middle of the
// 120 x 40 surface, where the icon sits.
TEST(Button, DrawsBackgroundImageStretchedAndImageBesideTitle) {
  uitest::PictureBundle bundle;
  bundle.add("bg.svg", uitest::framedSvg(10, 10, "red", "blue"));
  bundle.add("icon.svg", uitest::framedSvg(8, 8, "green", "green"));
  auto b = Button::buttonWithType(ButtonType::Custom);
  b->setFrame(Rect(0, 0, 60, 20));
  b->setBackgroundImage_forState(Image::imageNamed("bg.png")->stretchableImageWithLeftCapWidth_topCapHeight(4, 4),
                                 ControlStateNormal);
  b->setImage_forState(Image::imageNamed("icon.png"), ControlStateNormal);
  uitest::SurfacePtr s(Renderer::renderToSurface(*b, 2));
  EXPECT_TRUE(uitest::near(uitest::pixelAt(s.get(), 0, 20), {0, 0, 255, 255}, 0));   // the frame edge, 1 point
  EXPECT_TRUE(uitest::near(uitest::pixelAt(s.get(), 20, 4), {255, 0, 0, 255}, 0));   // stretched centre
  EXPECT_TRUE(uitest::near(uitest::pixelAt(s.get(), 60, 20), {0, 128, 0, 255}, 0));  // icon in the middle
  // Pressed without pictures of its own: the same pictures, darker.
  b->setHighlighted(true);
  s.reset(Renderer::renderToSurface(*b, 2));
  // With no highlighted pictures of its own, the highlighted button is drawn with its normal
  // pictures darkened, so the red centre lies strictly between 120 and 200.
  const auto dark = uitest::pixelAt(s.get(), 20, 4);
  EXPECT_LT(dark.r, 200);
  EXPECT_GT(dark.r, 120);
}

}  // namespace
