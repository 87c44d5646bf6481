// The on-screen window: SDL's offscreen driver (GL without a display) and a
// real X server (Xvfb started here).

#include <GLES2/gl2.h>
#include <SDL.h>
#include <array>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "tests/platform/ui/XWindowPixel.h"
#include "tests/support/XvfbServer.h"
#include "platform/base/Lifecycle.h"
#include "platform/base/RunLoop.h"
#include "platform/gl/Context.h"
#include "platform/gl/CurrentContext.h"
#include "platform/ui/Application.h"
#include "platform/ui/AutoRotator.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowHost.h"
#include "tests/support/ScopedGlobals.h"
#include "tests/support/Subprocess.h"

namespace {

using namespace ui;

// Stands in for a video view: paints its pixels green with GL.
class GreenSurface : public View {
 public:
  using View::View;
  bool hasExternalContent() const override { return true; }
  void drawExternalContentGL(const Rect& px, Size fb) override {
    glEnable(GL_SCISSOR_TEST);
    glScissor(static_cast<int>(px.x()), static_cast<int>(fb.height - px.maxY()), static_cast<int>(px.width()),
              static_cast<int>(px.height()));
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    ++draws;
  }
  int draws = 0;
};

// Stands in for a video view that knows what of it changed: paints its
// whole area in one colour, keeping to the frame's scissor box, and
// answers the patch as its damage once told that only the patch changed.
class PatchSurface : public View {
 public:
  using View::View;
  bool hasExternalContent() const override { return true; }
  bool externalContentIsOpaque() const override { return true; }
  Rect externalContentDamage(const Rect& px, Size) override {
    const Rect damage = patchOnly ? patch : (changed ? px : Rect{});
    changed = patchOnly = false;
    return damage;
  }
  void drawExternalContentGL(const Rect& px, Size fb) override {
    GLint box[4] = {int(px.x()), int(fb.height - px.maxY()), int(px.width()), int(px.height())};
    if (glIsEnabled(GL_SCISSOR_TEST)) glGetIntegerv(GL_SCISSOR_BOX, box);
    glEnable(GL_SCISSOR_TEST);
    glScissor(box[0], box[1], box[2], box[3]);
    glClearColor(color[0], color[1], color[2], 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
  }
  void paint(std::array<float, 3> c, bool onlyThePatch) {
    color = c;
    (onlyThePatch ? patchOnly : changed) = true;
    if (window()) window()->invalidateRect({});  // a frame, with nothing of the tree changed
  }
  std::array<float, 3> color{1, 0, 0};
  Rect patch;  // window pixels
  bool changed = true, patchOnly = false;
};

struct Pixel {
  int r, g, b;
};

class WindowedFixture : public ::testing::Test {
 protected:
  WindowedFixture() { loop.makeMain(); }
  ~WindowedFixture() override {
    host.reset();
    Application::sharedApplication().reset();
  }
  void openHost(Size size, int scale) {
    WindowHost::Options o;
    o.size = size;
    o.scale = scale;
    host = std::make_unique<WindowHost>(loop, lifecycle, o);
    host->open();
    ASSERT_FALSE(host->isHeadless()) << "no OpenGL ES window from SDL driver " << (SDL_GetCurrentVideoDriver() ?: "?");
  }
  Pixel at(const std::vector<uint8_t>& rgba, int w, int x, int y) {
    const uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
    return {p[0], p[1], p[2]};
  }
  void runFor(std::chrono::milliseconds d) { loop.runFor(d); }
  void push(SDL_Event e) {
    SDL_PushEvent(&e);
    host->processEvents();
  }
  SDL_Event mouse(Uint32 type, int x, int y, int clicks = 1) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
      e.motion.x = x, e.motion.y = y;
    } else {
      e.button.button = SDL_BUTTON_LEFT, e.button.x = x, e.button.y = y, e.button.clicks = static_cast<Uint8>(clicks);
    }
    return e;
  }

  base::RunLoop loop;
  base::Lifecycle lifecycle{loop};
  std::unique_ptr<WindowHost> host;
};

// A real X server of the test's own (Xvfb), through SDL's X11 driver.
class RealXWindow : public WindowedFixture {
 protected:
  void SetUp() override { ASSERT_TRUE(xvfb.running()) << xvfb.log(); }
  // The window goes before its server.
  void TearDown() override { host.reset(); }

