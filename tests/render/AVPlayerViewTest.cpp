/*
 * Tests AVPlayerView against real media fixtures by pumping a run loop until the delegate reports
 * an end or a failure, or a deadline passes. SetUp makes the loop the main one, allows only the
 * folder of the H.264/AAC fixture in the shared UriPolicy and installs an Ends counter as
 * delegate; tests that play from other folders widen or replace that list themselves. Each test
 * sets a URL and calls initAndPlay (or the start helper), then checks playing state, times, rate,
 * gravity or drawn pixels. The cases cover a seek queued before the item is ready, stop
 * suppressing the end report, the saved rate across pause and continue, failures that must come
 * from the loop exactly once, and clips chained from inside the finish callback.
 */
#include "render/AVPlayerView.h"

#include <cairo.h>
#include <fstream>
#include <gtest/gtest.h>

#include "engine/AvDecoderLib.h"
#include "platform/avplayer/Player.h"
#include "platform/avplayer/UriPolicy.h"
#include "platform/base/Clock.h"
#include "platform/base/Path.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Image.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TempDir.h"

using namespace std::chrono_literals;
namespace fx = testsupport::fixtures;

namespace {

// Counts each delegate callback so a test can require an end or a failure exactly once, or never.
struct Ends : AVPlayerViewDelegate {
  int count = 0;
  int failures = 0;
  void AvPlayerPlaybackDidFinish() override { ++count; }
  void AvPlayerPlaybackDidFail() override { ++failures; }
};

struct AVPlayerViewTest : ::testing::Test {
  base::RunLoop loop;
  // A 160x120 frame; the screenshot test widens it before starting.
  std::shared_ptr<AVPlayerView> view = std::make_shared<AVPlayerView>(ui::Rect(0, 0, 160, 120));
  Ends ends;

  void SetUp() override {
    loop.makeMain();
    const std::string any = testsupport::fixturePath(fx::kH264AacMp4);
    // Other fixtures played without changing this list, such as the audio-only one, are expected
    // to sit in this same folder.
    avplayer::UriPolicy::shared().setAllowedFolders({base::path::deletingLastPathComponent(any)});
    view->setDel(&ends);
  }
  // Pumps the loop until `done` is true or `limit` passes, and returns whether `done` became true.
  bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    return loop.runUntil(done, limit);
  }
  // Starts `fixture` and waits until it plays.
  void start(const char* fixture) {
    view->setUrl(testsupport::fixturePath(fixture));
    view->initAndPlay();
    // An ASSERT in a void helper only returns from the helper, so the calling test goes on after a
    // failed start; the player's error is printed with it.
    ASSERT_TRUE(runUntil([&] { return view->isPlaying(); })) << view->mPlayer()->error();
  }
};

TEST_F(AVPlayerViewTest, PlaysWhenReadyAndReportsTheEndOnce) {
  view->setUrl(testsupport::fixturePath(fx::kH264AacMp4));
  view->initAndPlay();
  // The clip is about 2 s long, so the seek applied at ready time leaves about half a second to
  // play before the end.
  view->seekTo(1.5);  // before ready: applied when ready
  EXPECT_FALSE(view->isPlaying()) << "nothing plays before the item is ready";
  ASSERT_TRUE(runUntil([&] { return ends.count > 0; })) << view->mPlayer()->error();
  // One more loop pass gives a second, unwanted end report time to arrive.
  loop.runOnce(200ms);
  EXPECT_EQ(ends.count, 1);
  EXPECT_NEAR(view->mediaItemDurationInSeconds(), 2.0f, 0.1f);
  // After the end the current time stays at the end of the clip.
  EXPECT_NEAR(view->getCurrentPlaybackTimeInSeconds(), 2.0f, 0.15f);
}

TEST_F(AVPlayerViewTest, AfterStopTheEndIsNotReported) {
  start(fx::kH264AacMp4);
  // 0.2 s before the end, so the later playback reaches the end quickly.
  view->seekTo(1.8);
  view->stopPlay();
  EXPECT_FALSE(view->isPlaying());
  // stopPlay saved a rate of 0, so continueAvPlay restores that paused rate.
  view->continueAvPlay();  // saved rate 0: stays paused
  // Playback is resumed explicitly; the end is still not reported because the view was stopped.
  view->setPlaybackRate(1.0f);
  loop.runOnce(10ms);
  // Plays to the end (a loaded machine may take seconds), then a little
  // longer for an end report that must not come.
  EXPECT_TRUE(loop.runUntil([&] { return view->getCurrentPlaybackTimeInSeconds() >= 1.85f; }, 20s))
      << "it did play to the end";
  // A window in which an end report would have shown up.
  loop.runFor(300ms);
  EXPECT_EQ(ends.count, 0);
}

