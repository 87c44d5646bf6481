// The passcode screen driven through a window as a user would type: dots,
// what the verify block gets, wrong codes and the pause after them, and
// the application passcode kept only as a hash.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/DataHelper.h"
#include "app/PINViewController.h"
#include "platform/audio/SystemSound.h"
#include "platform/base/Bundle.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "tests/app/TestHome.h"
#include "tests/support/ScreenPixels.h"

namespace {

// Drives a PINViewController on a real window with a run loop on a virtual clock. Every pause of
// the screen is passed with driver->advance rather than waited out, so a 30 s pause costs nothing.
class PINScreenTest : public ::testing::Test {
 protected:
  // Makes the virtual loop the main one and sets English, so prompts such as "Enter the password
  // again" match the texts checked below. Also resets the application's interaction state and the
  // sound counters, and starts as a phone.
  PINScreenTest() {
    loop.makeMain();
    base::Bundle::main().setPreferredLanguages({"en"});
    ui::Application::sharedApplication().reset();
    audio::SystemSound::resetCounts();
    base::Device::current().setKind(base::Device::Kind::Phone);
  }
  ~PINScreenTest() override {
    // The screen is released before the language list and the application state are reset.
    pin.reset();
    base::Bundle::main().setPreferredLanguages({});
    ui::Application::sharedApplication().reset();
  }

  // Presents `screen` from the window's root, as the menu does.
  void present(std::shared_ptr<PINViewController> screen, ui::Rect frame = {0, 0, 320, 480}) {
    // Builds a new root, window and driver on every call, so a table test can present once per
    // case.
    root = std::make_shared<ui::ViewController>("");
    window = std::make_shared<ui::Window>(frame);
    driver = std::make_unique<ui::TestDriver>(*window, &loop);
    ui::ViewController::setRootViewController(*window, root);
    window->makeKeyAndVisible();
    pin = std::move(screen);
    pin->presentFromViewController_animated(*root, false);
    window->layoutIfNeeded();
    // Runs queued work, so the screen is fully shown before anything is typed.
    driver->runPending();
  }
  // Mode 0 creates a code, mode 1 verifies one and mode 2 only shows dots, as the tests below use
  // them.
  std::shared_ptr<PINViewController> presentMode(int mode) {
    auto screen = PINViewController::initWithNibName_bundle_mode("", mode);
    screen->setMessageText("first");
    screen->setErrorText("wrong");
    // The block records every code it receives and answers with accept, so each test picks the
    // verdict.
    screen->setVerifyBlock([this](const std::string& digits) {
      calls.push_back(digits);
      return accept;
    });
    present(screen);
    return screen;
  }
  std::string dots() const {
    std::string out;
    // Four places become a pattern such as "**__": a star for a dot and an underscore for anything
    // else.
    for (auto& label : pin->labels()) out += label->text() == PINViewController::kDot ? "*" : "_";
    return out;
  }
  // The screen counts as closed once the root presents nothing.
  bool closed() const { return root->presentedViewController() == nullptr; }
  bool errorShown() const { return !pin->errorLabel()->isHidden(); }
  void type(const std::string& s) { driver->typeText(s); }

