// The player screen and the desktop around it: the media controls on the
// session bus, and the video moved to an external screen and back.
#include "platform/mediactl/MprisService.h"
#include "tests/player/screen/PlayerScreenFixture.h"
#include "tests/support/PrivateSessionBus.h"
#include "tests/support/ScopedGlobals.h"

namespace {

using namespace std::chrono_literals;
namespace fx = testsupport::fixtures;

class MediaControlsTest : public playertest::PlayerScreenFixture {
 protected:
  // Real clock: the bus replies and the engine's progress are awaited in real time through waitFor
  // timeouts.
  MediaControlsTest() : PlayerScreenFixture(base::RunLoop::ClockKind::Real) {}
  // The now-playing info is cleared after the fixture's tear-down, so the next test does not start
  // with this play's metadata.
  void TearDown() override {
    PlayerScreenFixture::TearDown();
    mediactl::NowPlayingInfoCenter::defaultCenter().setNowPlayingInfo(std::nullopt);
  }

  // Calls the service's bus name and object path with the given arguments. Every call expects exit
  // status 0 and prints the output on failure; status starts at -1, so a call that never sets it
  // fails.
  static std::string gdbus(const std::vector<std::string>& args) {
    int status = -1;
    const std::string out = testsupport::PrivateSessionBus::call(mediactl::MprisService::kBusName,
                                                                 mediactl::MprisService::kObjectPath, args, &status);
    EXPECT_EQ(status, 0) << out;
    return out;
  }
  // "PlayPause" becomes the method org.mpris.MediaPlayer2.Player.PlayPause.
  static std::string command(const std::string& method) {
    return gdbus({"--method", "org.mpris.MediaPlayer2.Player." + method});
  }
  // Reads one property of the Player interface through the standard Properties.Get method.
  static std::string property(const std::string& name) {
    return gdbus({"--method", "org.freedesktop.DBus.Properties.Get", "org.mpris.MediaPlayer2.Player", name});
  }
};

TEST_F(MediaControlsTest, BusCommandsReachThePlayerAndMetadataShowsThePlay) {
  // The private bus must be running before the service can register on it.
  testsupport::PrivateSessionBus bus;
  ASSERT_TRUE(bus.started()) << bus.error();
  mediactl::MprisService service;
  // Each bus command reaches the player the way a hardware remote would: its subtype is delivered
  // as a remote-control event to the application.
  ASSERT_TRUE(service.start([](int subtype) {
    ui::Application::sharedApplication().deliverRemoteControlEvent(static_cast<ui::EventSubtype>(subtype));
  }));
  // A step of 10 makes Next move the play forward by 10 seconds.
  DataHelper::setStepValue(10);
  auto item = itemFor(testsupport::fixturePath(fx::kLongH264AacMkv));
  item->setItemName("Long clip");
  screen->StartPlayvideoUsingTimer(item);
  // Metadata is read only once the engine is playing and pictures are past 200, so the now-playing
  // info has been published.
  ASSERT_TRUE(waitFor([&] { return shared().iPlaying == 1 && shared().display_pts > 200; }));

  const std::string metadata = property("Metadata");
  EXPECT_NE(metadata.find("'xesam:title': <'Long clip'>"), std::string::npos) << metadata;
  // MPRIS lengths are in microseconds: 620000000 is a 620-second clip.
  EXPECT_NE(metadata.find("'mpris:length': <int64 620000000>"), std::string::npos) << metadata;
  EXPECT_NE(property("PlaybackStatus").find("'Playing'"), std::string::npos);

  command("PlayPause");
  // iPlaying is 2 when paused and 1 when playing, as these waits use it.
  ASSERT_TRUE(waitFor([&] { return shared().iPlaying == 2; }, 5s)) << "the command paused the engine";
  EXPECT_NE(property("PlaybackStatus").find("'Paused'"), std::string::npos);
  command("PlayPause");
  ASSERT_TRUE(waitFor([&] { return shared().iPlaying == 1; }, 5s));

  const int before = item->currentTime();
  command("Next");
  ASSERT_TRUE(waitFor([&] { return item->currentTime() >= before + 10; }, 5s)) << "one step forward";
  // The upper bound of 12 leaves up to two seconds of ordinary play between reading before and the
  // check.
  EXPECT_LE(item->currentTime(), before + 12);
}

class TvOutTest : public playertest::PlayerScreenFixture {
 protected:
  TvOutTest() : PlayerScreenFixture(base::RunLoop::ClockKind::Virtual) {}
};

TEST_F(TvOutTest, VideoMovesToTheExternalScreenAndBack) {
  // Unplugs the external screen on scope exit, even when an ASSERT ends the test early.
  testsupport::OnScopeExit unplug([] { ui::Screen::disconnectAllExternalScreens(); });
  // Two modes, so the placement can show which one is used: a centre x of 960 is half of the
  // 1920-wide mode.
  ui::Screen::connectExternalScreen({ui::ScreenMode{ui::Size{1280, 720}, 1}, ui::ScreenMode{ui::Size{1920, 1080}, 1}});
  startPlay(itemFor(testsupport::fixturePath(fx::kH264AacMkv)));
  ASSERT_TRUE(screen->isTVOutting());
  ASSERT_NE(hub().externalWindow(), nullptr);
  EXPECT_EQ(screen->eview()->superview(), hub().externalWindow().get());
  EXPECT_FALSE(hub().externalWindow()->isHidden());
  EXPECT_EQ(screen->eview()->center().x, 960) << "centred in the widest mode";

  screen->dismiss();
  EXPECT_FALSE(screen->isTVOutting());
  EXPECT_EQ(screen->eview()->superview(), screen->dview.get()) << "back where the layout had it";
  // Front of the subview list means drawn beneath the screen's other views.
  EXPECT_EQ(screen->dview->subviews().front().get(), screen->eview().get()) << "under everything else";
  EXPECT_TRUE(hub().externalWindow()->isHidden());
  // Dismissing also gives back the idle timer and the status bar that play took over.
  EXPECT_FALSE(ui::Application::sharedApplication().isIdleTimerDisabled());
  EXPECT_FALSE(ui::Application::sharedApplication().isStatusBarHidden());
}

// The external screen goes while the system player shows the video on it;
// the play restarted afterwards (a picked subtitle file) shows on the device.
TEST_F(TvOutTest, ARestartAfterTheExternalScreenWentShowsTheVideoOnTheDevice) {
  testsupport::OnScopeExit unplug([] { ui::Screen::disconnectAllExternalScreens(); });
  ui::Screen::connectExternalScreen({ui::ScreenMode{ui::Size{1280, 720}, 1}});
  DataHelper::setUseIpod(true);
  startPlay(itemFor(testsupport::fixturePath(fx::kH264AacMp4)));
  ASSERT_EQ(shared().isusing_sysplay, 1);
  ASSERT_TRUE(screen->isTVOutting());
  ASSERT_EQ(screen->avplayer()->superview(), hub().externalWindow().get());

  // The screen is unplugged before the restart, so the restarted system player must go to the
  // device view.
  ui::Screen::disconnectAllExternalScreens();
  screen->loadSubtitleFileFinished();
  ASSERT_NE(screen->avplayer(), nullptr);
  EXPECT_EQ(screen->avplayer()->superview(), screen->dview.get()) << "the restarted video is on the device";
  EXPECT_FALSE(screen->isTVOutting());
}

// The engine's play restarted (a picked subtitle file) shows where the
// screens are then: on the external screen while it stays, back on the
// device once it went.
TEST_F(TvOutTest, AnEngineRestartShowsTheVideoWhereTheScreensAreThen) {
  // Each pass plugs the screen in again. The scoped unplug clears it at the end of the pass, so
  // both passes start alike.
  for (const bool stays : {true, false}) {
    SCOPED_TRACE(stays ? "the external screen stays" : "the external screen went");
    testsupport::OnScopeExit unplug([] { ui::Screen::disconnectAllExternalScreens(); });
    ui::Screen::connectExternalScreen({ui::ScreenMode{ui::Size{1280, 720}, 1}});
    startPlay(itemFor(testsupport::fixturePath(fx::kH264AacMkv)));
    ASSERT_EQ(shared().isusing_sysplay, 0);
    ASSERT_EQ(screen->eview()->superview(), hub().externalWindow().get());

    // Only the "went" pass unplugs the screen before the restart.
    if (!stays) ui::Screen::disconnectAllExternalScreens();
    screen->loadSubtitleFileFinished();
    ASSERT_NE(hub().avDecoder()->videoThread(), nullptr) << "the engine plays again";
    EXPECT_EQ(screen->isTVOutting(), stays);
    EXPECT_EQ(screen->eview()->superview(), stays ? hub().externalWindow().get() : screen->dview.get());
    // The external window stays visible only while its screen is still there.
    EXPECT_EQ(hub().externalWindow()->isHidden(), !stays);
    screen->dismiss();
  }
}

// With no external screen, the engine view stays in the device view both during play and after
// dismiss.
TEST_F(TvOutTest, OneScreenMovesNothing) {
  startPlay(itemFor(testsupport::fixturePath(fx::kH264AacMkv)));
  EXPECT_FALSE(screen->isTVOutting());
  EXPECT_EQ(screen->eview()->superview(), screen->dview.get());
  screen->dismiss();
  EXPECT_EQ(screen->eview()->superview(), screen->dview.get());
}

}  // namespace
