/*
 * Drives avplayer::Player against fixture files and checks what its status and end observers,
 * position, rate, volume and frames report. Each test pumps the fixture's run loop until an
 * observer-set flag or a queried state holds, or a time limit passes. The tests cover readiness
 * with a duration and a first picture, playing to the end, a seek and rate asked before readiness,
 * pausing, volume following the process-wide output volume, and failure on a refused address, a
 * missing engine module or a pipe. They also check still images from ImageGenerator, compared
 * pixel by pixel with frames decoded by the ffmpeg tool, and the rectangle arithmetic of video
 * gravity.
 */
#include "platform/avplayer/Player.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/audio/OutputVolume.h"
#include "platform/avplayer/ImageGenerator.h"
#include "platform/avplayer/UriPolicy.h"
#include "platform/avplayer/VideoGravity.h"
#include "platform/base/Path.h"
#include "platform/base/RunLoop.h"
#include "tests/support/Fifo.h"
#include "tests/support/Fixtures.h"
#include "tests/support/ScopedGlobals.h"
#include "tests/support/Subprocess.h"
#include "tests/support/TempDir.h"

using namespace std::chrono_literals;
using avplayer::Player;
namespace fx = testsupport::fixtures;

namespace {

// Shared setup for the player tests: a run loop the tests pump, and a shared address policy that
// admits the fixture folder.
struct PlayerTest : ::testing::Test {
  base::RunLoop loop;
  void SetUp() override {
    // Every test pumps this loop, so it is made the main loop before any player is created.
    loop.makeMain();
    const std::string any = testsupport::fixturePath(fx::kH264AacMp4);
    // Only the folder holding the fixtures is allowed, so fixture paths pass the shared policy
    // while a path such as /etc/passwd is still refused.
    avplayer::UriPolicy::shared().setAllowedFolders({base::path::deletingLastPathComponent(any)});
  }
  // Returns false if the limit passes before done() holds, which the callers turn into a failed
  // assertion.
  bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    return loop.runUntil(done, limit);
  }
};

}  // namespace

TEST_F(PlayerTest, BecomesReadyWithDurationAndAPictureThenPlaysToTheEndOnce) {
  auto player = Player::create(testsupport::fixturePath(fx::kH264AacMp4));
  std::vector<Player::Status> statuses;
  int ends = 0;
  player->setStatusObserver([&](Player::Status s) { statuses.push_back(s); });
  player->setEndObserver([&] { ++ends; });
  EXPECT_EQ(player->duration(), 0.0) << "unknown before preroll";
  ASSERT_TRUE(runUntil([&] { return !statuses.empty(); })) << player->error();
  EXPECT_EQ(statuses, std::vector<Player::Status>{Player::Status::ReadyToPlay});
  EXPECT_NEAR(player->duration(), 2.0, 0.1);
  EXPECT_TRUE(player->hasVideo());
  auto frame = player->latestFrame();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->width, 320);
  EXPECT_EQ(frame->height, 240);

  // Seeking to 1.5 s of a clip of about 2 s leaves about half a second to play, which keeps the
  // test short.
  player->seekTo(1.5);
  player->play();
  EXPECT_EQ(player->rate(), 1.0f);
  ASSERT_TRUE(runUntil([&] { return ends > 0; }));
  // One more 200 ms turn of the loop gives a second end notification time to arrive before the
  // count is checked.
  loop.runOnce(200ms);
  EXPECT_EQ(ends, 1);
  EXPECT_NEAR(player->currentTime(), 2.0, 0.15);
}

// No play() is called here: the 2.0 rate set before readiness has to start playback by itself once
// the item is ready.
TEST_F(PlayerTest, SeekAndRateAskedBeforeReadyAreAppliedWhenReady) {
  auto player = Player::create(testsupport::fixturePath(fx::kH264AacMp4));
  bool ended = false;
  bool readyReported = false;
  player->setEndObserver([&] { ended = true; });
  player->setStatusObserver([&](Player::Status) { readyReported = true; });
  player->seekTo(1.0);
  player->setRate(2.0f);
  // The requested position is reported at once, before the seek has been carried out.
  EXPECT_DOUBLE_EQ(player->currentTime(), 1.0);
  ASSERT_TRUE(runUntil([&] { return ended; })) << player->error();
  EXPECT_TRUE(readyReported);
  // How fast it then plays is measured in bench/, not asserted here.
  EXPECT_EQ(player->rate(), 2.0f);
}

