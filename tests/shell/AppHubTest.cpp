/*
 * Tests the app hub: the phone and pad delegates registered as the current instance, and the
 * static lookups in AppConfig, DataHelper and EAGLViewHost that hand out a decoder, a media
 * factory or the hub only when the registered hub matches the device kind. Further tests cover
 * background picture selection, placing the video on an external screen and bringing it back,
 * whether reload and refresh scan while a file plays, and building play requests and previews from
 * media items. Each test sets the device kind and the instance it needs itself; TearDown clears
 * both instances and every external screen so no test sees another's globals.
 */
#include "app/AppHub.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/AppConfig.h"
#include "shell/AppDelegate_Pad.h"
#include "shell/AppDelegate_Phone.h"
#include "app/DataHelper.h"
#include "engine/AvDecoderLib.h"
#include "media/MediaFactory.h"
#include "player/PlayRequests.h"
#include "media/MediaItem.h"
#include "platform/base/Clock.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Device.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "render/EAGLViewHost.h"
#include "tests/app/TestHome.h"
#include "tests/support/Fixtures.h"
#include "tests/support/engine/HeadlessParent.h"

namespace {

// The phone and pad hubs are fixture members, destroyed after each test; `home` supplies the
// document paths the reload test writes into.
struct AppHubTest : ::testing::Test {
  testsupport::TestHome home;
  AppDelegate_Phone phone;
  AppDelegate_Pad pad;
  // Clearing the registered instances here keeps a later test from reaching a hub that has already
  // been destroyed.
  void TearDown() override {
    AppDelegate_Phone::setInstance(nullptr);
    AppDelegate_Pad::setInstance(nullptr);
    ui::Screen::disconnectAllExternalScreens();
  }
};

// The decoder and factory are registered on the phone hub only, so every lookup below goes through
// that hub.
TEST_F(AppHubTest, HandOutsReachTheHubOfTheDeviceKind) {
  auto decoder = std::make_shared<AvDecoderLib>();
  auto factory = std::make_shared<MediaFactory>();
  phone.setAvDecoder(decoder);
  phone.setMediaFactory(factory);
  AppDelegate_Phone::setInstance(&phone);

  // With the device a phone and the phone hub registered, the lookups return exactly what was set
  // on it.
  base::Device::current().setKind(base::Device::Kind::Phone);
  EXPECT_EQ(AppConfig::getCurrentInstance(), &phone);
  EXPECT_EQ(AppConfig::getDecoder(), decoder.get());
  EXPECT_EQ(DataHelper::getMediaFactory(), factory.get());

  // On a pad the phone's hub is not the launched one: nothing is handed out.
  base::Device::current().setKind(base::Device::Kind::Pad);
  // No pad hub was ever registered, so on a pad every lookup comes back null.
  EXPECT_EQ(AppDelegate_Pad::getInstance(), nullptr);
  EXPECT_EQ(AppConfig::getCurrentInstance(), nullptr);
  EXPECT_EQ(AppConfig::getDecoder(), nullptr);
  EXPECT_EQ(DataHelper::getMediaFactory(), nullptr);
}

// EAGLViewHost::current() stands for the launched hub as the video view sees it: decoder,
// screen-lock setting and rotation all pass through it.
TEST_F(AppHubTest, TheVideoViewAsksTheLaunchedHub) {
  auto decoder = std::make_shared<AvDecoderLib>();
  phone.setAvDecoder(decoder);
  AppDelegate_Phone::setInstance(&phone);
  base::Device::current().setKind(base::Device::Kind::Phone);
  EAGLViewHost* host = EAGLViewHost::current();
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host->decoder(), decoder.get());
  for (const bool lock : {true, false}) {
    // The screen-lock answer follows the DataHelper setting each time, for both true and false.
    DataHelper::setUseScreenLock(lock);
    EXPECT_EQ(host->useScreenLock(), lock);
  }
  // The rotation set through the view host is stored on the phone hub.
  host->setCurRotatation(3);
  EXPECT_EQ(phone.curRotatation(), 3);
  // Without a launched hub there is no player core and nowhere to keep it.
  AppDelegate_Phone::setInstance(nullptr);
  EXPECT_EQ(host->decoder(), nullptr);
  // With no hub registered the setter has nowhere to write, so the phone hub keeps 3.
  host->setCurRotatation(4);
  EXPECT_EQ(phone.curRotatation(), 3);
}