  testsupport::XvfbServer xvfb;
  testsupport::ScopedEnv display{"DISPLAY", xvfb.display()};
  testsupport::ScopedEnv driver{"SDL_VIDEODRIVER", "x11"};
};

// An X server with two screens: SDL reports two displays.
class TwoDisplayXWindow : public WindowedFixture {
 protected:
  void SetUp() override { ASSERT_TRUE(xvfb.running()) << xvfb.log(); }
  void TearDown() override { host.reset(); }

  testsupport::XvfbServer xvfb{{"640x480x24", "800x600x24"}};
  testsupport::ScopedEnv display{"DISPLAY", xvfb.display()};
  testsupport::ScopedEnv driver{"SDL_VIDEODRIVER", "x11"};
};

class OffscreenWindow : public WindowedFixture {
 protected:
  testsupport::ScopedEnv driver{"SDL_VIDEODRIVER", "offscreen"};
};

TEST_F(OffscreenWindow, ExternalPixelsGoUnderTheDrawnTree) {
  openHost({40, 30}, 2);
  Window& w = host->window();
  auto video = std::make_shared<GreenSurface>(Rect(20, 0, 20, 30));
  auto bar = std::make_shared<View>(Rect(0, 0, 40, 10));
  bar->setBackgroundColor(Color::colorWithRed_green_blue_alpha(1, 0, 0, 0.5));  // over the video too
  auto left = std::make_shared<View>(Rect(0, 10, 20, 20));
  left->setBackgroundColor(Color::blueColor());
  w.addSubview(video);
  w.addSubview(bar);
  w.addSubview(left);
  std::vector<uint8_t> px;
  int width = 0, height = 0;
  ASSERT_TRUE(host->capture(px, width, height));
  ASSERT_EQ(width, 80);
  ASSERT_EQ(height, 60);
  auto near = [](Pixel p, Pixel q) {
    return std::abs(p.r - q.r) <= 2 && std::abs(p.g - q.g) <= 2 && std::abs(p.b - q.b) <= 2;
  };
  EXPECT_TRUE(near(at(px, width, 10, 40), {0, 0, 255}));   // drawn view, colours in order
  EXPECT_TRUE(near(at(px, width, 60, 40), {0, 255, 0}));   // the video through the hole
  EXPECT_TRUE(near(at(px, width, 60, 5), {128, 127, 0}));  // half red over the video
  EXPECT_TRUE(near(at(px, width, 10, 5), {128, 0, 0}));    // half red over black
  EXPECT_GE(video->draws, 1);
}

// The drawn tree goes over external pixels only where it covers anything:
// a view moving, appearing or going away over them shows at once.
TEST_F(OffscreenWindow, TheDrawnTreeFollowsEachChangeOverExternalPixels) {
  openHost({200, 100}, 1);  // several tiles of the tree
  auto video = std::make_shared<GreenSurface>(Rect(0, 0, 200, 100));
  host->window().addSubview(video);
  auto box = std::make_shared<View>(Rect(10, 10, 20, 20));
  box->setBackgroundColor(Color::redColor());
  std::vector<uint8_t> px;
  int width = 0, height = 0;
  auto red = [&](int x, int y) { return at(px, width, x, y).r == 255 && at(px, width, x, y).g == 0; };
  auto green = [&](int x, int y) { return at(px, width, x, y).r == 0 && at(px, width, x, y).g == 255; };

  ASSERT_TRUE(host->capture(px, width, height));
  EXPECT_TRUE(green(20, 20) && green(160, 70)) << "nothing drawn over the video yet";
  host->window().addSubview(box);
  ASSERT_TRUE(host->capture(px, width, height));
  EXPECT_TRUE(red(20, 20)) << "a view appears over the video";
  EXPECT_TRUE(green(160, 70));
  box->setFrame(Rect(150, 60, 20, 20));  // into a tile that was clear
  ASSERT_TRUE(host->capture(px, width, height));
  EXPECT_TRUE(green(20, 20)) << "its old place shows the video again";
  EXPECT_TRUE(red(160, 70)) << "it shows in its new place";
  box->removeFromSuperview();
  ASSERT_TRUE(host->capture(px, width, height));
  EXPECT_TRUE(green(160, 70)) << "gone";
}