  testsupport::TestHome home;
  base::RunLoop loop{base::RunLoop::ClockKind::Virtual};
  std::shared_ptr<ui::ViewController> root;
  std::shared_ptr<ui::Window> window;
  std::unique_ptr<ui::TestDriver> driver;
  std::shared_ptr<PINViewController> pin;
  std::vector<std::string> calls;
  bool accept = true;
  // Holds the reopened settings across a simulated restart, because DataHelper is given only a raw
  // pointer to it.
  std::unique_ptr<base::UserDefaults> reread;
};

TEST_F(PINScreenTest, TheLayoutGivesFourPlacesAHiddenFieldAndHiddenErrorLine) {
  presentMode(1);
  // The layout must load without error before the outlets are looked at.
  ASSERT_TRUE(pin->layoutError().empty()) << pin->layoutError();
  EXPECT_EQ(pin->labels().size(), 4u);
  EXPECT_TRUE(pin->inputField()->isHidden());
  // The field is hidden but is first responder, so it still receives the typed keys.
  EXPECT_TRUE(pin->inputField()->isFirstResponder());
  EXPECT_EQ(pin->messageLabel()->text(), "first");
  EXPECT_EQ(pin->errorLabel()->text(), "wrong");
  EXPECT_FALSE(errorShown());
  EXPECT_EQ(dots(), "____");
}

TEST_F(PINScreenTest, TakesDigitsOnlyAndAtMostFour) {
  struct Case {
    const char* typed;
    const char* field;
    const char* dots;
  } cases[] = {
      {"1", "1", "*___"},      {"a1b2", "12", "**__"},
      {" 7-8.", "78", "**__"}, {"\u0661\u0662", "", "____"},  // Arabic-Indic digits are not decimal digits here
      {"123", "123", "***_"},  {"12345", "1234", "****"},
  };
  // Each case presents a new screen, so its field starts empty; non-digits are dropped and
  // anything past four digits is refused.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    presentMode(2);  // shows dots, never checks
    type(c.typed);
    EXPECT_EQ(pin->inputField()->text(), c.field);
    EXPECT_EQ(dots(), c.dots);
  }
  EXPECT_TRUE(calls.empty());
}

TEST_F(PINScreenTest, AFifthDigitIsRefusedAndDeletingIsTaken) {
  presentMode(2);
  type("1234");
  // A fifth digit is refused, but a backspace is taken and clears the last dot.
  type("5");
  EXPECT_EQ(pin->inputField()->text(), "1234");
  driver->pressBackspace();
  EXPECT_EQ(pin->inputField()->text(), "123");
  EXPECT_EQ(dots(), "***_");
  EXPECT_TRUE(calls.empty());
}

TEST_F(PINScreenTest, VerifyWrongCodeShowsErrorThenEmptiesFieldAndDots) {
  accept = false;
  presentMode(1);
  // The fourth digit triggers the check at once, with the whole code.
  type("1111");
  EXPECT_EQ(calls, std::vector<std::string>{"1111"});
  EXPECT_TRUE(errorShown());
  // A wrong code gives one vibration and ignores interaction events until the field is emptied.
  EXPECT_EQ(audio::SystemSound::playCount(audio::SystemSound::kVibrate), 1);
  EXPECT_TRUE(ui::Application::sharedApplication().isIgnoringInteractionEvents());
  type("9");  // refused while the field waits to be emptied
  EXPECT_EQ(pin->inputField()->text(), "1111");

  // The first wrong code pauses for 0.3 s; then the field and the dots empty and input returns,
  // while the error line stays up until the next digit.
  driver->advance(0.3);
  EXPECT_EQ(pin->inputField()->text(), "");
  EXPECT_EQ(dots(), "____");
  EXPECT_FALSE(ui::Application::sharedApplication().isIgnoringInteractionEvents());
  EXPECT_FALSE(closed());
  EXPECT_TRUE(errorShown());

  type("2");
  // The next digit hides the error line again.
  EXPECT_FALSE(errorShown());
  EXPECT_EQ(dots(), "*___");
}

TEST_F(PINScreenTest, VerifyAcceptedCodeClosesTheScreenAfterAPause) {
  presentMode(1);
  type("4321");
  EXPECT_EQ(calls, std::vector<std::string>{"4321"});
  EXPECT_FALSE(closed());
  // An accepted code starts the dismissal, but the screen stays presented until its 0.3 s pause
  // ends.
  EXPECT_TRUE(pin->isDismissing());
  driver->advance(0.3);
  EXPECT_TRUE(closed());
  EXPECT_FALSE(ui::Application::sharedApplication().isIgnoringInteractionEvents());
}