// Destroying a registered hub clears the current instance: the lookup returns null after the scope
// closes rather than a dangling pointer.
TEST_F(AppHubTest, AHubThatGoesAwayIsNoLongerHandedOut) {
  base::Device::current().setKind(base::Device::Kind::Pad);
  {
    AppDelegate_Pad shortLived;
    AppDelegate_Pad::setInstance(&shortLived);
    EXPECT_EQ(AppConfig::getCurrentInstance(), &shortLived);
  }
  EXPECT_EQ(AppConfig::getCurrentInstance(), nullptr);
}

// Indices 0 to 6 each select a picture; 7, -1 and 100 select none and clear the background.
TEST_F(AppHubTest, BackgroundIndexChoosesThePictureOrNone) {
  auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
  phone.setWindow(window);
  auto imageView = std::make_shared<ui::ImageView>();
  pad.setImgBgView(imageView);
  const struct {
    int index;
    bool picture;
  } cases[] = {{0, true}, {3, true}, {6, true}, {7, false}, {-1, false}, {100, false}};
  for (const auto& c : cases) {
    // Both hubs are set to the same index so their pictures can be compared.
    phone.selectBgByIndex(c.index);
    pad.selectBgByIndex(c.index);
    EXPECT_EQ(bool(phone.appBg()), c.picture) << "index " << c.index;
    EXPECT_EQ(phone.appBg(), pad.appBg()) << "index " << c.index;
    EXPECT_EQ(imageView->image(), pad.appBg()) << "pad shows it in its image view";
    if (c.picture) {
      // The phone shows the picture as the window's pattern colour, while the pad puts it in its
      // image view.
      EXPECT_EQ(window->backgroundColor().patternImage(), phone.appBg()) << "phone tiles it";
    } else {
      EXPECT_TRUE(window->backgroundColor().isClear()) << "index " << c.index;
    }
  }
  // Picking indices 0 and 6 in turn checks that the selection really changes the picture.
  phone.selectBgByIndex(0);
  auto first = phone.appBg();
  phone.selectBgByIndex(6);
  EXPECT_NE(first, phone.appBg()) << "each index has its own picture";
}

// One TV-out case: `modes` are the external screen's modes, `useDefault` and `cores` are the
// inputs that choose between the standard size and the whole mode, and `want` is the video frame
// afterwards.
struct TvOutCase {
  const char* name;
  std::vector<ui::Size> modes;
  bool useDefault;
  int cores;
  ui::Rect want;
  ui::Size mode;  // the external screen's mode afterwards
};

