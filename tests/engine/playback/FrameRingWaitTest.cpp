// The video worker and the display worker hand pictures to each other
// through the frame-slot ring. Neither looks at the ring again and again
// while it has to wait for the other: the decoder sleeps on a full ring
// until the display frees a slot, the display sleeps on an empty ring
// until a picture is handed on, and each goes on at once when woken. The
// same for the other waits of the workers: while paused, until a control;
// the first picture, until the sound starts. On the virtual clock, so each
// worker's sleeps can be counted.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <vector>

#include "engine/PacketQueue.h"
#include "engine/TAVDecoderShared.h"
#include "platform/base/VirtualPlayClock.h"
#include "tests/engine/playback/PlaybackHarness.h"

namespace {

using namespace std::chrono_literals;
using playtest::Player;

constexpr const char* kVideoThread = "petrel-video";
constexpr const char* kDisplayThread = "petrel-display";
constexpr const char* kAudioThread = "petrel-audio";

// `seconds` of 320x240 H.264 at 25 fps (a key frame every 12 pictures, B
// pictures) with PCM sound.
std::string movie(const testsupport::TempDir& dir, int seconds) {
  const std::string d = std::to_string(seconds);
  return playtest::makeMedia(dir, "ring.mkv",
                             {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=" + d, "-f", "lavfi", "-i",
                              "sine=frequency=440:sample_rate=44100:duration=" + d, "-c:v", "libx264", "-g", "12",
                              "-bf", "2", "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le"});
}

// When each picture was decoded (the play's clock, us), and how many video
// packets were waiting in the queue then; filled on the video worker.
class DecodeLog {
 public:
  void note(int64_t atUs, int32_t queued) {
    std::lock_guard lock(mutex_);
    atUs_.push_back(atUs);
    queued_.push_back(queued);
  }
  std::vector<int64_t> times() const {
    std::lock_guard lock(mutex_);
    return atUs_;
  }
  std::vector<int32_t> queued() const {
    std::lock_guard lock(mutex_);
    return queued_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<int64_t> atUs_;
  std::vector<int32_t> queued_;
};

// Notes every decode in `log`; picture `slow` (if any) takes `cost`.
void logDecodes(Player& p, DecodeLog* log, int64_t slow = -1, std::chrono::microseconds cost = 0us) {
  TAVDecoderShared* sh = &p.shared();
  base::VirtualPlayClock* clock = &p.clock();
  p.request().decodeCost = [=](int64_t picture) {
    log->note(clock->nowUs(), packet_queue_count(&sh->iVideoPktQueue));
    return picture == slow ? cost : 0us;
  };
}

// A screen far slower than the pictures keeps the ring full: each picture
// it shows takes 200 ms, and the ones that fell due meanwhile are dropped.
// The decoder wakes once for each slot the display frees, not on a timer,
// and fills the slot at the moment it is freed.
TEST(FrameRing, TheDecoderSleepsOnAFullRingUntilTheDisplayFreesASlot) {
  testsupport::TempDir dir;
  Player p(std::make_shared<base::VirtualPlayClock>());
  DecodeLog log;
  logDecodes(p, &log);
  p.parent().setDrawCost(200ms);
  p.play(movie(dir, 8));
  ASSERT_TRUE(p.advanceUntil([&] { return p.parent().draws().size() >= 3; }, 5s));
  const int sleepsBefore = p.clock().sleepsOf(kVideoThread);
  const int32_t freedBefore = p.shared().render_videobuf_index;
  const size_t drawsBefore = p.parent().draws().size();
  ASSERT_TRUE(p.advanceFor(2s));
  const int sleeps = p.clock().sleepsOf(kVideoThread) - sleepsBefore;
  const int32_t freed = p.shared().render_videobuf_index - freedBefore;
  const auto draws = p.parent().draws();
  ASSERT_GE(draws.size(), drawsBefore + 8) << "the play went on";
  ASSERT_GT(freed, 0);
  // A slot freed while the decoder is awake needs no wake; a couple more
  // for the moments the ring was not full.
  std::printf("the decoder slept %d times while the display freed %d slots\n", sleeps, freed);
  EXPECT_LE(sleeps, freed + 2) << "the decoder woke " << sleeps << " times while the display freed " << freed
                               << " slots";
  // Each draw ends with its slot freed: a picture is decoded then, at once.
  const auto decoded = log.times();
  for (size_t i = drawsBefore; i + 1 < draws.size(); ++i) {
    const bool filled = std::find(decoded.begin(), decoded.end(), draws[i].atUs) != decoded.end();
    EXPECT_TRUE(filled) << "no picture decoded when the slot of picture " << draws[i].pts << " was freed at "
                        << draws[i].atUs << " us";
  }
}

// The decoder stalls for a second on one picture: the display shows what
// the ring holds and then sleeps until the next picture is handed on,
// instead of looking at the empty ring every millisecond; the play goes
// on once the picture comes.
TEST(FrameRing, TheDisplaySleepsOnAnEmptyRingUntilAPictureIsHandedOn) {
  testsupport::TempDir dir;
  Player p(std::make_shared<base::VirtualPlayClock>());
  DecodeLog log;
  constexpr int64_t kStalled = 30;
  logDecodes(p, &log, kStalled, 1s);
  p.play(movie(dir, 4));
  ASSERT_TRUE(p.advanceUntil([&] { return log.times().size() > kStalled; }, 5s));
  const int64_t stallEndsUs = log.times()[kStalled] + 1'000'000;
  const int sleepsBefore = p.clock().sleepsOf(kDisplayThread);
  // Up to just before the stall ends: the ring's last pictures are shown
  // in its first 160 ms, the rest of the second it is empty.
  ASSERT_TRUE(p.advanceFor(std::chrono::microseconds(stallEndsUs - p.clock().nowUs() - 1000)));
  const int sleeps = p.clock().sleepsOf(kDisplayThread) - sleepsBefore;
  std::printf("the display slept %d times in the stall\n", sleeps);
  EXPECT_LE(sleeps, 20) << "the display looked at the empty ring " << sleeps << " times in a second";
  const size_t drawsInStall = p.parent().draws().size();
  ASSERT_TRUE(p.advanceFor(500ms));
  const auto draws = p.parent().draws();
  ASSERT_GT(draws.size(), drawsInStall) << "nothing drawn after the stall";
  EXPECT_LE(draws[drawsInStall].atUs, stallEndsUs + 40'000) << "the first picture after the stall came late";
}

// A play's first picture is decoded as soon as its packet is read, not
// after the read-ahead of the input (150 video packets) was filled; the
// read-ahead still fills in the passes after it. The same after a seek.
TEST(FrameRing, TheFirstPictureIsDecodedBeforeTheInputIsReadFarAhead) {
  testsupport::TempDir dir;
  Player p(std::make_shared<base::VirtualPlayClock>());
  DecodeLog log;
  logDecodes(p, &log);
  p.play(movie(dir, 16));
  ASSERT_TRUE(p.advanceUntil([&] { return log.times().size() >= 120; }, 10s));
  const int32_t readAhead = p.shared().iMaxVideoPacketNum;
  ASSERT_EQ(readAhead, 150);
  auto queued = log.queued();
  std::printf("video packets queued at the first picture: %d, at most %d\n", queued.front(),
              *std::max_element(queued.begin(), queued.end()));
  EXPECT_LT(queued.front(), readAhead / 4) << "video packets read before the first picture was decoded";
  EXPECT_GE(*std::max_element(queued.begin(), queued.end()), readAhead - 1) << "the read-ahead never filled";

  p.lib().codec_seek_prepare();
  const size_t before = log.times().size();
  p.lib().codec_start(9000);
  ASSERT_TRUE(p.advanceUntil([&] { return log.times().size() > before; }, 5s));
  queued = log.queued();
  EXPECT_LT(queued[before], readAhead / 4) << "video packets read after the seek before its first picture";
}

// A pause leaves the workers asleep until the next control, not looking
// at their status every few milliseconds; a continue has each go on at
// the very time it comes.
TEST(Paused, TheWorkersSleepUntilAControlAndGoOnAtOnce) {
  testsupport::TempDir dir;
  Player p(std::make_shared<base::VirtualPlayClock>());
  DecodeLog rounds;  // the sound worker's decoding rounds
  base::VirtualPlayClock* clock = &p.clock();
  p.request().soundDecodeCost = [&rounds, clock](int64_t) {
    rounds.note(clock->nowUs(), 0);
    return 0us;
  };
  p.play(movie(dir, 8));
  ASSERT_TRUE(p.advanceUntil([&] { return p.parent().draws().size() >= 10; }, 5s));
  p.lib().codec_pause();
  ASSERT_TRUE(p.advanceFor(50ms));  // every worker has taken the pause
  const char* const threads[] = {kVideoThread, kDisplayThread, kAudioThread};
  std::vector<int> before;
  for (const char* thread : threads) before.push_back(p.clock().sleepsOf(thread));
  // Off the workers' old 10 ms steps, so a continue cannot come just as a
  // poll would have ended anyway.
  ASSERT_TRUE(p.advanceFor(2503ms));
  for (size_t i = 0; i < std::size(threads); ++i) {
    const int sleeps = p.clock().sleepsOf(threads[i]) - before[i];
    EXPECT_LE(sleeps, 4) << threads[i] << " woke " << sleeps << " times in 2.5 s paused";
  }
  ASSERT_EQ(p.shared().iPlaying, 2);
  const int64_t continuedUs = p.clock().nowUs();
  const size_t roundsBefore = rounds.times().size();
  p.lib().codec_continue();
  ASSERT_TRUE(p.advanceFor(0us));  // the workers woken settle; the clock stays
  EXPECT_EQ(p.shared().iPlaying, 1) << "the video worker did not go on when the continue came";
  ASSERT_TRUE(p.advanceUntil([&] { return rounds.times().size() > roundsBefore; }, 1s));
  // The sound worker rests 1 ms before each round.
  EXPECT_LE(rounds.times()[roundsBefore] - continuedUs, 1000) << "the sound worker went on late";
  ASSERT_TRUE(p.advanceUntil([&] { return p.parent().draws().size() >= 20; }, 2s)) << "the play did not go on";
}

// The sound is slow to start (its first decoding round takes 400 ms): the
// first picture waits for it asleep, not looking every millisecond
// whether the sound has started, and is drawn as its sound is heard.
TEST(FirstPicture, SleepsUntilTheSoundStarts) {
  testsupport::TempDir dir;
  Player p(std::make_shared<base::VirtualPlayClock>());
  p.request().soundDecodeCost = [](int64_t round) { return round == 0 ? std::chrono::microseconds(400ms) : 0us; };
  p.play(movie(dir, 4));
  ASSERT_TRUE(p.advanceUntil([&] { return !p.parent().draws().empty(); }, 3s));
  const int sleeps = p.clock().sleepsOf(kDisplayThread);
  const auto first = p.parent().draws().front();
  std::printf("the display slept %d times before the first picture, drawn at %lld us\n", sleeps,
              static_cast<long long>(first.atUs));
  EXPECT_LE(sleeps, 10) << "the display looked " << sleeps << " times whether the sound had started";
  EXPECT_EQ(first.pts, 0);
  // When the sound (a sine from 0 s) was first heard: its first sample
  // that is not silence, recorded once played.
  ASSERT_TRUE(p.advanceFor(300ms));
  ASSERT_NE(p.sink(), nullptr);
  const auto samples = p.sink()->samples();
  const auto loud = std::find_if(samples.begin(), samples.end(), [](int16_t v) { return v != 0; });
  ASSERT_NE(loud, samples.end()) << "no sound heard";
  const uint64_t byte = static_cast<uint64_t>(loud - samples.begin()) * 2;
  const int64_t bytesPerSecond = p.sink()->format().bytesPerSecond();
  int64_t heardUs = -1;
  for (const auto& piece : p.sink()->pieces())
    if (byte >= piece.offset && byte < piece.offset + piece.size)
      heardUs = piece.atUs + static_cast<int64_t>(byte - piece.offset) * 1'000'000 / bytesPerSecond;
  ASSERT_GE(heardUs, 400'000) << "the sound started before it was decoded";
  EXPECT_NEAR(double(first.atUs), double(heardUs), 20'000.0) << "the first picture was not drawn with its sound";
}

}  // namespace
