// A whole play on the real player screen, headless, in real time: the
// engine decodes and the video view draws; seek, speed change, end.
#include "tests/player/screen/PlayerScreenFixture.h"

namespace {

using namespace std::chrono_literals;
namespace fx = testsupport::fixtures;

class PlayerEndToEndTest : public playertest::PlayerScreenFixture {
 protected:
  PlayerEndToEndTest() : PlayerScreenFixture(base::RunLoop::ClockKind::Real) {}
};

TEST_F(PlayerEndToEndTest, MkvPlaysSeeksChangesSpeedAndEndsOnce) {
  DataHelper::setStepValue(1);
  auto item = itemFor(testsupport::fixturePath(fx::kH264AacMkv));
  screen->StartPlayvideoUsingTimer(item);
  ASSERT_TRUE(waitFor([&] { return shared().iPlaying == 1 && shared().display_pts > 200; }))
      << "pictures reach the video view";
  ASSERT_TRUE(screen->eview()->isGLReady());
  EXPECT_FALSE(screen->eview()->isHidden());
  EXPECT_EQ(item->totalTime(), 4);

  screen->SeekStart(screen->forwardBtn.get());
  screen->SeekEnd(screen->forwardBtn.get());
  EXPECT_EQ(item->currentTime(), 1);
  ASSERT_TRUE(waitFor([&] { return shared().display_pts >= 1000; })) << "the engine plays on from the new position";

  for (int i = 0; i < 10; ++i) screen->speedUpClick();
  ASSERT_TRUE(waitFor([&] { return shared().fspeed.load() == 2.0f; })) << "the video worker takes the new speed";

  ASSERT_TRUE(waitFor([&] { return ends.count > 0; }, 15s));
  EXPECT_TRUE(ends.lastEof);
  loop.runFor(300ms);
  EXPECT_EQ(ends.count, 1) << "the end is reported once";
  EXPECT_EQ(item->currentTime(), 0) << "played to its end: the next play starts at the beginning";
  EXPECT_EQ(hub().avDecoder()->videoThread(), nullptr);
  EXPECT_FALSE(ui::Application::sharedApplication().isIdleTimerDisabled());
}

}  // namespace
