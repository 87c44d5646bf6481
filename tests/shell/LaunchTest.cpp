// Start-up of both device kinds into the main menu, and the application's
// answers to leaving and coming back to the foreground and to ending.

#include <gtest/gtest.h>

#include <cairo.h>

#include <fstream>

#include "app/AppConfig.h"
#include "shell/AppDelegate_Pad.h"
#include "shell/AppDelegate_Phone.h"
#include "app/DataHelper.h"
#include "app/FileBrowserState.h"
#include "app/MenuDestinations.h"
#include "shell/MenuViewController.h"
#include "app/PlayerScreenHooks.h"
#include "media/MediaFactory.h"
#include "media/MediaItem.h"
#include "platform/audio/AudioSession.h"
#include "platform/base/PropertyListFile.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "tests/app/TestHome.h"

namespace {

// A player screen that records what the life-cycle handling asks of it.
class StandInPlayer : public PlayerScreenHooks {
 public:
  // The hook names in the order they were called, so a test can compare the whole sequence.
  std::vector<std::string> calls;
  void SetBackgroundControlInfo() override { calls.push_back("SetBackgroundControlInfo"); }
  void pausePlay() override { calls.push_back("pausePlay"); }
  void donotrefreshscreen() override { calls.push_back("donotrefreshscreen"); }
  void continueRefreshScreen() override { calls.push_back("continueRefreshScreen"); }
  void disable_avplayer_video() override { calls.push_back("disable_avplayer_video"); }
  void enable_avplayer_video() override { calls.push_back("enable_avplayer_video"); }
};

class LaunchTest : public ::testing::Test {
 protected:
  // The virtual-clock loop becomes the main loop before any hub is made, so timers started during
  // launch run on it.
  LaunchTest() { loop.makeMain(); }
  ~LaunchTest() override {
    // The destructor body runs before the members are destroyed, so the window lets go of the
    // hub's controllers while the hub still exists.
    if (window) ui::ViewController::setRootViewController(*window, nullptr);
    // Clears both singleton instances so a later test never reaches this test's hub.
    AppDelegate_Phone::setInstance(nullptr);
    AppDelegate_Pad::setInstance(nullptr);
    ui::Screen::mainScreen().setBounds(savedScreen);
    ui::Application::sharedApplication().reset();
    // Undoes what launch does to the shared audio session: it becomes inactive and returns to
    // SoloAmbient.
    audio::AudioSession::shared().setActive(false);
    audio::AudioSession::shared().setCategory(audio::AudioSession::Category::SoloAmbient);
    MenuDestinations::reset();
  }

  // Launches a hub of the device kind in a window of its size.
  LaunchedHub& launch(bool pad) {
    // Device kind and screen bounds are set before the hub exists, so launch lays out for that
    // kind's size: 768 by 1024 for the pad, 320 by 480 for the phone.
    base::Device::current().setKind(pad ? base::Device::Kind::Pad : base::Device::Kind::Phone);
    const ui::Rect size = pad ? ui::Rect(0, 0, 768, 1024) : ui::Rect(0, 0, 320, 480);
    ui::Screen::mainScreen().setBounds(size);
    window = std::make_shared<ui::Window>(size);
    if (pad)
      hub = std::make_unique<AppDelegate_Pad>();
    else
      hub = std::make_unique<AppDelegate_Phone>();
    hub->setWindow(window);
    EXPECT_TRUE(hub->application_didFinishLaunchingWithOptions());
    return *hub;
  }