// The widest mode is chosen, and the video is either the standard 1024x768 or the whole mode,
// centred. For 1024x768 in 1280x720 that gives x = (1280-1024)/2 = 128 and y = (720-768)/2 = -24.
// For 800x600 in 800x480, y = -60. With no modes a 640x480 frame centred in 0x0 gives -320,-240.
// Only the two-core case takes the whole mode without `useDefault`.
TEST_F(AppHubTest, TvOutSizesAndCentresTheVideoOnTheWidestMode) {
  const TvOutCase cases[] = {
      {"720p, standard size", {{800, 600}, {1280, 720}, {1024, 768}}, false, 1, {128, -24, 1024, 768}, {1280, 720}},
      {"720p, whole mode", {{800, 600}, {1280, 720}}, true, 1, {0, 0, 1280, 720}, {1280, 720}},
      {"720p, dual core", {{1280, 720}}, false, 2, {0, 0, 1280, 720}, {1280, 720}},
      {"720p, quad core keeps the standard size", {{1280, 720}}, false, 4, {128, -24, 1024, 768}, {1280, 720}},
      {"800 wide", {{800, 600}}, false, 1, {0, 0, 800, 600}, {800, 600}},
      {"800x480", {{640, 480}, {800, 480}}, false, 1, {0, -60, 800, 600}, {800, 480}},
      {"640 wide", {{640, 480}}, false, 1, {0, 0, 640, 480}, {640, 480}},
      {"first of equally wide modes", {{1280, 720}, {1280, 1024}}, true, 1, {0, 0, 1280, 720}, {1280, 720}},
      {"no modes", {}, false, 1, {-320, -240, 640, 480}, {0, 0}},
  };
  for (const auto& c : cases) {
    // Each case starts with no external screens, so the one connected next is the only one.
    ui::Screen::disconnectAllExternalScreens();
    std::vector<ui::ScreenMode> modes;
    for (ui::Size s : c.modes) modes.push_back({s, 1});
    ui::Screen* external = ui::Screen::connectExternalScreen(modes);
    base::Device::current().setProcessorCount(c.cores);
    auto video = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 240));
    ASSERT_TRUE(phone.activateTVOut_withDefault(video, c.useDefault)) << c.name;
    EXPECT_EQ(video->frame(), c.want) << c.name;
    EXPECT_EQ(external->currentMode().size, c.mode) << c.name;
    ASSERT_TRUE(phone.externalWindow()) << c.name;
    EXPECT_EQ(phone.externalWindow()->frame(), ui::Rect(0, 0, c.mode.width, c.mode.height)) << c.name;
    EXPECT_EQ(phone.externalWindow()->screen(), external) << c.name;
    EXPECT_EQ(video->superview(), phone.externalWindow().get()) << c.name;
    EXPECT_EQ(video->autoresizingMask(), 18u) << c.name;
    EXPECT_FALSE(phone.externalWindow()->isHidden()) << c.name;
  }
}

// With no external screen, activation returns false and leaves the video where it was; after a
// screen is connected and TV-out has been activated, activateDeviceScreen brings the video back.
TEST_F(AppHubTest, TvOutWithOneScreenChangesNothingAndTheVideoComesBack) {
  auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 768, 1024));
  phone.setWindow(window);
  auto nav = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
  phone.setNavigationController(nav);
  window->addSubview(nav->view());
  auto holder = std::make_shared<ui::View>(ui::Rect(0, 0, 100, 100));
  auto video = std::make_shared<ui::View>(ui::Rect(10, 10, 50, 50));
  holder->addSubview(video);

  EXPECT_FALSE(phone.activateTVOut_withDefault(video, true));
  EXPECT_EQ(video->superview(), holder.get());
  EXPECT_EQ(video->frame(), ui::Rect(10, 10, 50, 50));

  ui::Screen::connectExternalScreen({{{1280, 720}, 1}});
  ASSERT_TRUE(phone.activateTVOut_withDefault(video, true));
  // Coming back hides the external window, puts the video in the main window with the window's
  // full size, keeps the navigation view above it and makes the window key.
  phone.activateDeviceScreen(video);
  EXPECT_TRUE(phone.externalWindow()->isHidden());
  EXPECT_EQ(video->superview(), window.get());
  EXPECT_EQ(video->frame(), ui::Rect(0, 0, 768, 1024));
  ASSERT_FALSE(window->subviews().empty());
  EXPECT_EQ(window->subviews().back(), nav->view()) << "the screens stay on top of the video";
  EXPECT_TRUE(window->isKeyWindow());
}

// The single file written here is what a scan finds. Reload scans only when iPlaying is 0 or 3,
// not 1 or 2; refresh scans in every case.
TEST_F(AppHubTest, ReloadIsSkippedWhileAFilePlaysButRefreshIsNot) {
  std::ofstream(home.doc("clip.mp4")) << "x";
  auto factory = std::make_shared<MediaFactory>();
  auto decoder = std::make_shared<AvDecoderLib>();
  pad.setMediaFactory(factory);
  pad.setAvDecoder(decoder);
  const struct {
    int playing;
    bool scans;
  } cases[] = {{1, false}, {2, false}, {3, true}, {0, true}};
  for (const auto& c : cases) {
    // Emptying the items before each call means the count afterwards shows whether that call
    // scanned.
    factory->setMediaItems({});
    decoder->get_shareinfo()->iPlaying = c.playing;
    pad.reloadMediaDataWithDirectory(std::nullopt);
    EXPECT_EQ(factory->mediaItems().size(), c.scans ? 1u : 0u) << "iPlaying " << c.playing;
    factory->setMediaItems({});
    pad.refreshMediaDataWithDirectory(std::nullopt);
    EXPECT_EQ(factory->mediaItems().size(), 1u) << "refresh always scans, iPlaying " << c.playing;
  }
}