// Uses the audio-only fixture, so hasVideo() must be false and switching video off must change
// nothing.
TEST_F(PlayerTest, PauseHoldsThePositionAndAudioOnlyItemsHaveNoVideo) {
  auto player = Player::create(testsupport::fixturePath(fx::kAacQuadM4a));
  ASSERT_TRUE(runUntil([&] { return player->status() == Player::Status::ReadyToPlay; })) << player->error();
  EXPECT_FALSE(player->hasVideo());
  EXPECT_NEAR(player->duration(), 1.0, 0.1);
  player->setVideoEnabled(false);  // nothing to switch off: no effect
  player->play();
  ASSERT_TRUE(runUntil([&] { return player->currentTime() > 0.3; }));
  player->pause();
  EXPECT_EQ(player->rate(), 0.0f);
  // The first 50 ms lets the pause take hold; over the next 300 ms the position may then drift by
  // at most 20 ms.
  loop.runOnce(50ms);
  const double held = player->currentTime();
  loop.runOnce(300ms);
  EXPECT_NEAR(player->currentTime(), held, 0.02);
}

TEST_F(PlayerTest, TheItemsSoundFollowsTheOutputVolume) {
  auto& output = audio::OutputVolume::shared();
  output.setVolume(0.5f);
  auto player = Player::create(testsupport::fixturePath(fx::kAacQuadM4a));
  const double atStart = player->volume();
  output.setVolume(1.0f);
  const double afterChange = player->volume();
  output.setVolume(0.0f);
  const double muted = player->volume();
  output.setVolume(1.0f);  // the process-wide value back as it was
  EXPECT_DOUBLE_EQ(atStart, 0.125);
  EXPECT_DOUBLE_EQ(afterChange, 1.0);
  EXPECT_DOUBLE_EQ(muted, 0.0);
  // Once the player is destroyed, changing the shared volume again must not reach it; the test
  // only needs this not to crash.
  player.reset();
  output.setVolume(0.3f);  // a player gone stops listening
  output.setVolume(1.0f);
}

// A refused address, and a playable one when the system player's module
// is missing: a failed player that says why, never a crash.
TEST_F(PlayerTest, RefusedAddressOrMissingModuleFailsAndSaysWhy) {
  // Each row pairs an address with the folder the engine module is looked up in and with text the
  // error message must contain.
  testsupport::TempDir empty;
  struct Row {
    std::string address;
    std::string moduleFolder;  // "" : beside the program
    std::string errorNames;
  };
  const Row rows[] = {
      {"file:///etc/passwd", "", "outside the library"},
      {testsupport::fixturePath(fx::kH264AacMp4), empty.path(), "libpetrel_avplayer_engine.so"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.address);
    // The empty temporary folder in the second row has no engine library in it, so loading the
    // module fails even though the address is allowed.
    testsupport::ScopedModuleFolder folder(row.moduleFolder);
    auto player = Player::create(row.address);
    std::optional<Player::Status> seen;
    player->setStatusObserver([&](Player::Status s) { seen = s; });
    // The failure is already visible right after create(), yet the observer set afterwards must
    // still hear Failed within a second, and seeking or playing a failed player must do no harm.
    EXPECT_EQ(player->status(), Player::Status::Failed);
    player->seekTo(1.0);
    player->play();
    ASSERT_TRUE(runUntil([&] { return seen.has_value(); }, 1s));
    EXPECT_EQ(*seen, Player::Status::Failed);
    EXPECT_NE(player->error().find(row.errorNames), std::string::npos) << player->error();
    EXPECT_EQ(player->duration(), 0.0);
    EXPECT_FALSE(player->hasVideo());
    EXPECT_FALSE(player->latestFrame());
    std::string error;
    // The still-image path must refuse the same rows, with the same reason.
    EXPECT_FALSE(avplayer::ImageGenerator::copyImageAtTime(row.address, 0.0, 0, 0, &error));
    EXPECT_NE(error.find(row.errorNames), std::string::npos) << error;
  }
}

