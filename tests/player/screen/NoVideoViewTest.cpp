// A display without OpenGL ES: the player screen says so and plays the
// sound alone.
#include "platform/base/Bundle.h"
#include "platform/gl/Context.h"
#include "tests/player/screen/PlayerScreenFixture.h"

namespace {

namespace fx = testsupport::fixtures;

// Plays a file on a virtual clock with OpenGL ES made to look absent. It checks that the screen
// shows the video-unavailable alert, decodes only the sound in software, and keeps playing.
class NoVideoViewTest : public playertest::PlayerScreenFixture {
 protected:
  NoVideoViewTest() : PlayerScreenFixture(base::RunLoop::ClockKind::Virtual) { gl::Context::simulateNoGL(true); }
  // Turns the simulation off again so later tests in the same process get GL back.
  ~NoVideoViewTest() override { gl::Context::simulateNoGL(false); }
};

TEST_F(NoVideoViewTest, TellsTheUserAndPlaysTheSound) {
  ASSERT_FALSE(screen->eview()->isGLReady());
  auto item = itemFor(testsupport::fixturePath(fx::kH264AacMkv));
  startPlay(item);
  ASSERT_NE(ui::AlertView::visibleAlert(), nullptr);
  EXPECT_EQ(ui::AlertView::visibleAlert()->message(), base::Bundle::main().localizedString("TxtVideoUnavailable"));
  // With no GL the engine is expected to decode sound only: no software video, software audio.
  EXPECT_EQ(shared().need_sw_video, 0);
  EXPECT_EQ(shared().need_sw_audio, 1);
  ASSERT_TRUE(waitFor([&] { return shared().iPlaying == 1 && shared().iAudioRefPts > 200; })) << "the sound plays";
  EXPECT_FALSE(screen->audioImage->isHidden());
  // The missing video does not end the play, so no end reaches the delegate.
  EXPECT_EQ(ends.count, 0);
}

}  // namespace