// The hub asks whether a file plays on the main thread while the engine's
// workers open, play and stop one: it must read the play state alone,
// never the record the workers are writing.
TEST_F(AppHubTest, ReloadWhileTheEngineOpensAndPlaysIsSafe) {
  base::RunLoop loop;
  loop.makeMain();
  auto factory = std::make_shared<MediaFactory>();
  auto decoder = std::make_shared<AvDecoderLib>();
  pad.setMediaFactory(factory);
  pad.setAvDecoder(decoder);
  MediaItem item;
  item.setMediaPath(testsupport::fixturePath(testsupport::fixtures::kOddSizeMp4));
  HeadlessParent parent(decoder.get());
  decoder->setVideoParent(&parent);
  // The preview fills in the item that playRequestFor builds each round's request from.
  PlayRequests::previewItem(*decoder, item);
  decoder->get_shareinfo()->need_sw_video = 1;
  int whilePlaying = 0;
  for (int round = 0; round < 3; ++round) {
    decoder->codec_init(&parent, PlayRequests::playRequestFor(item));
    // At least 300 ms of reloads, and on until the play runs (a loaded
    // machine opens slowly), within 5 s.
    const int64_t start = base::monotonicMs();
    int reloadsPlaying = 0;
    // Reloads run for at least 300 ms, then keep going until one has been seen during play, with
    // 5000 ms as the limit.
    for (int64_t t = 0; t < 300 || (reloadsPlaying == 0 && t < 5000); t = base::monotonicMs() - start) {
      factory->setMediaItems({});
      pad.reloadMediaDataWithDirectory(std::nullopt);
      // A reload counts only if the play state was 1 and the items stayed empty, meaning the
      // reload skipped its scan while the file played.
      if (decoder->get_shareinfo()->iPlaying == 1 && factory->mediaItems().empty()) ++reloadsPlaying;
      // Pumping the loop for 1 ms between reloads gives the engine time to make progress.
      loop.runFor(std::chrono::milliseconds(1));
    }
    whilePlaying += reloadsPlaying;
    decoder->codec_stop();
  }
  // After the last stop, the loop runs for a short while longer before the test ends.
  loop.runFor(std::chrono::milliseconds(10));
  EXPECT_GT(whilePlaying, 0) << "the reloads overlapped the plays";
}

// Every item field is carried into the request unchanged. numberOfCores comes from the device's
// processor count, isChinese from AppConfig, and useDeblock from the DataHelper setting at the
// moment the request is built.
TEST_F(AppHubTest, PlayRequestCarriesTheItemAndTheSettingsTheEngineFollows) {
  MediaItem item;
  item.setMediaPath("http://127.0.0.1/live.m3u8");
  item.setSpItem(kItemStream);
  item.setWidth(640);
  item.setHeight(360);
  item.setCurrentTime(42);
  item.setVideoIndex(0);
  item.setAudioIndex(2);
  item.setSubtitleIndex(-1);
  item.setVideoValid(1);
  item.setIshw(1);
  base::Device::current().setProcessorCount(6);
  for (const bool deblock : {false, true}) {
    DataHelper::setUseDeblock(deblock);
    const PlayRequest r = PlayRequests::playRequestFor(item);
    EXPECT_EQ(r.mediaPath, "http://127.0.0.1/live.m3u8");
    EXPECT_EQ(r.spItem, kItemStream);
    EXPECT_EQ(r.width, 640);
    EXPECT_EQ(r.height, 360);
    EXPECT_EQ(r.currentTime, 42);
    EXPECT_EQ(r.videoIndex, 0);
    EXPECT_EQ(r.audioIndex, 2);
    EXPECT_EQ(r.subtitleIndex, -1);
    EXPECT_EQ(r.videoValid, 1);
    EXPECT_EQ(r.ishw, 1);
    EXPECT_EQ(r.numberOfCores, 6);
    EXPECT_EQ(r.isChinese, AppConfig::isChinese());
    EXPECT_EQ(r.useDeblock, deblock);
  }
}

