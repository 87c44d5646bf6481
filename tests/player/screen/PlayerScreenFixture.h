#pragma once

// The player screen with a real player core, a null sound sink and its
// settings, library and caches under a temporary home; a pad-sized key
// window holds it. Derived fixtures pick the run loop's clock.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/DataHelper.h"
#include "app/PlayerScreen.h"
#include "engine/AvDecoderLib.h"
#include "engine/TAVDecoderShared.h"
#include "media/MediaItem.h"
#include "platform/audio/AudioQueue.h"
#include "platform/audio/NullSink.h"
#include "platform/audio/OutputVolume.h"
#include "platform/audio/PlayClockSink.h"
#include "platform/avplayer/UriPolicy.h"
#include "platform/base/AppPaths.h"
#include "platform/base/Device.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"
#include "platform/base/VirtualPlayClock.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "app/VideoDisplayDelegate.h"
#include "player/PlayerScreenSetup.h"
#include "player/PlayerVideoViewHost.h"
#include "player/VideoDisplayViewController.h"
#include "tests/support/Fixtures.h"
#include "tests/support/PlayClockDriver.h"
#include "tests/support/TempDir.h"
#include "tests/support/hub/TestHub.h"

namespace playertest {

// Counts the ends the screen reports.
struct EndRecorder : VideoDisplayDelegate {
  int count = 0;
  bool lastEof = false;
  void playEnded(bool eof) override {
    ++count;
    lastEof = eof;
  }
};

class PlayerScreenFixture : public ::testing::Test {
 protected:
  explicit PlayerScreenFixture(base::RunLoop::ClockKind clock, base::Device::Kind kind = base::Device::Kind::Pad)
      : loop(clock) {
    loop.makeMain();
    ui::Application::sharedApplication().reset();
    base::Device::current().setKind(kind);
    base::Device::current().setPreferredLanguages(std::vector<std::string>{"en"});
    ui::Screen::mainScreen().setScale(1);
    savedPaths = base::AppPaths::current();
    base::AppPaths::setCurrent(base::AppPaths::underHome(home.path()));
    std::filesystem::create_directories(base::AppPaths::current().caches);
    defaults = std::make_unique<base::UserDefaults>(home.file("defaults.plist"));
    DataHelper::setUserDefaults(defaults.get());
    audio::AudioQueue::setDefaultSinkFactory([] { return std::make_unique<audio::NullSink>(); });
    avplayer::UriPolicy::shared().setAllowedFolders({testsupport::fixtureDir(), base::AppPaths::current().caches});
    const bool pad = kind == base::Device::Kind::Pad;
    isPad = pad;
    hub().setAvDecoder(std::make_shared<AvDecoderLib>());
    testsupport::TestHub::setInstance(pad, pad ? &padHub : &phoneHub);
    PlayerVideoViewHost::install();
    registerPlayerScreen();  // the player other screens open, as the program registers it
    window = std::make_shared<ui::Window>(ui::Rect(0, 0, pad ? 768 : 320, pad ? 1024 : 480));
    window->makeKeyAndVisible();
    driver = std::make_unique<ui::TestDriver>(*window, &loop);
  }

  // The window the screen is shown in.
  virtual ui::Window& hostWindow() { return *window; }

  void SetUp() override {
    screen = std::make_shared<VideoDisplayViewController>();
    screen->setVideoDelegate(&ends);
    ui::ViewController::setRootViewController(hostWindow(), screen);
    ASSERT_TRUE(screen->layoutError().empty()) << screen->layoutError();
    ASSERT_NE(screen->ishared(), nullptr) << "the screen registers with the player core";
  }

  void TearDown() override {
    while (auto* alert = ui::AlertView::visibleAlert()) alert->dismissWithClickedButtonIndex_animated(-1, false);
    if (screen) screen->stopPlayVideoByDismissing();
    hub().avDecoder()->codec_stop();
    loop.runPending();
    ui::ViewController::setRootViewController(hostWindow(), nullptr);
    hub().setVideoController(nullptr);
    screen.reset();
    loop.runPending();
    testsupport::TestHub::setInstance(true, nullptr);
    testsupport::TestHub::setInstance(false, nullptr);
    forgetPlayerScreen();
    audio::AudioQueue::setDefaultSinkFactory(nullptr);
    DataHelper::setUserDefaults(nullptr);
    base::AppPaths::setCurrent(savedPaths);
    avplayer::UriPolicy::shared().setAllowedFolders({});
    base::Device::current().reset();
    audio::OutputVolume::shared().setVolume(1.0f);
    ui::Application::sharedApplication().reset();
  }

