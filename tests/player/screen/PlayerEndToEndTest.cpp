// A whole play on the real player screen, headless, in real time: the
// engine decodes and the video view draws; seek, speed change, end.
#include "platform/mediactl/NowPlayingInfoCenter.h"
#include "platform/ui/Image.h"
#include "tests/player/screen/PlayerScreenFixture.h"

namespace {

using namespace std::chrono_literals;
namespace fx = testsupport::fixtures;

// Plays a 4 s MKV on a real-time run loop with the headless player screen. It decodes and draws
// the file, seeks one second, speeds up to 2x and plays to a single end report. A second test
// checks that the now-playing artwork is the picture being shown, at its own 320×240 size. Waits
// poll the loop for up to ten seconds unless given a limit.
class PlayerEndToEndTest : public playertest::PlayerScreenFixture {
 protected:
  PlayerEndToEndTest() : PlayerScreenFixture(base::RunLoop::ClockKind::Real) {}
};

TEST_F(PlayerEndToEndTest, MkvPlaysSeeksChangesSpeedAndEndsOnce) {
  // A step of 1 makes one forward seek move to second 1, which the next check expects.
  DataHelper::setStepValue(1);
  auto item = itemFor(testsupport::fixturePath(fx::kH264AacMkv));
  screen->StartPlayvideoUsingTimer(item);
  ASSERT_TRUE(waitFor([&] { return shared().iPlaying == 1 && shared().display_pts > 200; }))
      << "pictures reach the video view";
  ASSERT_TRUE(screen->eview()->isGLReady());
  EXPECT_FALSE(screen->eview()->isHidden());
  EXPECT_EQ(item->totalTime(), 4);

  // SeekStart followed by SeekEnd is one tap of the forward button.
  screen->SeekStart(screen->forwardBtn.get());
  screen->SeekEnd(screen->forwardBtn.get());
  EXPECT_EQ(item->currentTime(), 1);
  ASSERT_TRUE(waitFor([&] { return shared().display_pts >= 1000; })) << "the engine plays on from the new position";

  // Ten taps are taken to reach the 2.0 that the video worker's fspeed must show below.
  for (int i = 0; i < 10; ++i) screen->speedUpClick();
  ASSERT_TRUE(waitFor([&] { return shared().fspeed.load() == 2.0f; })) << "the video worker takes the new speed";

  // At 2x the rest of the 4 s item ends well inside 15 s.
  ASSERT_TRUE(waitFor([&] { return ends.count > 0; }, 15s));
  EXPECT_TRUE(ends.lastEof);
  loop.runFor(300ms);
  EXPECT_EQ(ends.count, 1) << "the end is reported once";
  EXPECT_EQ(item->currentTime(), 0) << "played to its end: the next play starts at the beginning";
  EXPECT_EQ(hub().avDecoder()->videoThread(), nullptr);
  // After the end the idle timer is enabled again.
  EXPECT_FALSE(ui::Application::sharedApplication().isIdleTimerDisabled());
}

// The controls' artwork is the play's own picture, at the picture's size
// (not a read-back of the view), and only once a picture is shown.
TEST_F(PlayerEndToEndTest, TheNowPlayingArtworkIsThePictureShown) {
  auto& center = mediactl::NowPlayingInfoCenter::defaultCenter();
  // Clears info left by earlier tests, so the wait below sees only this play's info.
  center.setNowPlayingInfo(std::nullopt);
  screen->StartPlayvideoUsingTimer(itemFor(testsupport::fixturePath(fx::kH264AacMkv)));
  ASSERT_TRUE(waitFor([&] { return center.nowPlayingInfo().has_value(); })) << "published at the start";
  EXPECT_FALSE(center.nowPlayingInfo()->artworkPath) << "no picture is shown yet";

  ASSERT_TRUE(waitFor([&] { return shared().iPlaying == 1 && shared().display_pts > 200; }));
  // Publishes the info again now that a picture is shown, so artworkPath gets set.
  screen->SetBackgroundControlInfo();
  const auto path = center.nowPlayingInfo()->artworkPath;
  ASSERT_TRUE(path);
  const auto artwork = ui::Image::imageWithContentsOfFile(*path);
  ASSERT_TRUE(artwork);
  // 320×240 is the picture's own size, not that of the 768×1024 window.
  EXPECT_EQ(artwork->size().width, 320);
  EXPECT_EQ(artwork->size().height, 240);
  center.setNowPlayingInfo(std::nullopt);
}

}  // namespace