// The fixture's size, duration and stream descriptions are filled into the item. For an unreadable
// path, fields set earlier are kept and only videoValid becomes 0.
TEST_F(AppHubTest, PreviewFillsTheItemAndKeepsItForUnreadableMedia) {
  AvDecoderLib decoder;
  MediaItem item;
  item.setMediaPath(testsupport::fixturePath(testsupport::fixtures::kH264AacMp4));
  PlayRequests::previewItem(decoder, item);
  EXPECT_EQ(item.width(), 320);
  EXPECT_EQ(item.height(), 240);
  EXPECT_EQ(item.totalTime(), 2);
  EXPECT_EQ(item.videoInfo().value_or(""), "h264 25 fps 373 Kbps");
  EXPECT_EQ(item.audioInfo().value_or(""), "aac 48000 Hz 1 Ch");
  EXPECT_EQ(item.videoValid(), 1);
  EXPECT_EQ(item.audioValid(), 1);

  MediaItem missing;
  missing.setMediaPath("/nonexistent/file.mp4");
  missing.setVideoInfo(std::string("kept"));
  missing.setTotalTime(7);
  PlayRequests::previewItem(decoder, missing);
  EXPECT_EQ(missing.videoInfo().value_or(""), "kept");
  EXPECT_EQ(missing.totalTime(), 7);
  EXPECT_EQ(missing.videoValid(), 0);
}

// With only the device screen, refreshFrames leaves the view alone. With an external screen, the
// video gets the widest mode's size, 1920x1080, centred at (960, 540).
TEST_F(AppHubTest, RefreshFramesFillsTheWidestModeTurnedForLandscape) {
  auto lone = std::make_shared<ui::View>(ui::Rect(0, 0, 10, 10));
  phone.refreshFrames(lone);
  EXPECT_EQ(lone->superview(), nullptr) << "one screen: nothing to do";
  EXPECT_EQ(lone->frame(), ui::Rect(0, 0, 10, 10));
  ui::Screen::connectExternalScreen({{{1024, 768}, 1}, {{1920, 1080}, 1}});
  const struct {
    int orientation;
    double radians;
  } cases[] = {{1, 0}, {3, 4.712389}, {4, -4.712389}};
  for (const auto& c : cases) {
    auto video = std::make_shared<ui::View>(ui::Rect(0, 0, 10, 10));
    phone.setCurRotatation(c.orientation);
    phone.refreshFrames(video);
    EXPECT_EQ(video->bounds().size, (ui::Size{1920, 1080})) << c.orientation;
    EXPECT_EQ(video->center(), (ui::Point{960, 540})) << c.orientation;
    const ui::AffineTransform want = ui::AffineTransform::rotation(c.radians);
    // Only the rotation terms a and b are compared, within a tolerance, because the expected
    // values come from floating-point sine and cosine.
    EXPECT_NEAR(video->transform().a, want.a, 1e-9) << c.orientation;
    EXPECT_NEAR(video->transform().b, want.b, 1e-9) << c.orientation;
    EXPECT_EQ(video->superview(), phone.externalWindow().get());
  }
}

// Answering the autorotate question stores the asked orientation as the hub's rotation and allows
// rotation.
TEST_F(AppHubTest, RotationIsStoredByTheAutorotateQuestion) {
  EXPECT_TRUE(phone.shouldAutorotateToInterfaceOrientation(4));
  EXPECT_EQ(phone.curRotatation(), 4);
  EXPECT_TRUE(phone.shouldAutorotate());
}

}  // namespace