  base::RunLoop loop{base::RunLoop::ClockKind::Virtual};
  testsupport::TestHome home;
  // Members are initialised in declaration order before any launch, so this holds the bounds from
  // before the test, which the destructor puts back.
  ui::Rect savedScreen = ui::Screen::mainScreen().bounds();
  std::shared_ptr<ui::Window> window;
  std::unique_ptr<LaunchedHub> hub;
};

TEST_F(LaunchTest, BothDeviceKindsLaunchIntoTheMenuOverTheChosenBackground) {
  for (bool pad : {false, true}) {
    SCOPED_TRACE(pad ? "pad" : "phone");
    // One file in the documents folder, so the launch scan finds exactly one media item.
    std::ofstream(home.doc("clip.mp4")) << "not really a film";
    home.defaults().setInteger("bgindex", 3);
    // Non-start values, so the checks below prove launch resets the browsing state to the home
    // folder and row 0.
    curDirectoryPath = "/elsewhere";
    lastSelectedRow = 7;
    LaunchedHub& app = launch(pad);

    // The menu is the root of the navigation controller shown in the window.
    ASSERT_TRUE(app.navigationController());
    EXPECT_EQ(ui::ViewController::rootViewController(*window), app.navigationController().get());
    ASSERT_EQ(app.navigationController()->viewControllers().size(), 1u);
    EXPECT_EQ(app.navigationController()->viewControllers().front(), app.menuViewController());
    EXPECT_TRUE(app.menuViewController()->isViewLoaded());
    EXPECT_EQ(app.menuViewController()->layoutError(), "");
    EXPECT_EQ(ui::ViewController::visibleViewController(*window), app.menuViewController().get());

    // The home folder is scanned and the browsing state starts there.
    ASSERT_TRUE(app.mediaFactory());
    ASSERT_EQ(app.mediaFactory()->mediaItems().size(), 1u);
    EXPECT_EQ(curDirectoryPath, DataHelper::getHomeDirectory());
    EXPECT_EQ(lastSelectedRow, 0);
    ASSERT_TRUE(app.avDecoder());
    EXPECT_EQ(AppConfig::getCurrentInstance(), &app);
    EXPECT_EQ(DataHelper::getMediaFactory(), app.mediaFactory().get());

    // The chosen background, shown the device kind's way.
    ASSERT_TRUE(app.appBg());
    // bgindex 3 from the defaults picks Background3.png.
    EXPECT_EQ(app.appBg(), ui::Image::imageNamed("Background3.png"));
    if (pad) {
      auto& padHub = static_cast<AppDelegate_Pad&>(app);
      ASSERT_TRUE(padHub.imgBgView());
      EXPECT_EQ(padHub.imgBgView()->image(), app.appBg());
      // Being the window's first subview puts the background view behind every screen added after
      // it.
      EXPECT_EQ(window->subviews().front(), padHub.imgBgView()) << "the background lies behind the screens";
    } else {
      // The phone has no background view: the image becomes the window's pattern colour.
      EXPECT_TRUE(window->backgroundColor().patternImage());
    }
    EXPECT_GT(app.freeSpace(), 0.0f);
    ASSERT_TRUE(app.externalWindow());
    EXPECT_TRUE(app.externalWindow()->isHidden());
    EXPECT_EQ(audio::AudioSession::shared().category(), audio::AudioSession::Category::MediaPlayback);
    // The phone activates the session and the pad does not, so the session is set inactive at the
    // end of each pass for the pad's check to mean something.
    EXPECT_EQ(audio::AudioSession::shared().isActive(), !pad) << "the pad only sets the category";

    // Both passes share one fixture; the second launch replaces the window and hub, so the first
    // root is detached here.
    ui::ViewController::setRootViewController(*window, nullptr);
    audio::AudioSession::shared().setActive(false);
  }
}

TEST_F(LaunchTest, ResigningAndBecomingActiveReachTheRegisteredPlayerScreen) {
  LaunchedHub& app = launch(false);
  // Before any player screen registered nothing happens.
  app.applicationWillResignActive();
  app.applicationDidBecomeActive();

  struct Row {
    bool bgplay;
    std::vector<std::string> resign;
  };
  // With background play on, the resign sequence is the same except that pausePlay is left out.
  const Row rows[] = {
      {false, {"SetBackgroundControlInfo", "pausePlay", "donotrefreshscreen", "disable_avplayer_video"}},
      {true, {"SetBackgroundControlInfo", "donotrefreshscreen", "disable_avplayer_video"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.bgplay ? "bgplay on" : "bgplay off");
    DataHelper::setUseBgPlay(row.bgplay);
    auto player = std::make_shared<StandInPlayer>();
    // A fresh recorder for each row, replacing the one registered before it.
    app.setPlayerScreen(player);
    app.applicationWillResignActive();
    EXPECT_EQ(player->calls, row.resign);
    player->calls.clear();
    // Coming back redraws but never resumes playback by itself.
    app.applicationDidBecomeActive();
    // The same two calls for both settings, with no call that resumes playback.
    EXPECT_EQ(player->calls, (std::vector<std::string>{"continueRefreshScreen", "enable_avplayer_video"}));
  }
}

TEST_F(LaunchTest, TerminatingWritesTheRecordsFileWhenNothingWasPlayed) {
  LaunchedHub& app = launch(true);
  const std::string records = home.doc("record");
  // Removing any earlier file means a successful load can only come from the file terminate
  // writes.
  std::remove(records.c_str());
  app.applicationWillTerminate();
  base::Value saved;
  std::string why;
  // The file has to load as a property list whose root is an array; on failure `why` explains it.
  EXPECT_EQ(base::PropertyListFile::load(records, base::Value::Type::Array, saved, why),
            base::PropertyListFile::Outcome::Loaded)
      << why;
}

TEST_F(LaunchTest, ThePadRepeatsTheBackgroundTileRatherThanStretchingIt) {
  // bgindex 0 selects the background made of a repeated 64-point tile.
  home.defaults().setInteger("bgindex", 0);
  auto& pad = static_cast<AppDelegate_Pad&>(launch(true));
  ASSERT_TRUE(pad.imgBgView());
  // Scale 1 makes one pixel one point, so the coordinates below are points on the 768 by 1024
  // view.
  cairo_surface_t* s = ui::Renderer::renderToSurface(*pad.imgBgView(), 1);
  ASSERT_TRUE(s);
  // Flushing is needed before reading the surface's pixel data directly.
  cairo_surface_flush(s);
  auto green = [&](int x, int y) {
    const unsigned char* row =
        cairo_image_surface_get_data(s) + static_cast<size_t>(y) * cairo_image_surface_get_stride(s);
    // Each pixel is read as one 32-bit word, where bits 8 to 15 hold green; the row start comes
    // from the stride, not from width times 4.
    return (reinterpret_cast<const uint32_t*>(row)[x] >> 8) & 0xff;
  };
  // The 64-point tile: a lighter diamond centred on a darker square.
  const unsigned dark = green(1, 1), light = green(32, 32);
  EXPECT_LT(dark, light);
  // (96,32) and (32,96) are the centres of the next tile to the right and the next one down;
  // (736,992) is 11*64+32 and 15*64+32, the centre of the last of the 12 by 16 tiles.
  for (auto [x, y] : {std::pair{96, 32}, {32, 96}, {736, 992}}) EXPECT_EQ(green(x, y), light) << x << "," << y;
  // (65,65) is near the corner of the second tile on the diagonal, and (767,1023), the last pixel,
  // is a corner of the last tile; a stretched image would have no dark there.
  for (auto [x, y] : {std::pair{65, 65}, {767, 1023}}) EXPECT_EQ(green(x, y), dark) << x << "," << y;
  cairo_surface_destroy(s);
}

}  // namespace