TEST_F(OffscreenWindow, AnIdleWindowPresentsNoFramesAndAChangePresentsOne) {
  openHost({40, 30}, 1);
  auto v = std::make_shared<View>(Rect(0, 0, 10, 10));
  host->window().addSubview(v);
  runFor(std::chrono::milliseconds(100));
  const long settled = host->framesPresented();
  runFor(std::chrono::milliseconds(200));
  EXPECT_EQ(host->framesPresented(), settled);
  v->setBackgroundColor(Color::redColor());
  v->setCenter({20, 20});  // two changes, one frame
  runFor(std::chrono::milliseconds(100));
  EXPECT_EQ(host->framesPresented(), settled + 1);
}

TEST_F(OffscreenWindow, MouseIsOneTouchKeysTypeAndQuitTerminates) {
  openHost({200, 100}, 2);
  auto button = Button::buttonWithType(ButtonType::Custom);
  button->setFrame(Rect(0, 0, 100, 50));
  std::vector<int> taps;
  button->addTarget_action_forControlEvents(
      nullptr, [&](Control*, Event* e) { taps.push_back(e->allTouches().front()->tapCount()); },
      ControlEventTouchUpInside);
  auto field = std::make_shared<TextField>(Rect(100, 0, 100, 50));
  host->window().addSubview(button);
  host->window().addSubview(field);
  // Pixels are halved into points: (100,50) px is (50,25) pt, inside the button.
  push(mouse(SDL_MOUSEBUTTONDOWN, 100, 50));
  push(mouse(SDL_MOUSEMOTION, 120, 60));
  push(mouse(SDL_MOUSEBUTTONUP, 120, 60));
  push(mouse(SDL_MOUSEBUTTONDOWN, 100, 50, 2));
  push(mouse(SDL_MOUSEBUTTONUP, 100, 50, 2));
  EXPECT_EQ(taps, (std::vector<int>{1, 2}));
  // Motion without a press is no touch.
  push(mouse(SDL_MOUSEMOTION, 10, 10));
  EXPECT_EQ(host->window().activeTouchCount(), 0u);

  ASSERT_TRUE(field->becomeFirstResponder());
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  std::snprintf(text.text.text, sizeof(text.text.text), "%s", "hé");
  push(text);
  SDL_Event back{};
  back.type = SDL_KEYDOWN;
  back.key.keysym.sym = SDLK_BACKSPACE;
  push(back);
  EXPECT_EQ(field->text(), "h");

  SDL_Event quit{};
  quit.type = SDL_QUIT;
  push(quit);
  EXPECT_TRUE(lifecycle.isTerminating());
}

TEST_F(OffscreenWindow, FocusLossAndReturnAreResignAndBecomeActiveOnce) {
  openHost({40, 30}, 1);
  std::vector<bool> heard;
  Application::sharedApplication().setActivityObserver([&](bool active) { heard.push_back(active); });
  auto focus = [&](Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    e.window.windowID = SDL_GetWindowID(SDL_GetWindowFromID(1));
    push(e);
  };
  focus(SDL_WINDOWEVENT_FOCUS_LOST);
  EXPECT_FALSE(Application::sharedApplication().isActive());
  focus(SDL_WINDOWEVENT_FOCUS_LOST);  // a repeat is no second resign
  focus(SDL_WINDOWEVENT_FOCUS_GAINED);
  EXPECT_TRUE(Application::sharedApplication().isActive());
  EXPECT_EQ(heard, (std::vector<bool>{false, true}));
}

// Takes remote-control events while first responder.
class MediaKeyReceiver : public ViewController {
 public:
  MediaKeyReceiver() : ViewController(std::string()) {}
  bool canBecomeFirstResponder() override { return true; }
  void remoteControlReceivedWithEvent(Event* event) override { received.push_back(int(event->subtype())); }
  std::vector<int> received;
};