// The prompt the menu shows at start-up has a title bar like the other
// passcode prompts, and closes on the right code.
TEST_F(PINScreenTest, StartUpPromptHasItsTitleBarAndClosesOnTheRightCode) {
  // Set up by hand instead of with present(), because the start-up prompt comes wrapped in a
  // navigation controller and is presented modally.
  root = std::make_shared<ui::ViewController>("");
  window = std::make_shared<ui::Window>(ui::Rect{0, 0, 320, 480});
  driver = std::make_unique<ui::TestDriver>(*window, &loop);
  ui::ViewController::setRootViewController(*window, root);
  window->makeKeyAndVisible();
  auto prompt = PINViewController::startupPrompt("Enter the password", "Enter the password", "Wrong password",
                                                 [](const std::string& code) { return code == "2468"; });
  root->presentModalViewController_animated(prompt, false);
  window->layoutIfNeeded();
  driver->runPending();
  // The presented controller is the navigation controller, and the passcode screen is on top of
  // it.
  auto* nav = dynamic_cast<ui::NavigationController*>(root->presentedViewController());
  ASSERT_NE(nav, nullptr);
  EXPECT_FALSE(nav->isNavigationBarHidden());
  auto* screen = dynamic_cast<PINViewController*>(nav->topViewController());
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->title(), "Enter the password");
  EXPECT_EQ(screen->messageLabel()->text(), "Enter the password");
  type("1111");
  // 1.5 s is well past the first wrong code's pause; the count of one shows the code was refused.
  driver->advance(1.5);
  EXPECT_FALSE(closed());
  EXPECT_EQ(screen->wrongCount(), 1);
  type("2468");
  driver->advance(0.5);
  EXPECT_TRUE(closed());
}

TEST_F(PINScreenTest, CreateAsksTwiceAndCallsTheBlockOnceWithTheCode) {
  presentMode(0);
  // In create mode the first entry only changes the message; the block is not called yet.
  type("2580");
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(pin->messageLabel()->text(), "Enter the password again");
  driver->advance(0.3);
  EXPECT_EQ(dots(), "____");
  type("2580");
  // Only the matching second entry reaches the block, and only once.
  EXPECT_EQ(calls, std::vector<std::string>{"2580"});
  driver->advance(0.3);
  EXPECT_TRUE(closed());
}

TEST_F(PINScreenTest, CreateMismatchStartsOverWithTheFirstPrompt) {
  presentMode(0);
  type("1234");
  driver->advance(0.3);
  // A repeat that does not match shows the error, brings back the first message and drops the held
  // first entry, so the next entry counts as a new first one.
  type("5678");
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(errorShown());
  EXPECT_EQ(pin->messageLabel()->text(), "first");
  EXPECT_FALSE(pin->holdsFirstEntry());
  driver->advance(0.3);
  EXPECT_EQ(dots(), "____");
  // A new first entry, then its repeat.
  type("5678");
  driver->advance(0.3);
  type("5678");
  EXPECT_EQ(calls, std::vector<std::string>{"5678"});
}

TEST_F(PINScreenTest, CreateBlockRefusingCountsAsWrong) {
  accept = false;
  presentMode(0);
  type("1234");
  driver->advance(0.3);
  type("1234");
  // The block is called once and refuses, so the screen shows the error and stays open, as after
  // any wrong code.
  EXPECT_EQ(calls.size(), 1u);
  EXPECT_TRUE(errorShown());
  driver->advance(0.3);
  EXPECT_FALSE(closed());
}

