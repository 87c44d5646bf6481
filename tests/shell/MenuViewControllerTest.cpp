// The main menu: its buttons open the screens registered for them, the
// captions glow while a button is held, and the application passcode is
// asked for once after loading.

#include "shell/MenuViewController.h"

#include <gtest/gtest.h>

#include "app/DataHelper.h"
#include "app/MenuDestinations.h"
#include "platform/base/Bundle.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "player/SubtitleLabel.h"
#include "tests/app/TestHome.h"

namespace {

// Stands in for a screen the menu opens.
class StandInScreen : public ui::ViewController {
 public:
  explicit StandInScreen(std::string name) : ui::ViewController(std::string()), name(std::move(name)) {}
  std::string name;
  std::vector<int> pages;
};

class MenuTest : public ::testing::Test {
 protected:
  MenuTest() {
    loop.makeMain();
    // The device kind and screen size are set before any menu is made, so it lays out as a 320 by
    // 480 phone.
    base::Device::current().setKind(base::Device::Kind::Phone);
    ui::Screen::mainScreen().setBounds({0, 0, 320, 480});
  }
  ~MenuTest() override {
    ui::ViewController::setRootViewController(*window, nullptr);
    ui::Screen::mainScreen().setBounds(savedScreen);
    // Clears the registered factories and prompt so the next test starts with none.
    MenuDestinations::reset();
  }

  void registerStandIns() {
    MenuDestinations::setLibraryScreen(
        [this] { return library; },
        [](ui::ViewController& screen, int page) { static_cast<StandInScreen&>(screen).pages.push_back(page); });
    MenuDestinations::setStreamPage([this] { return stream; });
  }
  // The menu as the root of a navigation controller in the window.
  void show() {
    menu = std::make_shared<MenuViewController>();
    nav = ui::NavigationController::initWithRootViewController(menu);
    nav->setNavigationBarHidden(true);
    ui::ViewController::setRootViewController(*window, nav);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    ASSERT_EQ(menu->layoutError(), "");
    // Each test relies on all four buttons existing after layout.
    ASSERT_TRUE(menu->btnDocument() && menu->btnWifi() && menu->btnSetting() && menu->btnStream());
  }
  ui::ViewController* top() const { return nav->topViewController(); }