TEST_F(OffscreenWindow, MediaKeysBecomeRemoteControlEventsAndCtrlArrowsTurnTheDevice) {
  openHost({40, 30}, 1);
  auto& app = Application::sharedApplication();
  app.beginReceivingRemoteControlEvents();
  auto player = std::make_shared<MediaKeyReceiver>();
  ViewController::setRootViewController(host->window(), player);
  ASSERT_TRUE(player->becomeFirstResponder());
  auto key = [](SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    return e;
  };
  for (SDL_Keycode k : {SDLK_AUDIOPLAY, SDLK_AUDIOSTOP, SDLK_AUDIONEXT, SDLK_AUDIOPREV, SDLK_a}) push(key(k));
  EXPECT_EQ(player->received, (std::vector<int>{103, 102, 104, 105}));
  EXPECT_EQ(WindowHost::remoteControlSubtypeForKey(SDLK_SPACE), EventSubtype::None);

  push(key(SDLK_RIGHT, KMOD_LCTRL));
  EXPECT_EQ(Device::currentDevice().orientation(), DeviceOrientation::LandscapeRight);
  EXPECT_EQ(app.statusBarOrientation(), InterfaceOrientation::LandscapeLeft);
  push(key(SDLK_LEFT, KMOD_RCTRL));
  EXPECT_EQ(app.statusBarOrientation(), InterfaceOrientation::Portrait);
  push(key(SDLK_LEFT));  // without Ctrl: no turn
  EXPECT_EQ(Device::currentDevice().orientation(), DeviceOrientation::Portrait);
  ViewController::setRootViewController(host->window(), nullptr);
}

TEST_F(OffscreenWindow, LowBrightnessDimsTheVideoToo) {
  openHost({40, 30}, 1);
  auto video = std::make_shared<GreenSurface>(host->window().bounds());
  host->window().addSubview(video);
  Screen::mainScreen().setBrightness(0.5);
  std::vector<uint8_t> px;
  int width = 0, height = 0;
  const bool captured = host->capture(px, width, height);
  Screen::mainScreen().setBrightness(1);
  ASSERT_TRUE(captured);
  EXPECT_NEAR(at(px, width, 20, 15).g, 153, 2);  // green under black at 0.4
}

TEST_F(RealXWindow, OpensAndShowsTheTree) {
  openHost({60, 40}, 1);
  EXPECT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
  auto v = std::make_shared<View>(Rect(0, 0, 30, 40));
  v->setBackgroundColor(Color::whiteColor());
  host->window().addSubview(v);
  runFor(std::chrono::milliseconds(200));
  EXPECT_GE(host->framesPresented(), 1);
  std::vector<uint8_t> px;
  int w = 0, h = 0;
  ASSERT_TRUE(host->capture(px, w, h));
  EXPECT_EQ(at(px, w, 10, 10).r, 255);
  EXPECT_EQ(at(px, w, 50, 10).r, 0);
  host.reset();
}

TEST_F(RealXWindow, KeepsPresentingAfterAViewsOwnContextWasCurrent) {
  openHost({60, 40}, 1);
  auto video = std::make_shared<GreenSurface>(Rect(30, 0, 30, 40));
  auto v = std::make_shared<View>(Rect(0, 0, 30, 40));
  v->setBackgroundColor(Color::whiteColor());
  host->window().addSubview(video);
  host->window().addSubview(v);
  runFor(std::chrono::milliseconds(100));
  // A video view's own context on the main thread, while the window's is
  // current there: it must become current, and the window's must come back.
  std::string error;
  auto own = gl::Context::create(&error);
  ASSERT_TRUE(own) << error;
  {
    const gl::CurrentContext previous;
    ASSERT_TRUE(own->makeCurrent());
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    previous.restore();
  }
  v->setBackgroundColor(Color::blueColor());
  const long frames = host->framesPresented();
  runFor(std::chrono::milliseconds(200));
  EXPECT_GT(host->framesPresented(), frames);
  const auto drawn = testsupport::xWindowPixel("Petrel", 10, 10),
             external = testsupport::xWindowPixel("Petrel", 45, 20);
  ASSERT_TRUE(drawn && external) << "the window is not on the X server";
  EXPECT_EQ((*drawn)[2], 255) << (*drawn)[0] << "," << (*drawn)[1] << "," << (*drawn)[2];
  EXPECT_EQ((*drawn)[0], 0);
  EXPECT_EQ((*external)[1], 255) << (*external)[0] << "," << (*external)[1] << "," << (*external)[2];
  EXPECT_EQ((*external)[0], 0);
  own.reset();
  host.reset();
}