TEST_F(PINScreenTest, WrongCodesInARowWaitLongerAndLonger) {
  struct Case {
    int wrong;
    double seconds;
  } table[] = {{1, 0.3}, {2, 0.3}, {3, 1}, {4, 2}, {5, 4}, {7, 16}, {8, 30}, {1000, 30}};
  for (const Case& c : table) EXPECT_DOUBLE_EQ(PINViewController::wrongDelaySeconds(c.wrong), c.seconds) << c.wrong;

  accept = false;
  presentMode(1);
  for (int i = 0; i < 2; ++i) {
    type("0000");
    driver->advance(0.3);
    EXPECT_EQ(pin->inputField()->text(), "");
  }
  type("0000");
  EXPECT_EQ(pin->wrongCount(), 3);
  // At 0.9 s into the third wrong code's 1 s pause input is still refused; at 1.0 s the field
  // empties.
  driver->advance(0.9);
  type("1");
  EXPECT_EQ(pin->inputField()->text(), "0000") << "still waiting after the third wrong code";
  EXPECT_TRUE(ui::Application::sharedApplication().isIgnoringInteractionEvents());
  driver->advance(0.1);
  EXPECT_EQ(pin->inputField()->text(), "");
  type("0000");
  // The fourth wrong code holds the field for its 2 s pause.
  driver->advance(1.9);
  EXPECT_EQ(pin->inputField()->text(), "0000");
  driver->advance(0.1);
  EXPECT_EQ(pin->inputField()->text(), "");
}

// The count of wrong codes and the time of the last one are in the
// settings file at once, so neither a restart nor a kill gives quick
// guesses again; the right code clears them.
TEST_F(PINScreenTest, TheGrowingPauseHoldsAcrossARestart) {
  DataHelper::setAppCode("2580");
  present(PINViewController::appPasscodeScreen(PINViewController::AppPasscodeUse::Check));
  // Six wrong codes in a row, each pause waited out except the last, leave the sixth code's 8 s
  // pause running when the run is dropped.
  for (int wrong = 1; wrong <= 6; ++wrong) {
    type("0000");
    if (wrong < 6) driver->advance(PINViewController::wrongDelaySeconds(wrong));
  }
  EXPECT_EQ(pin->wrongCount(), 6);

  // The next run reads the settings file as the killed one left it.
  auto restart = [this] {
    pin.reset();
    ui::Application::sharedApplication().reset();
    reread = home.reopenDefaults();
    DataHelper::setUserDefaults(reread.get());
    present(PINViewController::appPasscodeScreen(PINViewController::AppPasscodeUse::Check));
  };
  restart();
  EXPECT_EQ(pin->wrongCount(), 6);
  EXPECT_TRUE(pin->isWaiting());
  type("2580");
  EXPECT_EQ(pin->inputField()->text(), "") << "no digit is taken during the pause";
  // The sixth code's 8 s pause goes on after the restart: the screen is still waiting at 7.5 s and
  // free at 8.1 s.
  driver->advance(7.5);
  EXPECT_TRUE(pin->isWaiting());
  driver->advance(0.6);
  EXPECT_FALSE(pin->isWaiting());
  type("1111");  // the seventh in a row waits 16 s
  EXPECT_EQ(pin->wrongCount(), 7);
  // At 15.5 s of the 16 s pause the field still holds the wrong code.
  driver->advance(15.5);
  EXPECT_EQ(pin->inputField()->text(), "1111");

  restart();
  // A restart during the pause keeps waiting; once it ends, the right code closes the screen, and
  // the next restart finds the count at zero with no pause.
  EXPECT_TRUE(pin->isWaiting());
  driver->advance(16);
  type("2580");
  driver->advance(0.3);
  EXPECT_TRUE(closed());
  restart();
  EXPECT_EQ(pin->wrongCount(), 0);
  EXPECT_FALSE(pin->isWaiting());
  // Points DataHelper back at the home's own store before reread is destroyed with the fixture.
  DataHelper::setUserDefaults(&home.defaults());
}