  // A virtual clock lets driver.advance move time forward without waiting.
  base::RunLoop loop{base::RunLoop::ClockKind::Virtual};
  testsupport::TestHome home;
  ui::Rect savedScreen = ui::Screen::mainScreen().bounds();
  std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
  // The driver sends touches to this window and advances time on this loop.
  ui::TestDriver driver{*window, &loop};
  std::shared_ptr<StandInScreen> library = std::make_shared<StandInScreen>("library");
  std::shared_ptr<StandInScreen> stream = std::make_shared<StandInScreen>("stream");
  std::shared_ptr<MenuViewController> menu;
  std::shared_ptr<ui::NavigationController> nav;
};

TEST_F(MenuTest, EachButtonOpensItsRegisteredScreen) {
  registerStandIns();
  show();
  struct Row {
    ui::Button* button;
    ui::ViewController* opened;
    std::vector<int> pages;
  };
  // Pages accumulate because the same library screen is reused: Documents adds 0, Wifi 3, Settings
  // 4, and Streams adds none because it opens the stream page.
  const Row rows[] = {
      {menu->btnDocument().get(), library.get(), {0}},
      {menu->btnWifi().get(), library.get(), {0, 3}},
      {menu->btnSetting().get(), library.get(), {0, 3, 4}},
      {menu->btnStream().get(), stream.get(), {0, 3, 4}},
  };
  for (const Row& row : rows) {
    ASSERT_TRUE(driver.tap(row.button));
    // One second of virtual time lets the push animation finish before the top screen is checked.
    driver.advance(1);
    EXPECT_EQ(top(), row.opened);
    EXPECT_EQ(library->pages, row.pages);
    // Popping without animation puts the menu back on top for the next row.
    nav->popViewControllerAnimated(false);
    ASSERT_EQ(top(), menu.get());
  }
  // The library screen is made once and kept.
  EXPECT_EQ(menu->startViewController(), library);
  // The radio action shows the library on a page index with no page.
  menu->btnRadioClick(nullptr);
  EXPECT_EQ(top(), library.get());
  // The radio action asks the library screen for page 2.
  EXPECT_EQ(library->pages.back(), 2);
}

TEST_F(MenuTest, AButtonWhoseScreenIsMissingDoesNothing) {
  // No factories are registered here, and the previous test's destructor has cleared any it left.
  show();
  for (ui::Button* button : {menu->btnDocument().get(), menu->btnWifi().get(), menu->btnStream().get()}) {
    ASSERT_TRUE(driver.tap(button));
    driver.advance(1);
    EXPECT_EQ(top(), menu.get());
  }
}

TEST_F(MenuTest, CaptionGlowsFromTouchDownUntilTheMenuAppearsAgain) {
  registerStandIns();
  show();
  const ui::Color white = ui::Color::whiteColor();
  SubtitleLabel& caption = *menu->lbWifi();
  EXPECT_EQ(caption.text(), base::Bundle::main().localizedString("BtnWifi"));
  EXPECT_EQ(caption.textColor(), white);
  EXPECT_EQ(caption.layer().shadowRadius(), 0);

  // Pressed and dragged away: no click, the caption keeps glowing.
  const ui::Point start = ui::TestDriver::visibleCentre(menu->btnWifi().get());
  // The touch starts on the Wifi button and ends at y 470, away from where it started, so no click
  // is sent.
  driver.drag(start, {start.x, 470});
  EXPECT_EQ(top(), menu.get());
  // Glowing means text that is not white, a shadow of the same colour as the text, and a shadow
  // radius of 10.
  EXPECT_NE(caption.textColor(), white);
  EXPECT_EQ(caption.layer().shadowColor(), caption.textColor());
  EXPECT_EQ(caption.layer().shadowRadius(), 10);
  // Only the touched button's caption.
  EXPECT_EQ(menu->lbDoc()->layer().shadowRadius(), 0);

  // Shown again after a visit elsewhere: every caption rests.
  ASSERT_TRUE(driver.tap(menu->btnSetting().get()));
  driver.advance(1);
  nav->popViewControllerAnimated(false);
  driver.advance(1);
  for (SubtitleLabel* label : {menu->lbDoc().get(), menu->lbWifi().get(), menu->lbSetting().get()}) {
    EXPECT_EQ(label->textColor(), white);
    EXPECT_EQ(label->layer().shadowRadius(), 0);
  }
}

TEST_F(MenuTest, PasscodePromptCoversTheMenuOnlyWhenAPasscodeIsSet) {
  std::vector<MenuDestinations::PasscodeRequest> requests;
  MenuDestinations::setPasscodePrompt([&](const MenuDestinations::PasscodeRequest& request) {
    requests.push_back(request);
    return std::make_shared<StandInScreen>("passcode");
  });
  // Off: nothing is asked.
  show();
  // Half a second is well past the 0.1 s delay, so a request would have arrived by now if one were
  // coming.
  driver.advance(0.5);
  EXPECT_TRUE(requests.empty());
  EXPECT_EQ(ui::ViewController::visibleViewController(*window), menu.get());
  // Detaching the root lets the next show start with a new menu.
  ui::ViewController::setRootViewController(*window, nullptr);

  // On: asked once, 0.1 s after loading, with a check of the stored code.
  DataHelper::setUseAppPassword(true);
  DataHelper::setAppCode("2468");
  show();
  // At 0.05 s the prompt is not due yet; after another 0.1 s, 0.15 s in all, it has been
  // requested.
  driver.advance(0.05);
  EXPECT_TRUE(requests.empty());
  driver.advance(0.1);
  ASSERT_EQ(requests.size(), 1u);
  auto* shown = dynamic_cast<StandInScreen*>(ui::ViewController::visibleViewController(*window));
  ASSERT_NE(shown, nullptr) << "the menu is not covered";
  EXPECT_EQ(shown->name, "passcode");
  EXPECT_EQ(requests[0].errorText, base::Bundle::main().localizedString("TxtWrongPassword"));
  // verify accepts only the stored code; a different code and an empty one are both rejected.
  EXPECT_TRUE(requests[0].verify("2468"));
  EXPECT_FALSE(requests[0].verify("1357"));
  EXPECT_FALSE(requests[0].verify(""));
  // Another second brings no second request: the passcode is asked for once per load.
  driver.advance(1);
  EXPECT_EQ(requests.size(), 1u);
}

}  // namespace
