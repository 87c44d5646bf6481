// Animations, the application's flags, screens and interface rotation.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <set>
#include <thread>

#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/AnimationClock.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace {

using namespace ui;

// The loop runs on a virtual clock, so advance moves time without waiting. The destructor resets
// the presentation flag, the shared application and the external screens, which are global and
// would otherwise carry over into later tests.
class AppFixture : public ::testing::Test {
 protected:
  AppFixture() { loop.makeMain(); }
  ~AppFixture() override {
    AnimationClock::setPresented(false);
    Application::sharedApplication().reset();
    Screen::disconnectAllExternalScreens();
  }
  base::RunLoop loop{base::RunLoop::ClockKind::Virtual};
};

TEST_F(AppFixture, AnimatedChangesHoldAtOnceAndCompleteOnTheNextTurn) {
  auto v = std::make_shared<View>(Rect(0, 0, 10, 10));
  std::vector<std::string> stopped;
  View::beginAnimations_context("FadeAni", nullptr);
  View::setAnimationDuration(1.0);
  View::setAnimationDidStopHandler([&](const std::string& name, bool finished) {
    EXPECT_TRUE(finished);
    stopped.push_back(name);
  });
  v->setAlpha(0);
  View::commitAnimations();
  EXPECT_DOUBLE_EQ(v->alpha(), 0);  // the model value is final right away
  // The stop handler runs on the next turn of the loop, never during the commit.
  EXPECT_TRUE(stopped.empty());     // never inside the commit
  loop.runPending();
  EXPECT_EQ(stopped, (std::vector<std::string>{"FadeAni"}));

  bool done = false;
  // The block form behaves the same way: the change applies at once and the completion waits for
  // the next turn.
  View::animateWithDuration_animations_completion(
      0.3, [&] { v->setHidden(true); }, [&](bool) { done = true; });
  EXPECT_TRUE(v->isHidden());
  loop.runPending();
  EXPECT_TRUE(done);
}

TEST_F(AppFixture, OnScreenAnimationsCompleteAfterTheirDurationAndDelay) {
  // Presented animations run over time on the loop's clock, unlike the headless ones above, which
  // finish on the next turn.
  AnimationClock::setPresented(true);
  bool done = false;
  View::beginAnimations_context("panel", nullptr);
  View::setAnimationDuration(0.3);
  View::setAnimationDelay(0.2);
  View::setAnimationDidStopHandler([&](const std::string&, bool) { done = true; });
  View::commitAnimations();
  loop.runPending();
  // Delay plus duration is 0.2 + 0.3 s = 500 ms, so 499 ms is one millisecond short and the next
  // millisecond completes it.
  loop.advance(std::chrono::milliseconds(499));
  EXPECT_FALSE(done);
  loop.advance(std::chrono::milliseconds(1));
  EXPECT_TRUE(done);
  // Nested blocks keep their own settings.
  std::vector<std::string> order;
  View::beginAnimations_context("outer", nullptr);
  View::setAnimationDuration(1.0);
  View::setAnimationDidStopHandler([&](const std::string& n, bool) { order.push_back(n); });
  View::beginAnimations_context("inner", nullptr);
  View::setAnimationDuration(0.1);
  View::setAnimationDidStopHandler([&](const std::string& n, bool) { order.push_back(n); });
  View::commitAnimations();
  View::commitAnimations();
  loop.advance(std::chrono::seconds(2));
  EXPECT_EQ(order, (std::vector<std::string>{"inner", "outer"}));
}