TEST_F(PINScreenTest, AppPasscodeIsStoredAndCheckedOnlyAsAHash) {
  // In create mode the code is entered twice; the result is an argon2id hash without the digits,
  // the app password turned on, and the same hash in the file.
  present(PINViewController::appPasscodeScreen(PINViewController::AppPasscodeUse::Create));
  EXPECT_EQ(pin->title(), "Set a password");
  type("2580");
  driver->advance(0.3);
  type("2580");
  driver->advance(0.3);
  EXPECT_TRUE(closed());
  EXPECT_TRUE(DataHelper::useAppPassword());
  const std::string stored = home.defaults().stringForKey("appcode").value_or("");
  EXPECT_NE(stored.find("$argon2id$"), std::string::npos);
  EXPECT_EQ(stored.find("2580"), std::string::npos);
  EXPECT_EQ(home.reopenDefaults()->stringForKey("appcode").value_or(""), stored);

  present(PINViewController::appPasscodeScreen(PINViewController::AppPasscodeUse::Check));
  type("1111");
  driver->advance(0.3);
  EXPECT_FALSE(closed());
  type("2580");
  driver->advance(0.3);
  EXPECT_TRUE(closed());
  EXPECT_TRUE(DataHelper::useAppPassword());

  // In turn-off mode a wrong code leaves the password on; the right code closes the screen and
  // turns it off.
  present(PINViewController::appPasscodeScreen(PINViewController::AppPasscodeUse::TurnOff));
  type("0000");
  driver->advance(0.3);
  EXPECT_TRUE(DataHelper::useAppPassword());
  type("2580");
  driver->advance(0.3);
  EXPECT_TRUE(closed());
  EXPECT_FALSE(DataHelper::useAppPassword());
}

TEST_F(PINScreenTest, RotatesOnlyToLandscapeOnAPadAndPortraitOnAPhone) {
  auto screen = PINViewController::initWithNibName_bundle_mode("", 1);
  // The screen never rotates on its own; the orientations allowed depend on the kind: portrait
  // only on a phone, landscape only on a pad.
  EXPECT_FALSE(screen->shouldAutorotate());
  using O = ui::InterfaceOrientation;
  EXPECT_TRUE(screen->shouldAutorotateToInterfaceOrientation(O::Portrait));
  EXPECT_FALSE(screen->shouldAutorotateToInterfaceOrientation(O::LandscapeLeft));
  base::Device::current().setKind(base::Device::Kind::Pad);
  EXPECT_FALSE(screen->shouldAutorotateToInterfaceOrientation(O::Portrait));
  EXPECT_TRUE(screen->shouldAutorotateToInterfaceOrientation(O::LandscapeLeft));
  EXPECT_TRUE(screen->shouldAutorotateToInterfaceOrientation(O::LandscapeRight));
}

// Renders both device kinds with two digits typed: the first two places
// show a white dot at their centre, the other two stay the surface colour.
// PETREL_SCREENSHOT_DIR, when set, keeps the pictures for a look.
TEST_F(PINScreenTest, RendersDotsInThePlacesOnPhoneAndPad) {
  // Each device kind gets its own window frame; pixels are read at scale 2 at each place's centre,
  // converted to window coordinates.
  for (const testsupport::DeviceScreen& k : testsupport::kDeviceScreens) {
    SCOPED_TRACE(k.name);
    base::Device::current().setKind(k.kind);
    present(PINViewController::appPasscodeScreen(PINViewController::AppPasscodeUse::Check), k.frame);
    type("12");
    cairo_surface_t* surface = ui::Renderer::renderToSurface(*window, 2);
    ASSERT_TRUE(surface);
    for (size_t i = 0; i < 4; ++i) {
      auto& label = *pin->labels()[i];
      const ui::Point c = label.convertPoint_toView({label.bounds().midX(), label.bounds().midY()}, nullptr);
      const uint32_t pixel = testsupport::rgbAt(surface, c, 2);
      if (i < 2) {
        EXPECT_EQ(pixel, 0xffffffu) << "place " << i;
      } else {
        EXPECT_EQ(pixel, 0x2c2c2eu) << "place " << i;
      }
    }
    testsupport::keepScreenshot(surface, std::string("pin-") + k.name);
    // The surface returned by renderToSurface is destroyed here, after its screenshot is kept.
    cairo_surface_destroy(surface);
  }
}

}  // namespace
