/*
 * Tests the process-wide output volume: setVolume clamps into 0..1, ignores NaN and repeats, and
 * posts kDidChangeNotification once per real change, on the main thread even when set from
 * another. The gain half checks amplitudeFor's cubic curve and applyGain's rounding of int16
 * samples.
 */
#include "platform/audio/OutputVolume.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"

namespace {

using audio::OutputVolume;

// The volume is process-wide: each test starts from 1.0 and puts it back.
class OutputVolumeTest : public ::testing::Test {
 protected:
  // Set to 1.0 before the observer is added, so that reset is not recorded; the observer keeps
  // each posted value, -1 when the notification carries no float, and the thread it ran on.
  OutputVolumeTest() {
    loop.makeMain();
    OutputVolume::shared().setVolume(1.0f);
    observer = base::NotificationCenter::defaultCenter().addObserver(this, OutputVolume::kDidChangeNotification,
                                                                     [this](const base::Notification& n) {
                                                                       const float* v = n.objectAs<float>();
                                                                       posted.push_back(v ? *v : -1.0f);
                                                                       postedOn = std::this_thread::get_id();
                                                                     });
  }
  // The observer goes first, so putting the volume back is not recorded.
  ~OutputVolumeTest() override {
    base::NotificationCenter::defaultCenter().removeObserver(observer);
    OutputVolume::shared().setVolume(1.0f);
  }

  base::RunLoop loop{base::RunLoop::ClockKind::Virtual};
  base::NotificationCenter::ObserverId observer = 0;
  std::vector<float> posted;
  std::thread::id postedOn;
};

TEST_F(OutputVolumeTest, SettingClampsAndAnnouncesEachRealChangeOnce) {
  auto& volume = OutputVolume::shared();
  // Traced: 0.98 posts, its repeat does not, 1.5 is kept as 1.0 and posts, -0.2 as 0.0 posts, the
  // repeated 0.0 does not, 0.5 posts.
  const struct {
    float in, kept;
  } cases[] = {{0.98f, 0.98f}, {0.98f, 0.98f}, {1.5f, 1.0f}, {-0.2f, 0.0f}, {0.0f, 0.0f}, {0.5f, 0.5f}};
  for (auto c : cases) {
    volume.setVolume(c.in);
    EXPECT_FLOAT_EQ(volume.volume(), c.kept) << c.in;
  }
  volume.setVolume(std::numeric_limits<float>::quiet_NaN());
  EXPECT_FLOAT_EQ(volume.volume(), 0.5f);
  // The repeated 0.98 and 0.0 and the NaN are not changes.
  EXPECT_EQ(posted, (std::vector<float>{0.98f, 1.0f, 0.0f, 0.5f}));
}

TEST_F(OutputVolumeTest, AChangeFromAnotherThreadIsAnnouncedOnTheMainThread) {
  std::atomic<bool> done{false};
  std::thread bridge([&] {
    OutputVolume::shared().setVolume(0.25f);
    done = true;
  });
  // The loop turns until the setter on the bridge thread returns, and by then the announcement is
  // expected to have been delivered on this thread.
  loop.runUntil([&] { return done.load(); }, std::chrono::seconds(5));
  bridge.join();
  ASSERT_EQ(posted, (std::vector<float>{0.25f}));
  EXPECT_EQ(postedOn, std::this_thread::get_id());
}

TEST(OutputVolumeGain, AmplitudeFollowsTheCubeOfTheVolume) {
  // 0.5 cubed is 0.125; 2 and -1 come out as full and no amplitude.
  const struct {
    float volume, amplitude;
  } cases[] = {{1.0f, 1.0f}, {0.5f, 0.125f}, {0.0f, 0.0f}, {2.0f, 1.0f}, {-1.0f, 0.0f}};
  for (auto c : cases) EXPECT_FLOAT_EQ(OutputVolume::amplitudeFor(c.volume), c.amplitude) << c.volume;
}

TEST(OutputVolumeGain, SamplesAreScaledRoundedAndNeverWrap) {
  const std::vector<int16_t> in{0, 1, -1, 3, 1000, -1000, 32767, -32768};
  struct {
    float amplitude;
    std::vector<int16_t> out;
  } cases[] = {
      {1.0f, in},
      {0.5f, {0, 0, 0, 2, 500, -500, 16384, -16384}},  // halves round to even
      {0.0f, {0, 0, 0, 0, 0, 0, 0, 0}},
      {0.999f, {0, 1, -1, 3, 999, -999, 32734, -32735}},
  };
  // At 0.5, 3 gives 1.5 and rounds to 2 while 1 gives 0.5 and rounds to 0, both to even, and 32767
  // gives 16383.5, rounding to 16384; at 0.999, 32767 gives 32734.2 and -32768 gives -32735.2,
  // each rounded to the nearest.
  for (const auto& c : cases) {
    std::vector<int16_t> s = in;
    OutputVolume::applyGain(s.data(), s.size(), c.amplitude);
    EXPECT_EQ(s, c.out) << c.amplitude;
  }
}

}  // namespace