  // A library item for a fixture with a stored position and decode choice.
  static std::shared_ptr<MediaItem> itemFor(const std::string& path, int currentTime = 0, int ishw = 0) {
    auto item = std::make_shared<MediaItem>();
    item->setMediaPath(path);
    item->setCurrentTime(currentTime);
    item->setIshw(ishw);
    return item;
  }

  // Hands the item over and lets the 0.5 s start timer fire.
  void startPlay(const std::shared_ptr<MediaItem>& item) {
    screen->StartPlayvideoUsingTimer(item);
    driver->advance(0.5);
  }

  TAVDecoderShared& shared() { return *screen->ishared(); }
  // Plays from now on pace on a virtual clock the test moves with
  // clockDriver: a paused play's workers then sleep until it does, and
  // write nothing meanwhile.
  void playOnVirtualClock() {
    audio::AudioQueue::setDefaultSinkFactory(
        [this]() -> std::unique_ptr<audio::AudioSink> { return std::make_unique<audio::PlayClockSink>(*playClock); });
    screen->setPlayClock(playClock);
  }
  // The same for the players other screens open from now on (through the
  // registered factory): a clip they play to its end then takes the
  // machine's time rather than its own length.
  void openedPlayersOnVirtualClock() {
    audio::AudioQueue::setDefaultSinkFactory(
        [this]() -> std::unique_ptr<audio::AudioSink> { return std::make_unique<audio::PlayClockSink>(*playClock); });
    PlayerScreen::setFactory([clock = playClock] {
      auto player = std::make_shared<VideoDisplayViewController>();
      player->setPlayClock(clock);
      return std::static_pointer_cast<ui::ViewController>(player);
    });
  }
  // Moves the virtual clock on until `done` holds, for at most `limit` of
  // the clock's time.
  bool playUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    return clockDriver.advanceUntil(done, limit);
  }
  // Pauses the play on the virtual clock and moves the clock on until its
  // video worker says so; from then on the workers sleep.
  bool pauseOnVirtualClock() {
    hub().avDecoder()->codec_pause();
    return clockDriver.advanceUntil([&] { return shared().iPlaying == 2; }, std::chrono::seconds(1));
  }
  // Fakes a software play at `displayMs` without running the engine, so
  // the subtitle tick's lookup time is exact.
  void fakePlayingAt(int64_t displayMs) {
    shared().need_sw_video = 1;
    shared().iPlaying = 1;
    shared().display_pts = displayMs;
  }
  // The subtitle tick at `displayMs` over a play paused on the virtual
  // clock, whose sleeping workers leave the faked state alone.
  void drawPausedAt(int64_t displayMs) {
    fakePlayingAt(displayMs);
    screen->drawSubtitle();
    shared().iPlaying = 2;
  }
  // The player screen another screen opened (a PlayerScreen), as the
  // player's class; null for none.
  static std::shared_ptr<VideoDisplayViewController> asPlayer(const std::shared_ptr<ui::ViewController>& shown) {
    return std::dynamic_pointer_cast<VideoDisplayViewController>(shown);
  }
  bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    return loop.runUntil(done, limit);
  }

  testsupport::TempDir home;
  base::RunLoop loop;
  base::AppPaths savedPaths;
  std::unique_ptr<base::UserDefaults> defaults;
  testsupport::TestHub padHub;
  testsupport::TestHub phoneHub;
  // The hub of the device kind: the launched one.
  AppHub& hub() { return isPad ? static_cast<AppHub&>(padHub) : phoneHub; }
  bool isPad = true;
  std::shared_ptr<ui::Window> window;
  std::unique_ptr<ui::TestDriver> driver;
  std::shared_ptr<VideoDisplayViewController> screen;
  EndRecorder ends;
  // The clock of plays started after playOnVirtualClock().
  std::shared_ptr<base::VirtualPlayClock> playClock = std::make_shared<base::VirtualPlayClock>();
  testsupport::PlayClockDriver clockDriver{*playClock, loop};
};

}  // namespace playertest