TEST_F(AppFixture, OnScreenTheAlphaAndCentreMoveBetweenOldAndNewValues) {
  AnimationClock::setPresented(true);
  auto window = std::make_shared<Window>(Rect(0, 0, 200, 200));
  auto v = std::make_shared<View>(Rect(0, 0, 20, 20));
  window->addSubview(v);
  // Dividing the clock count by 1e6 gives seconds, the unit the tick calls below use.
  const double t0 = loop.now().count() / 1e6;
  View::beginAnimations_context("slide", nullptr);
  View::setAnimationDuration(1.0);
  v->setAlpha(0);
  v->setCenter({110, 10});
  View::commitAnimations();
  // The model is final; the picture starts from the old values.
  EXPECT_DOUBLE_EQ(v->alpha(), 0);
  EXPECT_DOUBLE_EQ(v->presentationAlpha(), 1);
  EXPECT_EQ(v->presentationCenter(), (Point{10, 10}));
  EXPECT_EQ(AnimationClock::activeCount(), 1u);
  // Half way through the 1 s run, alpha 1 to 0 gives 0.5, and x 10 to 110 gives 60, because a
  // symmetric easing passes the midpoint at half time.
  AnimationClock::tick(t0 + 0.5);  // half way (the easing is symmetric)
  EXPECT_NEAR(v->presentationAlpha(), 0.5, 1e-9);
  EXPECT_NEAR(v->presentationCenter().x, 60, 1e-9);
  // tick may be handed an earlier time. At a quarter of the run the eased progress is below 0.25,
  // so alpha is still above 0.75.
  AnimationClock::tick(t0 + 0.25);
  EXPECT_GT(v->presentationAlpha(), 0.75);  // eased: slow at the start
  // The frame timer runs it to the end and stops.
  loop.advance(std::chrono::milliseconds(1100));
  EXPECT_EQ(AnimationClock::activeCount(), 0u);
  EXPECT_DOUBLE_EQ(v->presentationAlpha(), 0);
  EXPECT_EQ(v->presentationCenter(), (Point{110, 10}));
  // A plain change ends a running animation at once.
  View::beginAnimations_context("back", nullptr);
  v->setAlpha(1);
  View::commitAnimations();
  EXPECT_EQ(AnimationClock::activeCount(), 1u);
  // Setting alpha outside an animation block ends the running animation, and the picture jumps to
  // the model value.
  v->setAlpha(0.3);
  EXPECT_EQ(AnimationClock::activeCount(), 0u);
  EXPECT_DOUBLE_EQ(v->presentationAlpha(), 0.3);
}

TEST_F(AppFixture, HeadlessChangesShowAtOnce) {
  auto v = std::make_shared<View>(Rect(0, 0, 20, 20));
  View::beginAnimations_context("fade", nullptr);
  View::setAnimationDuration(1.0);
  v->setAlpha(0.2);
  View::commitAnimations();
  // Without setPresented(true) nothing is registered with the clock, and the picture takes the new
  // value at once.
  EXPECT_EQ(AnimationClock::activeCount(), 0u);
  EXPECT_DOUBLE_EQ(v->presentationAlpha(), 0.2);
}

TEST_F(AppFixture, FlagsAndOpenedAddressesAreKept) {
  auto& app = Application::sharedApplication();
  app.setStatusBarHidden(true);
  app.setIdleTimerDisabled(true);
  app.setStatusBarStyle(StatusBarStyle::BlackTranslucent);
  EXPECT_TRUE(app.isStatusBarHidden());
  // A hidden status bar reports a height of 0.
  EXPECT_EQ(app.statusBarHeight(), 0);
  EXPECT_TRUE(app.isIdleTimerDisabled());
  std::vector<std::string> handed;
  app.setURLOpener([&](const std::string& u) {
    handed.push_back(u);
    return true;
  });
  // The address goes to the opener exactly as given, space included.
  EXPECT_TRUE(app.openURL("https://example.invalid/app?id=1 2"));
  // An empty address is refused and is not recorded.
  EXPECT_FALSE(app.openURL(""));
  EXPECT_EQ(app.openedURLs(), (std::vector<std::string>{"https://example.invalid/app?id=1 2"}));
  EXPECT_EQ(handed, app.openedURLs());
  // reset returns the flags to their defaults and forgets every opened address.
  app.reset();
  EXPECT_FALSE(app.isStatusBarHidden());
  EXPECT_TRUE(app.openedURLs().empty());
}

TEST_F(AppFixture, RotatingTheInterfaceTurnsTheWindowContent) {
  auto window = std::make_shared<Window>(Rect(0, 0, 768, 1024));
  auto content = std::make_shared<View>(window->bounds());
  window->addSubview(content);
  window->makeKeyAndVisible();
  auto& app = Application::sharedApplication();
  app.setStatusBarOrientation(InterfaceOrientation::LandscapeRight);
  EXPECT_EQ(app.statusBarOrientation(), InterfaceOrientation::LandscapeRight);
  // In landscape the content's bounds swap to 1024 by 768, while its frame in the window stays 768
  // by 1024, turned a quarter.
  EXPECT_EQ(content->bounds(), Rect(0, 0, 1024, 768));
  const Rect f = content->frame();
  EXPECT_NEAR(f.width(), 768, 1e-9);
  EXPECT_NEAR(f.height(), 1024, 1e-9);
  // Landscape right: the content's top-left corner is at the screen's top-right.
  const Point corner = content->convertPoint_toView({0, 0}, window.get());
  EXPECT_NEAR(corner.x, 768, 1e-9);
  EXPECT_NEAR(corner.y, 0, 1e-9);
  app.setStatusBarOrientation(InterfaceOrientation::Portrait);
  // Back in portrait the turn is undone, and the frame again equals the window's bounds.
  EXPECT_EQ(content->frame(), window->bounds());
}