// A FIFO with a video name inside an allowed folder must be refused before it is opened, because
// opening it would block until a writer appears.
TEST_F(PlayerTest, APipeInTheLibraryFailsWithoutBeingOpened) {
  testsupport::TempDir dir;
  testsupport::Fifo fifo(dir.file("fifo.mp4"));
  ASSERT_TRUE(fifo.created());
  struct Folders {
    // Local guard that allows only the temporary folder and empties the allowed list on scope
    // exit; SetUp sets the list again for the next test.
    explicit Folders(const std::string& folder) { avplayer::UriPolicy::shared().setAllowedFolders({folder}); }
    ~Folders() { avplayer::UriPolicy::shared().setAllowedFolders({}); }
  } folders(dir.path());
  auto player = Player::create(fifo.path());
  std::optional<Player::Status> seen;
  player->setStatusObserver([&](Player::Status s) { seen = s; });
  ASSERT_TRUE(runUntil([&] { return seen.has_value(); }));
  EXPECT_EQ(*seen, Player::Status::Failed);
  // The error text is compared exactly, not searched for a part.
  EXPECT_EQ(player->error(), "not a regular file");
  EXPECT_FALSE(avplayer::ImageGenerator::copyImageAtTime(fifo.path(), 0.0));
  EXPECT_FALSE(fifo.wasOpened()) << "the pipe was opened: the player blocked until the test freed it";
}

TEST_F(PlayerTest, StillImageIsThePictureAtThatTime) {
  const std::string file = testsupport::fixturePath(fx::kH264AacMp4);
  auto still = avplayer::ImageGenerator::copyImageAtTime(file, 1.0);
  ASSERT_TRUE(still);
  ASSERT_EQ(still->width, 320);
  ASSERT_EQ(still->height, 240);
  // The same picture decoded by the ffmpeg tool, and the one before it.
  auto reference = [&](const char* at) {
    // The trailing "-" makes ffmpeg write the raw RGBA frame to standard output, which run
    // captures into out.
    std::string out;
    testsupport::Subprocess::run(
        {"ffmpeg", "-v", "error", "-ss", at, "-i", file, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgba", "-"},
        &out);
    return out;
  };
  auto meanDiff = [&](const std::string& rgba) {
    // A size mismatch returns 255, the largest possible difference per channel, so both
    // comparisons fail.
    if (rgba.size() != still->rgba.size()) return 255.0;
    double sum = 0;
    for (size_t i = 0; i < rgba.size(); i += 4)
      for (int c = 0; c < 3; ++c) sum += std::abs(int(uint8_t(rgba[i + c])) - int(still->rgba[i + c]));
    // Averages over the colour channels only, skipping alpha. At 320×240 that is 76,800 pixels × 3
    // = 230,400 samples.
    return sum / (rgba.size() / 4 * 3);
  };
  const double same = meanDiff(reference("1.0"));
  const double earlier = meanDiff(reference("0.8"));
  EXPECT_LT(same, 3.0);
  EXPECT_LT(same * 2, earlier) << "the still must be the picture at 1.0 s, not a nearby one";

  // Fitting 320×240 into 160×160 scales by the smaller ratio, 0.5, which gives 160×120 and keeps
  // the aspect.
  auto small = avplayer::ImageGenerator::scaledToFit(still, 160, 160);
  EXPECT_EQ(small->width, 160);
  EXPECT_EQ(small->height, 120);
  EXPECT_FALSE(avplayer::ImageGenerator::copyImageAtTime("/etc/passwd", 0));
}

// For 400×200 in an 800×600 view at (10,20): aspect scales by min(2,3)=2 to 800×400, centred at
// y=20+(600−400)/2=120. Fill scales by max(2,3)=3 to 1200×600, centred at x=10+(800−1200)/2=−190.
// For 300×600, aspect scale 1 gives x=10+(800−300)/2=260. A zero width gives an empty Rect.
TEST(VideoGravity, AspectLeavesBarsAndFillCrops) {
  using avplayer::Rect;
  using avplayer::VideoGravity;
  const Rect view{10, 20, 800, 600};
  EXPECT_EQ(avplayer::videoRect(VideoGravity::ResizeAspect, 400, 200, view), (Rect{10, 120, 800, 400}));
  EXPECT_EQ(avplayer::videoRect(VideoGravity::ResizeAspectFill, 400, 200, view), (Rect{-190, 20, 1200, 600}));
  EXPECT_EQ(avplayer::videoRect(VideoGravity::ResizeAspect, 300, 600, view), (Rect{260, 20, 300, 600}));
  EXPECT_EQ(avplayer::videoRect(VideoGravity::ResizeAspect, 0, 720, view), Rect{});
}
