// A real play through the engine, drawn headless by the video view.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/NeonHelpers.h"
#include "platform/audio/AudioQueue.h"
#include "platform/audio/NullSink.h"
#include "platform/audio/PlayClockSink.h"
#include "platform/base/Clock.h"
#include "platform/base/Device.h"
#include "platform/base/RunLoop.h"
#include "platform/base/VirtualPlayClock.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "tests/render/ViewHost.h"
#include "tests/render/playback/ViewParent.h"
#include "tests/support/Fixtures.h"
#include "tests/support/PlayClockDriver.h"

namespace {

using namespace std::chrono_literals;
namespace fx = testsupport::fixtures;

// The play paces on a virtual clock that the test moves (how many pictures
// a stretch of play shows does not depend on the machine's load), except
// where the test is about the main thread and the workers running at once.
struct EAGLViewPlaybackTest : ::testing::Test {
  base::RunLoop loop{base::RunLoop::ClockKind::Real};
  std::shared_ptr<base::VirtualPlayClock> clock = std::make_shared<base::VirtualPlayClock>();
  testsupport::PlayClockDriver driver{*clock, loop};
  rendertest::ViewHost host;
  std::shared_ptr<EAGLView> view;
  std::unique_ptr<rendertest::ViewParent> parent;

  void SetUp() override {
    loop.makeMain();
    // Sound at the virtual clock's pace; a play on the real clock never
    // asks for it before its output opens, and this test plays one of them.
    audio::AudioQueue::setDefaultSinkFactory([this]() -> std::unique_ptr<audio::AudioSink> {
      if (onVirtualClock) return std::make_unique<audio::PlayClockSink>(*clock);
      return std::make_unique<audio::NullSink>();
    });
    base::Device::current().setKind(base::Device::Kind::Pad);
    ui::Screen::mainScreen().setScale(1);
    host.core->setInitMediaInfo();
    view = std::make_shared<EAGLView>(ui::Rect(0, 0, 320, 240));
    ASSERT_TRUE(view->Opengl_Init_Context());
    view->layoutIfNeeded();
    parent = std::make_unique<rendertest::ViewParent>(host.core.get(), view);
  }
  void TearDown() override {
    host.core->codec_stop();
    loop.runPending();
    audio::AudioQueue::setDefaultSinkFactory(nullptr);
    base::Device::current().reset();
  }
  bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    return loop.runUntil(done, limit);
  }
  // Plays `path` on the virtual clock.
  void playOnVirtualClock(const std::string& path) {
    onVirtualClock = true;
    parent->play(path, clock);
  }

  std::atomic<bool> onVirtualClock{false};
};

TEST_F(EAGLViewPlaybackTest, PicturesOfARealPlayAreDrawnAndTheViewIsClearedAtTheEnd) {
  playOnVirtualClock(testsupport::fixturePath(fx::kH264AacMp4));
  TAVDecoderShared& sh = *host.core->get_shareinfo();
  ASSERT_TRUE(driver.advanceUntil([&] { return parent->draws() >= 15; }, 10s)) << "draws " << parent->draws();
  EXPECT_EQ(view->backingWidth(), 320);
  EXPECT_EQ(view->backingHeight(), 240);

  // Paused, the picture redrawn is the one on screen, in the still image's
  // colours (on average: filtering blends the test pattern's edges).
  host.core->codec_pause();
  ASSERT_TRUE(driver.advanceUntil([&] { return sh.iPlaying == 2; }, 2s));
  const int drawnAtPause = parent->draws();
  ASSERT_TRUE(driver.advanceFor(500ms));
  EXPECT_EQ(parent->draws(), drawnAtPause) << "nothing is drawn while paused";
  view->refreshScreen();
  auto picture = view->glLayer().presentedPicture();
  ASSERT_TRUE(picture);
  ASSERT_EQ(picture->width, 320);
  ASSERT_EQ(picture->height, 240);
  auto image = view->createSourceImageFromRawData();
  ASSERT_TRUE(image);
  const std::vector<uint8_t> still = image->rgbaPixels(1, nullptr, nullptr);
  ASSERT_EQ(still.size(), size_t(320 * 240 * 4));
  long difference = 0;
  int distinct = 0;
  for (size_t i = 0; i < still.size(); i += 4) {
    for (int c = 0; c < 3; ++c) difference += std::abs(int(picture->rgba[i + c]) - int(still[i + c]));
    if (picture->rgba[i] != picture->rgba[0]) ++distinct;
  }
  EXPECT_LT(double(difference) / (320.0 * 240 * 3), 3.0);
  EXPECT_GT(distinct, 1000) << "a real picture, not a uniform one";

  host.core->codec_continue();
  ASSERT_TRUE(driver.advanceUntil([&] { return parent->stops() > 0; }, 10s));
  ASSERT_TRUE(driver.advanceUntil([&] { return parent->releases() > 0; }, 5s));
  EXPECT_EQ(sh.sharedyuv, nullptr);
  EXPECT_EQ(clock->stalls(), 0);
  // Every picture of the two seconds at 25 a second, a few of the first
  // excepted (they may give way to the next while the sound starts).
  EXPECT_GE(parent->draws(), 46);
  EXPECT_LE(parent->draws(), 50);
  auto last = view->glLayer().presentedPicture();
  ASSERT_TRUE(last);
  EXPECT_EQ(last->rgba[(120 * 320 + 160) * 4], 0) << "cleared when the slots went";
  view->Opengl_Draw_Buffer(0);
  EXPECT_EQ(view->glLayer().presentedPicture()->serial, last->serial) << "no slots, no draw";
}

