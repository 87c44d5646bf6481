// The player screen's controls: speed, volume with gain, channels, the
// sleep timer, the HUD, seeking with the buttons and the slider, and the
// remote-control events.
#include <cairo.h>

#include "platform/ui/Button.h"
#include "platform/ui/ControllerDriver.h"
#include "platform/ui/Label.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Renderer.h"
#include "player/ControlView.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/player/screen/PlayerScreenFixture.h"

namespace {

namespace fx = testsupport::fixtures;
using playertest::PlayerScreenFixture;

// Runs the player screen on a virtual clock; the tests move time with driver->advance, for example
// 300 s of play in the sleep timer test.
class ControlsTest : public PlayerScreenFixture {
 protected:
  ControlsTest() : PlayerScreenFixture(base::RunLoop::ClockKind::Virtual) {}
  // A software play of the 620 s item, running.
  std::shared_ptr<MediaItem> playLong(int from = 0) {
    // Turns on position remembering before the item is made; the third itemFor argument is the
    // ishw value, which the restart cases fill from their case.
    DataHelper::setUseRemember(true);
    auto item = itemFor(testsupport::fixturePath(fx::kLongH264AacMkv), from, 0);
    startPlay(item);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function that returns void.
    // In these tests iPlaying 1 is playing and 2 is paused.
    EXPECT_TRUE(waitFor([&] { return shared().iPlaying == 1; }));
    return item;
  }
  static bool remote(ui::EventSubtype subtype) {
    // Returns whether the application handled the event; the tests assert this before checking its
    // effect.
    return ui::Application::sharedApplication().deliverRemoteControlEvent(subtype);
  }
  void showHud() {
    // Toggles only when the HUD is hidden, since toggling a shown HUD would hide it.
    if (!screen->showControl()) screen->toggleControls();
    ASSERT_TRUE(screen->showControl());
  }
};

TEST_F(ControlsTest, SpeedButtonsStepTheSpeedTheEngineReads) {
  showHud();
  // Up to 2.00X each tap adds 0.1, taking nine taps to reach 1.90X and one more to reach 2.00X.
  // Above 2.00X a tap adds 0.5, so two taps down from 2.50X pass through 2.00X to 1.90X.
  for (int i = 0; i < 9; ++i) ASSERT_TRUE(driver->tap(screen->speedUpBtn.get()));
  EXPECT_EQ(screen->speedLabel->text(), "1.90X");
  driver->tap(screen->speedUpBtn.get());
  EXPECT_EQ(screen->speedLabel->text(), "2.00X");
  driver->tap(screen->speedUpBtn.get());
  EXPECT_EQ(screen->speedLabel->text(), "2.50X");
  // Besides the label, checks the speed the decoder reads through the AvDecoderParent base.
  EXPECT_FLOAT_EQ(static_cast<AvDecoderParent&>(*screen).playSpeed(), 2.5f);
  driver->tap(screen->speedDownBtn.get());
  driver->tap(screen->speedDownBtn.get());
  EXPECT_EQ(screen->speedLabel->text(), "1.90X");
}

TEST_F(ControlsTest, VolumeGainGoesUpAndBackDown) {
  shared().need_sw_audio = 1;  // the engine decodes the sound
  screen->setSystemVolume(0.98f);
  EXPECT_FLOAT_EQ(screen->curVolume(), 0.98f);
  screen->setIsUpDown(true);
  // With the engine decoding the sound, the volume can pass full: the system volume stops at 1.0
  // and the rest becomes the engine gain fvolume. For example, 0.98 + 0.02 + 0.02 gives a system
  // volume of 1.0 and a gain of 1.02, shown as 102%.
  screen->addVolume(0.02f);
  EXPECT_FLOAT_EQ(screen->systemVolume(), 1.0f);
  screen->addVolume(0.02f);
  EXPECT_FLOAT_EQ(screen->curVolume(), 1.02f);
  EXPECT_FLOAT_EQ(screen->systemVolume(), 1.0f);
  EXPECT_FLOAT_EQ(shared().fvolume, 1.02f) << "the engine's gain";
  EXPECT_EQ(screen->infoLabel->text(), "102%");
  // Lowering first removes the gain, back to 1.0; the next step lowers the system volume to 0.98.
  screen->addVolume(-0.02f);
  EXPECT_FLOAT_EQ(shared().fvolume, 1.0f) << "lowering the volume takes the gain back";
  screen->addVolume(-0.02f);
  EXPECT_FLOAT_EQ(screen->systemVolume(), 0.98f);
  EXPECT_FLOAT_EQ(shared().fvolume, 1.0f);
  EXPECT_EQ(screen->infoLabel->text(), "98%");
}

TEST_F(ControlsTest, WithoutEngineSoundTheVolumeStopsAtFull) {
  shared().need_sw_audio = 0;  // the system player plays the sound
  screen->setSystemVolume(0.98f);
  screen->setIsUpDown(true);
  screen->addVolume(0.02f);
  // With the system player playing the sound, the second step is held at 1.0.
  screen->addVolume(0.02f);
  EXPECT_FLOAT_EQ(screen->curVolume(), 1.0f);
  EXPECT_EQ(screen->infoLabel->text(), "100%");
}

TEST_F(ControlsTest, TheSystemSliderMovesTheVolumeOnlyOutsideADrag) {
  screen->setSystemVolume(0.5f);
  EXPECT_FLOAT_EQ(screen->curVolume(), 0.5f);
  shared().need_sw_audio = 1;
  screen->setIsUpDown(true);
  // 30 steps of 0.02 from 0.5: the system volume stops at 1.0 and the remaining 0.1 is gain.
  for (int i = 0; i < 30; ++i) screen->addVolume(0.02f);  // 0.5 -> 1.1: gain above the slider's end
  // A tolerance, because thirty float additions collect rounding error.
  EXPECT_NEAR(screen->curVolume(), 1.1f, 1e-4);
  screen->setIsUpDown(false);
  // With setIsUpDown false, a new system volume is taken over directly and the gain is dropped.
  screen->setSystemVolume(0.3f);
  EXPECT_FLOAT_EQ(screen->curVolume(), 0.3f);
}

TEST_F(ControlsTest, ChannelMutesPassTheirCodes) {
  std::vector<int> codes;
  // Clicks left, right, left, right and records the engine's channel code after each click; the
  // expected 2, 3, 1, 0 show that a click's code depends on the state before it.
  for (auto click : {&VideoDisplayViewController::leftChannelClick, &VideoDisplayViewController::rightChannelClick,
                     &VideoDisplayViewController::leftChannelClick, &VideoDisplayViewController::rightChannelClick}) {
    ((*screen).*click)();
    codes.push_back(shared().audio_lr_channel);
  }
  EXPECT_EQ(codes, (std::vector<int>{2, 3, 1, 0}));
}

// Every way the screen restarts its own play, with the item it starts from.
struct RestartCase {
  const char* name;
  const char* fixture;
  int ishw;
  // A plain function pointer, which the capture-less lambdas below convert to.
  void (*restart)(VideoDisplayViewController& screen, ui::TestDriver& driver, MediaItem& item);
};
void PrintTo(const RestartCase& c, std::ostream* os) { *os << c.name; }
// Adds the parameter interface to the screen fixture, so TEST_P has both the screen and the case.
class MutedRestartTest : public ControlsTest, public ::testing::WithParamInterface<RestartCase> {};

TEST_P(MutedRestartTest, AMutedChannelStaysMutedThroughTheRestart) {
  const RestartCase& c = GetParam();
  DataHelper::setUseRemember(true);
  auto item = itemFor(testsupport::fixturePath(c.fixture), 0, c.ishw);
  startPlay(item);
  // A channel mute needs the engine's sound, so the case stops here when the engine does not play
  // it.
  ASSERT_EQ(shared().need_sw_audio, 1) << "the engine plays the sound";
  ASSERT_TRUE(waitFor([&] { return shared().iPlaying == 1; }));
  screen->leftChannelClick();
  // A left-channel click from the unmuted state gives code 2, as the channel test above shows.
  ASSERT_EQ(shared().audio_lr_channel, 2);
  c.restart(*screen, *driver, *item);
  // A video thread plus the playing state again means the restart has finished.
  ASSERT_TRUE(waitFor([&] { return hub().avDecoder()->videoThread() != nullptr && shared().iPlaying == 1; }));
  EXPECT_TRUE(screen->leftMute()) << "the button still shows the mute";
  EXPECT_EQ(shared().audio_lr_channel, 2) << "the engine plays the right channel on both sides, as before";
  // The restart must not report an end of play.
  EXPECT_EQ(ends.count, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Restarts, MutedRestartTest,
    ::testing::Values(RestartCase{"TrackChoice", fx::kH264AacMkv, 0,
                                  [](VideoDisplayViewController& s, ui::TestDriver&, MediaItem&) {
                                    s.selectorDidSelectString_subtitle("", false, 0);
                                  }},
                      RestartCase{"SubtitleFilePick", fx::kH264AacMkv, 0,
                                  [](VideoDisplayViewController& s, ui::TestDriver&, MediaItem&) {
                                    s.loadSubtitleFileFinished();
                                  }},
                      RestartCase{"DecodeSwitch", fx::kH264AacMkv, 0,
                                  [](VideoDisplayViewController& s, ui::TestDriver& d, MediaItem&) {
                                    s.btnHWClick();
                                    // The decode switch asks for confirmation; the test answers
                                    // the alert with button 0 and then lets half a second pass so
                                    // the restart runs.
                                    ASSERT_TRUE(ui::ControllerDriver(d).answerAlert(0));
                                    d.advance(0.5);
                                  }},
                      RestartCase{"RemuxSeek", fx::kLongH264AacMkv, 1,
                                  [](VideoDisplayViewController& s, ui::TestDriver& d, MediaItem&) {
                                    d.advance(1.0);  // past the guard against a second seek within a second
                                    s.startSeeking();
                                    for (int i = 0; i < 200; ++i) s.forwardByValue(2.0f);  // out of the first segment
                                    s.startPlayAfterForward();
                                    // A new segment starting at 300 s or later shows that the seek
                                    // restarted the remuxed play.
                                    EXPECT_GE(s.mp4StartTime(), 300) << "a new segment";
                                  }}),
    [](const auto& info) { return std::string(info.param.name); });

// The play tick takes the item's position from the picture shown, and
// stops at the item's end only where that end is known.
TEST_F(ControlsTest, ThePlayTickFollowsThePictureUpToAKnownEnd) {
  struct Case {
    const char* name;
    int total, position;
    int64_t displayMs;
    int expected;
  };
  // The position is display_pts in ms divided by 1000. 42000 gives 42 both with the length unknown
  // (0) and within 620 s. In the last case 25000 would give 25, but the known end of 20 keeps the
  // position at 20.
  for (const Case& c : {Case{"LengthUnknown", 0, 0, 42000, 42}, Case{"WithinTheLength", 620, 0, 42000, 42},
                        Case{"AtTheEnd", 20, 20, 25000, 20}}) {
    auto item = itemFor(testsupport::fixturePath(fx::kH264AacMkv), c.position);
    item->setTotalTime(c.total);
    screen->setMediaItem(item);
    // Sets the engine state directly: the engine shows video, it is playing, and no system player
    // is in use.
    shared().isusing_sysplay = 0;
    shared().need_sw_video = 1;
    shared().iPlaying = 1;
    shared().display_pts = c.displayMs;
    screen->playTimerCheck();
    EXPECT_EQ(item->currentTime(), c.expected) << c.name;
  }
  shared().iPlaying = 3;
}

// The position slider's track pictures are stretched between their round
// ends: a few points from the end the track is as thick as in the middle.
TEST_F(ControlsTest, TheSliderTrackIsAsThickNearItsEndsAsInTheMiddle) {
  ui::Slider& slider = *screen->positionSlider;
  const int scale = 2;
  // Rows of the column `x` (points) with ink in them.
  auto thickness = [&](cairo_surface_t* s, double x) {
    int rows = 0;
    for (int y = 0; y < cairo_image_surface_get_height(s); ++y)
      rows += uitest::pixelAt(s, static_cast<int>(x * scale), y).a > 16;
    return rows;
  };
  const double width = slider.bounds().width();
  struct Case {
    const char* track;
    float value;     // the knob sits at the other end
    double nearEnd;  // points from the left
  };
  // With value 0 the knob sits at the left, so only the white track reaches the right end; with
  // value 1 the blue track reaches the left end. Each is measured 4 points from its end.
  for (const Case& c : {Case{"whitebar (to the right of the knob)", 0.0f, width - 4},
                        Case{"bluebar (to the left of the knob)", 1.0f, 4}}) {
    slider.setValue(c.value);
    uitest::SurfacePtr s(ui::Renderer::renderToSurface(slider, scale));
    ASSERT_TRUE(s);
    const int middle = thickness(s.get(), width / 2);
    ASSERT_GT(middle, 0) << c.track;
    // The row counts must be equal, not merely non-zero, so a track that thins out toward its
    // round end fails.
    EXPECT_EQ(thickness(s.get(), c.nearEnd), middle) << c.track;
  }
}

TEST_F(ControlsTest, SleepTimerCountsPlayedSecondsOnly) {
  DataHelper::setUseSleep(true);
  DataHelper::setSleepValue(600);
  auto item = playLong();
  // With a sleep time of 600 s, 300 s of play counts 300 ticks.
  driver->advance(300);
  EXPECT_EQ(screen->tickCount(), 300);
  screen->pausePlay();
  ASSERT_TRUE(waitFor([&] { return shared().iPlaying == 2; }));
  driver->advance(120);  // paused: not counted
  EXPECT_EQ(screen->tickCount(), 300);
  screen->continuePlay();
  ASSERT_TRUE(waitFor([&] { return shared().iPlaying == 1; }));
  // Another 300 s of play reach 600, but the play ends only on the second after that.
  driver->advance(300);
  EXPECT_EQ(screen->tickCount(), 600);
  EXPECT_EQ(ends.count, 0);
  driver->advance(1);
  EXPECT_EQ(ends.count, 1) << "the sleep timer stops the play";
  // The stop removes the engine's video thread.
  EXPECT_EQ(hub().avDecoder()->videoThread(), nullptr);
  EXPECT_EQ(screen->tickCount(), 600) << "the tick ends with the stop";
}

TEST_F(ControlsTest, ATapTogglesTheHudLaterADoubleTapZooms) {
  startPlay(itemFor(testsupport::fixturePath(fx::kH264AacMkv)));
  ASSERT_FALSE(screen->showControl());
  ASSERT_TRUE(driver->tap(screen->controlView.get()));
  // A single tap is not acted on at once; the HUD shows only after the delay, passed here by 0.3
  // s.
  EXPECT_FALSE(screen->showControl());
  driver->advance(0.3);
  EXPECT_TRUE(screen->showControl());
  EXPECT_EQ(screen->HUDView->alpha(), 1.0);
  ASSERT_TRUE(driver->doubleTap(screen->controlView.get()));
  driver->advance(0.5);
  EXPECT_TRUE(screen->showControl()) << "a double tap does not toggle the HUD";
  // The double tap switches the view to full.
  EXPECT_EQ(screen->eview()->isFull(), 1);
}

TEST_F(ControlsTest, HoldingForwardStepsEveryHalfSecondAndOnRelease) {
  DataHelper::setStepValue(30);
  auto item = playLong();
  showHud();
  ASSERT_TRUE(driver->pressAndHold(screen->forwardBtn.get(), 1.2));
  // With a 30 s step, a 1.2 s hold steps at 0.5 s, at 1.0 s and on release: 0 + 3 × 30 = 90.
  EXPECT_EQ(item->currentTime(), 90);
  // The engine's seek target is in ms.
  EXPECT_EQ(shared().seektime, 90000) << "the engine seeks to the new position";
  item->setCurrentTime(600);
  ASSERT_TRUE(driver->pressAndHold(screen->forwardBtn.get(), 1.2));
  // From 600 of 620 s, the forward steps stop at 610, ten seconds before the end.
  EXPECT_EQ(item->currentTime(), 610) << "near the end: ten seconds before it";
  ASSERT_TRUE(driver->pressAndHold(screen->backwardBtn.get(), 0.2));
  // A 0.2 s hold steps only on release: 610 - 30 = 580.
  EXPECT_EQ(item->currentTime(), 580);
}

TEST_F(ControlsTest, SliderReleaseWithinASecondIsIgnored) {
  auto item = playLong();  // the play began 0.5 s ago
  showHud();
  ui::Slider& slider = *screen->positionSlider;
  const ui::Rect b = slider.bounds();
  // A drag along the slider this soon after the start is ignored, yet the press still pauses the
  // play.
  driver->dragInView(&slider, {2, b.height() / 2}, {b.width() / 2, b.height() / 2});
  EXPECT_EQ(item->currentTime(), 0) << "too soon after the start";
  ASSERT_TRUE(waitFor([&] { return shared().iPlaying == 2; })) << "left paused by the press";
  driver->advance(1.0);
  screen->positionStart();
  slider.setValue(0.5f);
  screen->positionEnd();
  // After a second, a release at 0.5 seeks to half of the 620 s length, 310.
  EXPECT_EQ(item->currentTime(), 310);
  driver->advance(1.0);
  screen->positionStart();
  slider.setValue(1.0f);
  screen->positionEnd();
  EXPECT_EQ(item->currentTime(), 620) << "the slider's end is the total time, without a back-off";
}

TEST_F(ControlsTest, RemoteNextStepsAndKeepsTheSystemPlayerPlaying) {
  DataHelper::setUseIpod(true);
  // With these settings the play runs in the system player, and each remote step moves the
  // position by 1 s.
  DataHelper::setStepValue(1);
  auto item = itemFor(testsupport::fixturePath(fx::kH264AacMp4));
  startPlay(item);
  ASSERT_NE(screen->avplayer(), nullptr);
  ASSERT_TRUE(waitFor([&] { return screen->avplayer()->isPlaying(); }));
  ASSERT_TRUE(remote(ui::EventSubtype::RemoteControlNextTrack));
  EXPECT_EQ(item->currentTime(), 1);
  // After a seek started without a button press, the system player is expected to keep playing.
  EXPECT_TRUE(screen->avplayer()->isPlaying()) << "a seek without a press resumes at a playing rate";
  ASSERT_TRUE(remote(ui::EventSubtype::RemoteControlPreviousTrack));
  EXPECT_EQ(item->currentTime(), 0);
  ASSERT_TRUE(remote(ui::EventSubtype::RemoteControlPause));
  EXPECT_FALSE(screen->avplayer()->isPlaying());
  ASSERT_TRUE(remote(ui::EventSubtype::RemoteControlTogglePlayPause));
  EXPECT_TRUE(screen->avplayer()->isPlaying());
}

// The same for the system player: with the length unknown (as a stream's
// is), its time is the item's position.
TEST_F(ControlsTest, TheSystemPlayersTickFollowsItWhenTheLengthIsUnknown) {
  DataHelper::setUseIpod(true);
  auto item = itemFor(testsupport::fixturePath(fx::kH264AacMp4));  // 2 s
  startPlay(item);
  ASSERT_EQ(shared().isusing_sysplay, 1);
  AVPlayerView& player = *screen->avplayer();
  ASSERT_TRUE(waitFor([&] { return player.isPlaying(); }));
  player.setPlaybackRate(0.3f);  // seconds of real time between 1 s and the end
  ASSERT_TRUE(waitFor([&] { return player.getCurrentPlaybackTimeInSeconds() >= 1.0f; }));
  // Setting the length to 0 after the start makes the tick take the system player's time in whole
  // seconds, between 1 and 2 here, hence 1.
  item->setTotalTime(0);
  screen->playTimerCheck();
  EXPECT_EQ(item->currentTime(), 1);
}

TEST_F(ControlsTest, StreamsIgnoreSeeking) {
  auto item = itemFor("http://127.0.0.1:9/live");
  item->setSpItem(3);
  // The item is only set on the screen, never played; only the seek calls are tried on it.
  screen->setMediaItem(item);
  shared().need_sw_video = 1;
  screen->SeekEnd(screen->forwardBtn.get());
  screen->forwardByValue(2.0f);
  // Neither the end of a seek nor a forward step moves the stream's position from 0.
  EXPECT_EQ(item->currentTime(), 0);
}

}  // namespace