// A window never opens larger than the screen's work area: the largest
// scale that fits, else scale 1 cut to the work area (laid out again for
// that size, as any resize is).
TEST(WindowFit, TheLargestScaleThatFitsTheWorkArea) {
  struct Case {
    Size points;
    int scale;
    Size workArea;
    int fitScale;
    Size fitSize;
  };
  const Size pad{768, 1024}, phone{320, 480};
  const Case cases[] = {
      {pad, 2, {1280, 1024}, 1, pad},          // 1536x2048 does not fit; 768x1024 does, just
      {pad, 2, {1920, 2160}, 2, pad},          // fits at the scale asked
      {phone, 2, {1280, 1024}, 2, phone},      // 640x960
      {pad, 1, {1280, 1000}, 1, {768, 1000}},  // a panel takes 24 rows: cut to the work area
      {pad, 2, {600, 800}, 1, {600, 800}},     // nothing fits
      {pad, 2, {0, 0}, 2, pad},                // no work area known: as asked
  };
  for (const Case& c : cases) {
    const WindowHost::Fit fit = WindowHost::fitToWorkArea(c.points, c.scale, c.workArea);
    EXPECT_EQ(fit.scale, c.fitScale) << c.points.width << "@" << c.scale << " in " << c.workArea.width << "x"
                                     << c.workArea.height;
    EXPECT_EQ(fit.size, c.fitSize) << c.points.width << "@" << c.scale << " in " << c.workArea.width << "x"
                                   << c.workArea.height;
  }
}

TEST_F(RealXWindow, APadAtScaleTwoOpensAtTheScaleTheScreenCanShow) {
  // The server's one screen is 1024x1024: the pad's 1536x2048 pixels would
  // not fit; at scale 1 it fits.
  openHost({768, 1024}, 2);
  EXPECT_EQ(host->scale(), 1);
  EXPECT_EQ(Screen::mainScreen().scale(), 1);
  EXPECT_EQ(host->window().bounds().size, (Size{768, 1024}));
  const auto size = testsupport::xWindowSize("Petrel");
  ASSERT_TRUE(size);
  EXPECT_EQ(*size, (std::array<int, 2>{768, 1024}));
  host.reset();
}