// While the view shows pictures at half their size or less it asks the
// video worker for halved ones: the same picture, halved with the copy
// into the slot.
TEST_F(EAGLViewPlaybackTest, PicturesAskedForHalvedAreTheSamePicturesHalved) {
  playOnVirtualClock(testsupport::fixturePath(fx::kH264AacMp4));
  TAVDecoderShared& sh = *host.core->get_shareinfo();
  ASSERT_TRUE(driver.advanceUntil([&] { return parent->draws() >= 10; }, 10s)) << "draws " << parent->draws();
  host.core->codec_pause();
  ASSERT_TRUE(driver.advanceUntil([&] { return sh.iPlaying == 2; }, 2s));
  const int64_t at = sh.display_pts;
  auto full = view->createSourceImageFromRawData();
  ASSERT_TRUE(full);
  int w = 0, h = 0;
  const std::vector<uint8_t> whole = full->rgbaPixels(1, &w, &h);
  ASSERT_EQ(w, 320);

  // The same picture again, asked for halved.
  sh.halve_pictures = 1;
  const int drawn = parent->draws();
  host.core->codec_seek_prepare();
  host.core->codec_start(int32_t(at));
  ASSERT_TRUE(driver.advanceUntil([&] { return parent->draws() > drawn && sh.display_pts >= at; }, 10s));
  host.core->codec_pause();
  ASSERT_TRUE(driver.advanceUntil([&] { return sh.iPlaying == 2; }, 2s));
  ASSERT_EQ(int64_t(sh.display_pts), at) << "the seek shows the picture it was asked for";
  auto half = view->createSourceImageFromRawData();
  ASSERT_TRUE(half);
  const std::vector<uint8_t> halved = half->rgbaPixels(1, &w, &h);
  ASSERT_EQ(w, 160);
  ASSERT_EQ(h, 120);
  // Colours of the halved planes against the means of the whole picture's
  // 2 x 2 blocks: alike but for rounding and the colour edges, where the
  // halved chroma spans 4 x 4 pixels (a mean difference of about 4 levels).
  long difference = 0;
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 160; ++x)
      for (int c = 0; c < 3; ++c) {
        int sum = 0;
        for (int dy = 0; dy < 2; ++dy)
          for (int dx = 0; dx < 2; ++dx) sum += whole[(size_t(2 * y + dy) * 320 + size_t(2 * x + dx)) * 4 + c];
        difference += std::abs(halved[(size_t(y) * 160 + size_t(x)) * 4 + c] - sum / 4);
      }
  EXPECT_LT(double(difference) / (160.0 * 120 * 3), 8.0);
  auto shown = view->glLayer().presentedPicture();
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->width, 320) << "drawn over the whole view";
}

TEST_F(EAGLViewPlaybackTest, StillImagesTakenWhileTheWorkersRunAreOfThePictureSize) {
  // The main thread makes still images while the video and display workers
  // fill and show the slots.
  parent->play(testsupport::fixturePath(fx::kH264AacMp4));
  int images = 0, wrong = 0;
  ASSERT_TRUE(pumpUntil(
      [&] {
        if (auto image = view->createSourceImageFromRawData()) {
          ++images;
          if (image->size().width != 320 || image->size().height != 240) ++wrong;
        }
        return parent->draws() >= 25;
      },
      10s))
      << "draws " << parent->draws();
  EXPECT_GT(images, 0);
  EXPECT_EQ(wrong, 0);
}

}  // namespace