TEST_F(AVPlayerViewTest, PauseAndContinueKeepTheSpeed) {
  start(fx::kH264AacMp4);
  view->setPlaybackRate(2.0f);
  view->pauseAvplayer();
  EXPECT_FALSE(view->isPlaying());
  view->continueAvPlay();
  // The rate set before the pause is restored, not 1.0.
  EXPECT_EQ(view->mPlayer()->rate(), 2.0f);

  // A second pause saves the paused rate, so continuing stays paused.
  view->pauseAvplayer();
  // This pause finds the rate already 0 and saves that.
  view->pauseAvplayer();
  view->continueAvPlay();
  EXPECT_EQ(view->mPlayer()->rate(), 0.0f);
  EXPECT_FALSE(view->isPlaying());
}

TEST_F(AVPlayerViewTest, FillModeOnlyKnowsOneAndTwo) {
  using avplayer::VideoGravity;
  // Unknown modes (0 and 3) keep the previous gravity: the default aspect stays for the first 0, 2
  // switches to fill, 3 and then 0 leave fill, and 1 returns to aspect.
  const struct {
    int mode;
    VideoGravity want;
  } steps[] = {{0, VideoGravity::ResizeAspect},
               {2, VideoGravity::ResizeAspectFill},
               {3, VideoGravity::ResizeAspectFill},
               {0, VideoGravity::ResizeAspectFill},
               {1, VideoGravity::ResizeAspect}};
  for (const auto& s : steps) {
    view->setFillMode(s.mode);
    EXPECT_EQ(view->videoGravity(), s.want) << "after mode " << s.mode;
  }
}

TEST_F(AVPlayerViewTest, WithoutAPlayerEverythingAnswersZero) {
  // No initAndPlay ran, so no player exists; queries answer zero or false and the commands below
  // must do nothing.
  EXPECT_EQ(view->getCurrentPlaybackTimeInSeconds(), 0.0f);
  EXPECT_EQ(view->mediaItemDurationInSeconds(), 0.0f);
  EXPECT_FALSE(view->isPlaying());
  EXPECT_FALSE(view->getScreenshot());
  view->disable_videotrack();
  view->pauseAvplayer();
  view->continueAvPlay();
  EXPECT_FALSE(view->isPlaying());
}

TEST_F(AVPlayerViewTest, RefusedAddressPlaysNothingAndReportsNothing) {
  // An ftp address outside the allowed folders; nothing plays and no end is counted.
  view->setUrl("ftp://example.invalid/a.mp4");
  view->initAndPlay();
  loop.runFor(300ms);
  EXPECT_FALSE(view->isPlaying());
  EXPECT_EQ(ends.count, 0);
}

// An item the system player cannot open (an address it refuses, a file
// that is not media) is reported once, from the loop, never while the
// screen is still starting the player; a player replaced before it failed
// reports nothing.
TEST_F(AVPlayerViewTest, AnItemThatCannotOpenIsReportedOnceFromTheLoop) {
  testsupport::TempDir dir;
  // Text under an .mp4 name, in a folder that is allowed, so only opening it as media can fail.
  const std::string junk = dir.file("junk.mp4");
  std::ofstream(junk) << "not a media file at all, just some text";
  avplayer::UriPolicy::shared().setAllowedFolders(
      {dir.path(), base::path::deletingLastPathComponent(testsupport::fixturePath(fx::kH264AacMp4))});
  for (const std::string& url : {std::string("ftp://example.invalid/a.mp4"), junk}) {
    SCOPED_TRACE(url);
    // Fresh counters for each address.
    ends = Ends{};
    view->setUrl(url);
    view->initAndPlay();
    // Checked straight after initAndPlay returns, before the loop runs, so a failure must be
    // deferred to the loop.
    EXPECT_EQ(ends.failures, 0) << "not while the player is being started";
    EXPECT_TRUE(runUntil([&] { return ends.failures > 0; }));
    loop.runFor(200ms);
    // Still one after a further 200 ms.
    EXPECT_EQ(ends.failures, 1);
    EXPECT_EQ(ends.count, 0) << "a failure is not an end";
    EXPECT_FALSE(view->isPlaying());
  }
  ends = Ends{};
  view->setUrl("ftp://example.invalid/a.mp4");
  view->initAndPlay();
  // The failing player is replaced before the loop runs, so its pending failure must be dropped.
  view->resetAndPlay(testsupport::fixturePath(fx::kH264AacMp4));
  ASSERT_TRUE(runUntil([&] { return view->isPlaying(); }));
  EXPECT_EQ(ends.failures, 0) << "the replaced player's failure is not the new one's";
}

TEST_F(AVPlayerViewTest, AudioOnlyItemIgnoresTheVideoSwitchAndStillEnds) {
  view->setUrl(testsupport::fixturePath(fx::kAacQuadM4a));
  view->initAndPlay();
  ASSERT_TRUE(runUntil([&] { return view->isPlaying(); })) << view->mPlayer()->error();
  EXPECT_FALSE(view->mPlayer()->hasVideo());
  // The item has no video, so switching video off changes nothing and playback goes on.
  view->disable_videotrack();
  EXPECT_TRUE(view->isPlaying());
  const float duration = view->mediaItemDurationInSeconds();
  ASSERT_GT(duration, 0.5f);
  // Jumps to 0.3 s before the end so the end arrives quickly.
  view->seekTo(duration - 0.3);
  ASSERT_TRUE(runUntil([&] { return ends.count > 0; }));
  EXPECT_FALSE(view->getScreenshot()) << "no picture in an audio item";
}