// The desktop may give the window any size (a maximise, a drag of its
// corner): it keeps running, lays its views out again through their
// resizing rules and shows all of the new size, read off the X server.
TEST_F(RealXWindow, AnyNewSizeIsLaidOutAgainAndShownWhole) {
  openHost({60, 40}, 1);
  auto content = std::make_shared<View>(Rect(0, 0, 60, 40));
  content->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  content->setBackgroundColor(Color::whiteColor());
  auto corner = std::make_shared<View>(Rect(50, 30, 10, 10));
  corner->setAutoresizingMask(ViewAutoresizingFlexibleLeftMargin | ViewAutoresizingFlexibleTopMargin);
  corner->setBackgroundColor(Color::blueColor());
  content->addSubview(corner);
  host->window().addSubview(content);
  runFor(std::chrono::milliseconds(150));
  const auto pixel = [](int x, int y) {
    const auto p = testsupport::xWindowPixel("Petrel", x, y);
    return p ? Pixel{(*p)[0], (*p)[1], (*p)[2]} : Pixel{-1, -1, -1};
  };
  const auto white = [](Pixel p) { return p.r == 255 && p.g == 255 && p.b == 255; };
  const auto blue = [](Pixel p) { return p.r == 0 && p.g == 0 && p.b == 255; };
  struct Case {
    int width, height;
  };
  // Larger, smaller than the start, then larger again from there.
  for (const Case c : {Case{200, 150}, Case{40, 30}, Case{120, 90}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    ASSERT_TRUE(testsupport::resizeXWindow("Petrel", c.width, c.height));
    const auto shown = [&] {
      return blue(pixel(c.width - 5, c.height - 5)) && white(pixel(c.width - 15, 5)) && white(pixel(5, c.height - 5));
    };
    for (int i = 0; i < 40 && !shown(); ++i) runFor(std::chrono::milliseconds(25));
    const Size size{double(c.width), double(c.height)};
    EXPECT_EQ(host->window().bounds().size, size);
    EXPECT_EQ(content->frame().size, size);
    EXPECT_EQ(corner->frame().origin, (Point{size.width - 10, size.height - 10}));
    EXPECT_TRUE(blue(pixel(c.width - 5, c.height - 5))) << "the corner view follows the window's corner";
    EXPECT_TRUE(white(pixel(c.width - 15, 5)) && white(pixel(5, c.height - 5))) << "the content fills the window";
  }
  EXPECT_FALSE(lifecycle.isTerminating());
  host.reset();
}

// While the desktop drags the window's corner, frames are drawn between
// resizes the program has not heard of yet: each must still reach the
// window, and the next event lays the window out for where the drag ended.
TEST_F(RealXWindow, FramesDrawnBeforeAResizeIsHeardOfStillPresent) {
  openHost({60, 40}, 1);
  auto content = std::make_shared<View>(Rect(0, 0, 60, 40));
  content->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  content->setBackgroundColor(Color::whiteColor());
  host->window().addSubview(content);
  runFor(std::chrono::milliseconds(150));
  // Larger, heard of; one frame; then smaller, not heard of, and frames.
  ASSERT_TRUE(testsupport::resizeXWindow("Petrel", 200, 150));
  for (int i = 0; i < 100 && host->window().bounds().size.width != 200; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    host->processEvents();
  }
  ASSERT_EQ(host->window().bounds().size, (Size{200, 150}));
  host->renderFrame();
  ASSERT_TRUE(testsupport::resizeXWindow("Petrel", 40, 30));
  content->setBackgroundColor(Color::blueColor());
  host->renderFrame();
  content->setBackgroundColor(Color::whiteColor());
  host->renderFrame();
  runFor(std::chrono::milliseconds(200));
  EXPECT_FALSE(lifecycle.isTerminating());
  EXPECT_EQ(host->window().bounds().size, (Size{40, 30}));
  const auto p = testsupport::xWindowPixel("Petrel", 35, 25);
  ASSERT_TRUE(p);
  EXPECT_EQ(*p, (std::array<int, 3>{255, 255, 255}));
  host.reset();
}

// The second display is an external screen; a window put on it and shown
// fills that display in a borderless window of its own, external pixels
// under the drawn tree, read off the X server; hidden, that window goes.
TEST_F(TwoDisplayXWindow, AWindowOnTheSecondDisplayFillsItAndGoesWhenHidden) {
  openHost({60, 40}, 1);
  const std::vector<Screen*> screens = Screen::screens();
  ASSERT_EQ(screens.size(), 2u) << "the second display is an external screen";
  EXPECT_EQ(screens[1]->currentMode().size, (Size{800, 600}));
  auto tv = std::make_shared<Window>(Rect(0, 0, 800, 600));
  tv->setScreen(screens[1]);
  auto video = std::make_shared<GreenSurface>(Rect(0, 0, 800, 600));
  auto label = std::make_shared<View>(Rect(0, 0, 100, 50));
  label->setBackgroundColor(Color::whiteColor());
  tv->addSubview(video);
  tv->addSubview(label);
  tv->makeKeyAndVisible();
  const auto shown = [] {
    const auto green = testsupport::xWindowPixel("Petrel (TV)", 400, 300);
    const auto white = testsupport::xWindowPixel("Petrel (TV)", 50, 25);
    return green && white && *green == (std::array<int, 3>{0, 255, 0}) && *white == (std::array<int, 3>{255, 255, 255});
  };
  for (int i = 0; i < 40 && !shown(); ++i) runFor(std::chrono::milliseconds(25));
  const auto size = testsupport::xWindowSize("Petrel (TV)");
  ASSERT_TRUE(size) << "no window on the second display";
  EXPECT_EQ(*size, (std::array<int, 2>{800, 600})) << "it fills the display";
  EXPECT_TRUE(shown()) << "the external pixels under the tree";
  EXPECT_GT(video->draws, 0);

  tv->setHidden(true);
  runFor(std::chrono::milliseconds(100));
  EXPECT_FALSE(testsupport::xWindowSize("Petrel (TV)")) << "hidden, its window goes";
  host.reset();
  EXPECT_EQ(Screen::screens().size(), 1u) << "the host's displays go with it";
}

// On a software GL the window keeps its last frame and each frame draws
// and puts on screen only what changed: what the views with external
// pixels say changed and what the tree repainted. Read off the X server,
// so what reached the window is checked, not the back buffer.
TEST_F(RealXWindow, DrawsOnlyWhatChangedAndKeepsTheRest) {
  openHost({60, 40}, 1);
  auto video = std::make_shared<PatchSurface>(Rect(0, 0, 60, 40));
  video->patch = Rect(10, 10, 20, 20);
  auto label = std::make_shared<View>(Rect(40, 0, 20, 10));
  label->setBackgroundColor(Color::whiteColor());
  host->window().addSubview(video);
  host->window().addSubview(label);
  runFor(std::chrono::milliseconds(150));
  const auto pixel = [](int x, int y) {
    const auto p = testsupport::xWindowPixel("Petrel", x, y);
    return p ? Pixel{(*p)[0], (*p)[1], (*p)[2]} : Pixel{-1, -1, -1};
  };
  const auto is = [](Pixel p, int r, int g, int b) { return p.r == r && p.g == g && p.b == b; };
  ASSERT_TRUE(is(pixel(5, 5), 255, 0, 0) && is(pixel(15, 15), 255, 0, 0) && is(pixel(45, 5), 255, 255, 255));

  // Only the patch changed: it alone is drawn anew, though the view would
  // paint all of itself blue.
  long frames = host->framesPresented();
  video->paint({0, 0, 1}, true);
  runFor(std::chrono::milliseconds(100));
  EXPECT_EQ(host->framesPresented(), frames + 1);
  EXPECT_TRUE(is(pixel(15, 15), 0, 0, 255)) << "the patch shows its new colour";
  EXPECT_TRUE(is(pixel(5, 5), 255, 0, 0)) << "outside the patch the kept frame stays";
  EXPECT_TRUE(is(pixel(45, 5), 255, 255, 255)) << "the tree stays over the external pixels";

  // A frame asked for with nothing changed puts nothing on screen.
  frames = host->framesPresented();
  host->window().invalidateRect({});
  runFor(std::chrono::milliseconds(100));
  EXPECT_EQ(host->framesPresented(), frames);

  // The tree's change is drawn with the external pixels under it as they are now.
  label->setHidden(true);
  runFor(std::chrono::milliseconds(100));
  EXPECT_TRUE(is(pixel(45, 5), 0, 0, 255)) << "where the label was, the view as it is now";
  EXPECT_TRUE(is(pixel(5, 5), 255, 0, 0)) << "the rest as it was";

  // The window system losing the window's pixels brings the whole frame back.
  SDL_Event exposed{};
  exposed.type = SDL_WINDOWEVENT;
  exposed.window.event = SDL_WINDOWEVENT_EXPOSED;
  push(exposed);
  runFor(std::chrono::milliseconds(100));
  EXPECT_TRUE(is(pixel(5, 5), 0, 0, 255)) << "an exposed window is drawn whole";
  host.reset();
}

// A name with an emoji in the window: its letters are drawn, and the
// emoji is drawn in colour at the size of the text, inside the label's
// line, at both scales (a window of its own for each).
class EmojiInXWindow : public RealXWindow, public ::testing::WithParamInterface<int> {};

TEST_P(EmojiInXWindow, ANameWithAnEmojiDrawsItsTextAndTheEmojiInsideItsLine) {
  const int scale = GetParam();
  openHost({200, 40}, scale);
  host->window().setBackgroundColor(Color::colorWithRed_green_blue_alpha(0, 0, 0, 1));
  const Rect line(10, 10, 180, 21);
  auto label = std::make_shared<Label>(line);
  label->setFont(Font::systemFontOfSize(17));
  label->setTextColor(Color::whiteColor());
  label->setBackgroundColor(Color::clearColor());
  label->setText("Clip \U0001F3AC\U0001F34E day");  // clapper board, red apple
  host->window().addSubview(label);
  runFor(std::chrono::milliseconds(150));
  std::vector<uint8_t> px;
  int w = 0, h = 0;
  ASSERT_TRUE(host->capture(px, w, h));
  int letters = 0, red = 0, outside = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const Pixel p = at(px, w, x, y);
      if (p.r + p.g + p.b == 0) continue;
      if (!line.contains({(x + 0.5) / scale, (y + 0.5) / scale})) {
        ++outside;
      } else if (p.r > 200 && p.g > 200 && p.b > 200 && x < (line.x() + 30) * scale) {
        ++letters;  // "Clip" in white
      } else if (p.r > 150 && p.g < 90 && p.b < 90) {
        ++red;  // the apple
      }
    }
  }
  EXPECT_EQ(outside, 0) << "nothing is drawn outside the line";
  EXPECT_GT(letters, 8 * scale * scale) << "the name's letters are drawn";
  // A 17-point apple covers some 100 square points, most of them red; a
  // missing glyph's box has none.
  EXPECT_GT(red, 30 * scale * scale) << "the emoji is drawn in colour";
  EXPECT_LT(red, 17 * 17 * scale * scale) << "and no larger than the text";
  host.reset();
}

INSTANTIATE_TEST_SUITE_P(Scales, EmojiInXWindow, ::testing::Values(1, 2));

}  // namespace
