// On the remux path the system player shows the remuxed segment's pictures
// while the engine plays the sound. After a resume or a seek the two must
// start together, in real time: the picture on screen is compared with the
// sound as heard over the first second.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "app/DataHelper.h"
#include "engine/AvClock.h"
#include "platform/avplayer/Player.h"
#include "platform/base/Clock.h"
#include "tests/player/screen/PlayerScreenFixture.h"

namespace {

using namespace std::chrono_literals;
namespace fx = testsupport::fixtures;

class RemuxSyncTest : public playertest::PlayerScreenFixture {
 protected:
  RemuxSyncTest() : PlayerScreenFixture(base::RunLoop::ClockKind::Real) {}

  // Each picture's media time minus the sound's as heard when the picture
  // comes on screen, for the first second from when the sound is heard at
  // the segment's first picture (looked at every 5 ms, the first picture
  // counted from that moment). A picture's media time is that of the
  // segment's first picture (its input time, which the remux answers) plus
  // how far past that picture it is; the first picture is the one the
  // player shows before it plays.
  // `seekTo` (s, when 0 or more) is a seek inside the segment once its
  // first picture is there; the second then counts from the sound heard at
  // that position.
  std::vector<int64_t> offsetsOverTheFirstSecond(int seekTo) {
    const std::shared_ptr<AVPlayerView> view = screen->avplayer();
    if (!view || !view->mPlayer()) return {};
    if (!waitFor([&] { return view->mPlayer()->latestFrame() != nullptr; }, 20s)) return {};
    const double origin = view->mPlayer()->latestFrame()->time;
    const int64_t firstMs = screen->mp4StartTimeMs();
    const auto soundAt = [&] { return av_clock_ms(&shared(), base::monotonicMs()); };
    int64_t fromMs = firstMs;
    if (seekTo >= 0) {
      if (!waitFor([&] { return shared().AudioStartPlay == 1 && soundAt() >= firstMs; }, 20s)) return {};
      loop.runFor(1100ms);  // past the guard against a second seek within a second
      screen->startSeeking();
      screen->forwardByValue(static_cast<float>(seekTo - screen->currentItem()->currentTime()));
      screen->startPlayAfterForward();
      fromMs = int64_t(seekTo) * 1000;
    }
    if (!waitFor([&] { return shared().AudioStartPlay == 1 && soundAt() >= fromMs; }, 20s)) return {};
    std::vector<int64_t> offsets;
    double shown = -1;
    const int64_t end = base::monotonicMs() + 1000;
    while (base::monotonicMs() < end) {
      const avplayer::VideoFramePtr frame = view->mPlayer()->latestFrame();
      const int64_t soundMs = soundAt();
      if (frame->time != shown) {
        shown = frame->time;
        offsets.push_back(firstMs + std::llround((frame->time - origin) * 1000.0) - soundMs);
      }
      loop.runFor(5ms);
    }
    return offsets;
  }
};

struct SyncCase {
  const char* name;
  int seekTo;  // s; -1: the resume alone
};
void PrintTo(const SyncCase& c, std::ostream* os) { *os << c.name; }
class RemuxStartTest : public RemuxSyncTest, public ::testing::WithParamInterface<SyncCase> {};

TEST_P(RemuxStartTest, PictureAndSoundStartTogether) {
  DataHelper::setUseRemember(true);
  // Key frames every 5 s: the segment for 7 s starts with the picture at 10 s.
  auto item = itemFor(testsupport::fixturePath(fx::kLongH264AacMkv), 7, 1);
  screen->StartPlayvideoUsingTimer(item);
  ASSERT_TRUE(waitFor([&] { return screen->avplayer() != nullptr; }, 20s));
  ASSERT_EQ(shared().needtrancode, 1);
  ASSERT_EQ(shared().need_sw_audio, 1) << "the engine plays the sound";
  const std::vector<int64_t> offsets = offsetsOverTheFirstSecond(GetParam().seekTo);
  ASSERT_GE(offsets.size(), 2u) << "pictures come on screen one after another";
  std::vector<int64_t> sorted = offsets;
  std::sort(sorted.begin(), sorted.end(), [](int64_t a, int64_t b) { return std::llabs(a) < std::llabs(b); });
  const int64_t median = sorted[sorted.size() / 2];
  const int64_t worst = sorted.back();
  std::printf(
      "picture minus sound as each picture came on, first second: median %lld ms, furthest %lld ms (%zu pictures)\n",
      static_cast<long long>(median), static_cast<long long>(worst), offsets.size());
  RecordProperty("median_offset_ms", static_cast<int>(median));
  RecordProperty("max_offset_ms", static_cast<int>(worst));
  // One picture of this clip lasts 200 ms; how close they are is the
  // figure printed above, the test asks only that they start together,
  // not a key-frame interval apart.
  EXPECT_LT(std::llabs(median), 1000) << "the picture and the sound start at the same media time";
}

INSTANTIATE_TEST_SUITE_P(Starts, RemuxStartTest,
                         ::testing::Values(SyncCase{"Resume", -1}, SyncCase{"SeekInsideTheSegment", 62}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