TEST_F(AppFixture, ExternalScreensComeAndGoWithNotifications) {
  std::vector<std::string> seen;
  auto& centre = base::NotificationCenter::defaultCenter();
  const auto a = centre.addObserver(this, Screen::kDidConnectNotification, [&](const base::Notification& n) {
    // The notification's object is the Screen, which reports the two modes it was connected with.
    seen.push_back(std::string("connect ") + std::to_string((*n.objectAs<Screen*>())->availableModes().size()));
  });
  const auto b = centre.addObserver(this, Screen::kDidDisconnectNotification, [&](const base::Notification& n) {
    // The width is read at disconnect time, so it shows the 720 mode chosen below rather than the
    // first mode.
    seen.push_back(std::string("disconnect ") + std::to_string(int((*n.objectAs<Screen*>())->bounds().width())));
  });
  Screen* tv = Screen::connectExternalScreen({{{1280, 720}, 1}, {{720, 480}, 1}});
  ASSERT_EQ(Screen::screens().size(), 2u);
  // The main screen stays first in the list.
  EXPECT_EQ(Screen::screens()[0], &Screen::mainScreen());
  EXPECT_EQ(tv->currentMode().size, (Size{1280, 720}));
  tv->setCurrentMode(tv->availableModes()[1]);
  EXPECT_EQ(tv->bounds(), Rect(0, 0, 720, 480));
  Screen::disconnectExternalScreen(tv);
  EXPECT_EQ(Screen::screens().size(), 1u);
  EXPECT_EQ(seen, (std::vector<std::string>{"connect 2", "disconnect 720"}));
  // The observers are removed here because their callbacks capture locals of this test.
  centre.removeObserver(a);
  centre.removeObserver(b);
}

TEST_F(AppFixture, BrightnessIsAClampedValue) {
  Screen& main = Screen::mainScreen();
  const double before = main.brightness();
  const std::pair<double, double> cases[] = {{0.3, 0.3}, {-1, 0}, {2, 1}};
  for (auto [in, out] : cases) {
    // Brightness is clamped into 0 to 1, so -1 reads back as 0 and 2 as 1.
    main.setBrightness(in);
    EXPECT_DOUBLE_EQ(main.brightness(), out);
  }
  // The main screen outlives the test, so its brightness is put back.
  main.setBrightness(before);
}

TEST_F(AppFixture, DeviceOrientationChangesAreAnnouncedOnce) {
  Device& device = Device::currentDevice();
  int posts = 0;
  auto& centre = base::NotificationCenter::defaultCenter();
  const auto id =
      centre.addObserver(this, Device::kOrientationDidChangeNotification, [&](const base::Notification&) { ++posts; });
  device.setOrientation(DeviceOrientation::LandscapeLeft);
  // Setting the same orientation again posts nothing.
  device.setOrientation(DeviceOrientation::LandscapeLeft);
  EXPECT_EQ(posts, 1);
  EXPECT_TRUE(Device::isLandscape(device.orientation()));
  device.setOrientation(DeviceOrientation::Portrait);
  EXPECT_EQ(posts, 2);
  centre.removeObserver(id);
}

TEST_F(AppFixture, DeviceOrientationIsReadByAnotherThreadWhileTheMainThreadTurnsIt) {
  // The video view reads the orientation on the display thread as it draws.
  Device& device = Device::currentDevice();
  const DeviceOrientation before = device.orientation();
  // Puts the global device's orientation back when the test ends, whether or not its expectations
  // held.
  struct Restore {
    Device& device;
    DeviceOrientation orientation;
    ~Restore() { device.setOrientation(orientation); }
  } restore{device, before};

  const DeviceOrientation turns[] = {DeviceOrientation::LandscapeLeft, DeviceOrientation::Portrait,
                                     DeviceOrientation::LandscapeRight, DeviceOrientation::PortraitUpsideDown};
  std::atomic<bool> started{false}, done{false};
  std::set<DeviceOrientation> seen;
  std::thread display([&] {
    // Letting the reader start before any write means the reads overlap the turns below.
    started = true;
    while (!done) seen.insert(device.orientation());
    // This read follows the reader's load of done=true, and every write came before that store, so
    // it sees turns[3], the last value set.
    seen.insert(device.orientation());
  });
  while (!started) std::this_thread::yield();
  for (int round = 0; round < 200; ++round)
    for (DeviceOrientation o : turns) device.setOrientation(o);
  done = true;
  display.join();

  EXPECT_TRUE(seen.count(turns[3])) << "the last orientation set is seen";
  // Every value read must be one that was actually set or the starting one, never some other
  // value.
  for (DeviceOrientation o : seen)
    EXPECT_TRUE(o == before || std::find(std::begin(turns), std::end(turns), o) != std::end(turns)) << int(o);
}

}  // namespace