TEST_F(AVPlayerViewTest, ScreenshotFitsTheViewAndSnapshotsDrawThePictureBetweenBars) {
  // 240x120 view for a 320x240 picture.
  view->setFrame(ui::Rect(0, 0, 240, 120));  // wide view, 4:3 picture
  start(fx::kH264AacMp4);
  view->pauseAvplayer();
  auto still = view->getScreenshot();
  ASSERT_TRUE(still);
  EXPECT_LE(still->size().width, 240);
  EXPECT_LE(still->size().height, 120);
  // Fitting uses min(240/320, 120/240) = 0.5, giving 160x120, so the height fills the view.
  EXPECT_EQ(still->size().height, 120) << "320x240 scaled to fit 240x120";

  ASSERT_TRUE(view->mPlayer()->latestFrame());
  // A new cairo image surface starts with every byte 0, so untouched pixels have alpha 0.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 240, 120);
  cairo_t* cr = cairo_create(surface);
  view->drawExternalContent(cr, view->bounds());
  cairo_surface_flush(surface);
  const uint8_t* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  // Byte 3 of each ARGB32 pixel is alpha on a little-endian host, since cairo stores native 32-bit
  // words with alpha in the top byte.
  auto alpha = [&](int x, int y) { return data[y * stride + x * 4 + 3]; };
  EXPECT_EQ(alpha(10, 60), 0) << "left bar left alone";
  EXPECT_EQ(alpha(230, 60), 0) << "right bar left alone";
  EXPECT_EQ(alpha(120, 60), 255) << "picture in the middle";
  // The 160x120 picture is centred across: x = (240 - 160) / 2 = 40.
  EXPECT_EQ(view->videoRectFor(320, 240), ui::Rect(40, 0, 160, 120));

  view->setFillMode(2);
  // Filling uses max(0.75, 0.5) = 0.75, giving 240x180 centred down: y = (120 - 180) / 2 = -30.
  EXPECT_EQ(view->videoRectFor(320, 240), ui::Rect(0, -30, 240, 180));
  // Clears the surface so the bar pixels show only what the fill draw puts there.
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  view->drawExternalContent(cr, view->bounds());
  cairo_surface_flush(surface);
  EXPECT_EQ(alpha(10, 60), 255) << "filled to the edge";
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

// Plays the remuxed clips one after another, as the player screen does.
struct NextClip : AVPlayerViewDelegate {
  // Plays each clip in turn by calling resetAndPlay from inside the finish callback.
  AVPlayerView* view = nullptr;
  std::vector<std::string> clips;
  int ends = 0;
  void AvPlayerPlaybackDidFail() override { ADD_FAILURE() << "a remuxed clip failed to open"; }
  void AvPlayerPlaybackDidFinish() override {
    // After the first end, ends is 1 and clips[1] starts; after the second, ends equals the size
    // and nothing more starts.
    if (size_t(++ends) < clips.size()) view->resetAndPlay(clips[size_t(ends)]);
  }
};

TEST_F(AVPlayerViewTest, RemuxedClipsPlayOneAfterAnotherEachEndingOnce) {
  testsupport::TempDir dir;
  // Only the temporary folder is allowed, where the clips are written.
  avplayer::UriPolicy::shared().setAllowedFolders({dir.path()});
  AvDecoderLib lib;
  const std::string source = testsupport::fixturePath(fx::kH264Ac3SubsMkv);
  NextClip next;
  next.view = view.get();
  for (int i = 0; i < 2; ++i) {
    const std::string clip = dir.file(std::to_string(i) + ".mp4");
    // Cuts seconds [i, i+1) of the MKV into an MP4 of about 1 s; a negative result means the cut
    // failed.
    ASSERT_GE(
        lib.TransCode_to_mp4_endtime_inname_outname_wantvideo_wantaudio(i, i + 1, source.c_str(), clip.c_str(), 0, 1),
        0);
    next.clips.push_back(clip);
  }
  view->setDel(&next);
  view->setUrl(next.clips[0]);
  view->initAndPlay();
  ASSERT_TRUE(runUntil([&] { return next.ends >= 2; }, 15s)) << "ends " << next.ends;
  // The view is left on the second clip.
  EXPECT_EQ(view->url(), next.clips[1]);
  EXPECT_NEAR(view->mediaItemDurationInSeconds(), 1.0f, 0.15f);
  // A third end report would show up here.
  loop.runOnce(300ms);
  EXPECT_EQ(next.ends, 2);
}

}  // namespace
