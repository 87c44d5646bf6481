// Playback through the whole engine with a headless parent and a recording
// audio sink. Where what is checked depends on timing (pictures shown, sync,
// spans) the engine paces on a virtual clock the test moves, so the result
// does not depend on the machine's load; the rest plays in real time.
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#include "engine/TAVDecoderContext.h"
#include "engine/ThreadVideo.h"
#include "platform/audio/AudioSession.h"
#include "platform/audio/AudioSink.h"
#include "platform/base/Clock.h"
#include "platform/base/VirtualPlayClock.h"
#include "tests/engine/playback/PlaybackHarness.h"
#include "tests/support/Fixtures.h"
#include "tests/support/ScopedGlobals.h"
#include "tests/support/SilentServer.h"
#include "tests/support/Subprocess.h"

namespace {

using namespace std::chrono_literals;
using playtest::Player;
namespace fx = testsupport::fixtures;

int threadCount() {
  // A sanitizer runtime starts a helper thread of its own with the first
  // thread a process makes; make that happen before anything is counted.
  static const bool warmedUp = [] {
    std::thread([] {}).join();
    return true;
  }();
  (void)warmedUp;
  int n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') ++n;
    closedir(d);
  }
  return n;
}

// Samples of the recorded sound that are not silence, from the first to the last.
size_t audibleFrames(const std::vector<int16_t>& s, int channels) {
  size_t first = s.size(), last = 0;
  for (size_t i = 0; i < s.size(); ++i)
    if (s[i] != 0) {
      first = std::min(first, i);
      last = i;
    }
  return first > last ? 0 : (last - first + 1) / size_t(channels);
}

// The tool's source of `seconds` of stereo sound that is silent but for a
// 20 ms 1 kHz beep at the start of every second.
std::string beepSource(int seconds) {
  return "aevalsrc=if(lt(mod(t\\,1)\\,0.02)\\,0.5*sin(2*PI*1000*t)\\,0):s=44100:c=stereo:d=" + std::to_string(seconds);
}

// A fixture of `seconds` with a key frame every 12 pictures, `fps` H.264
// with B frames, and the beeps as PCM sound.
std::string beepMovie(const testsupport::TempDir& dir, int seconds, int fps = 25) {
  const std::string d = std::to_string(seconds);
  return playtest::makeMedia(
      dir, "beeps.mkv",
      {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=" + std::to_string(fps) + ":duration=" + d, "-f", "lavfi", "-i",
       beepSource(seconds), "-c:v", "libx264", "-g", "12", "-bf", "2", "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le"});
}

struct FixtureCase {
  const char* name;
  bool video;
  bool audio;
};

class PlaysToTheEnd : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(PlaysToTheEnd, ShowsItsPicturesPlaysItsSoundAndReportsTheEnd) {
  const FixtureCase c = GetParam();
  Player p(std::make_shared<base::VirtualPlayClock>());
  p.play(testsupport::fixturePath(c.name));
  const int durationMs = p.probedDurationMs();
  ASSERT_GT(durationMs, 0);
  ASSERT_TRUE(p.advanceUntil([&] { return p.ended(); }, std::chrono::milliseconds(durationMs + 8000)));
  EXPECT_EQ(p.shared().iPlaying, 3);
  EXPECT_EQ(p.lib().videoThread(), nullptr) << "the end stops the core";
  const auto draws = p.parent().draws();
  if (c.video) {
    const int fps = std::max(1, int(p.shared().iVideoProperties.iFps));  // read once the worker has ended
    const int expected = std::min(fps, 62) * durationMs / 1000;
    EXPECT_GE(int(draws.size()), expected * 8 / 10) << "pictures shown of about " << expected;
    ASSERT_FALSE(draws.empty());
    const int64_t first = draws.front().pts;
    EXPECT_GE(draws.back().pts - first, durationMs - 2 * 1000 / fps - 100) << "the last pictures are shown";
    EXPECT_EQ(p.parent().slotReleases(), 1);
  } else {
    EXPECT_TRUE(draws.empty());
  }
  if (c.audio) {
    ASSERT_NE(p.sink(), nullptr);
    const auto fmt = p.sink()->format();
    const double heardMs = audibleFrames(p.sink()->samples(), fmt.channels) * 1000.0 / fmt.sampleRate;
    EXPECT_NEAR(heardMs, durationMs, durationMs * 0.1 + 60);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, PlaysToTheEnd,
    ::testing::Values(FixtureCase{fx::kH264AacMp4, true, true}, FixtureCase{fx::kMpeg4Mp3Avi, true, true},
                      FixtureCase{fx::kVp8VorbisWebm, true, true}, FixtureCase{fx::kH264TenBitMkv, true, false},
                      FixtureCase{fx::kMjpeg444Avi, true, false}, FixtureCase{fx::kOddSizeMp4, true, false},
                      FixtureCase{fx::kLateStartTs, true, true}, FixtureCase{fx::kToneMp3, false, true},
                      FixtureCase{fx::kFlac32768, false, true}, FixtureCase{fx::kPcmU8Wav, false, true},
                      FixtureCase{fx::kPcmF64Wav, false, true}, FixtureCase{fx::kAac50SideM4a, false, true}),
    [](const auto& info) {
      std::string n = info.param.name;
      std::replace_if(
          n.begin(), n.end(), [](char ch) { return !std::isalnum(ch); }, '_');
      return n;
    });

// The audio media time heard at monotonic time `us`, from the beeps: each
// beep onset marks a whole second.
// At a playback speed other than 1 the sound covers `speed` ms of media per ms.
struct BeepClock {
  std::vector<std::pair<int64_t, int64_t>> onsets;  // (heard at us, media ms)
  double speed = 1.0;
  // Before the first beep is heard the time counts back from it, so the
  // pictures drawn ahead of the sound are measured too.
  bool at(int64_t us, double* mediaMs) const {
    if (onsets.empty()) return false;
    size_t i = onsets.size();
    while (i > 1 && onsets[i - 1].first > us) --i;
    const auto& [heardUs, media] = onsets[i - 1];
    *mediaMs = double(media) + double(us - heardUs) / 1000.0 * speed;
    return double(us - heardUs) < 1100'000 / speed;
  }
};

BeepClock beepClock(const playtest::Recording& sink) {
  BeepClock clock;
  const auto s = sink.samples();
  const auto fmt = sink.format();
  const auto pieces = sink.pieces();
  int64_t beep = 0;
  // The sound may begin with the first beep.
  size_t quietSince = size_t(1) << 40;
  for (size_t i = 0; i < s.size(); i += size_t(fmt.channels)) {
    if (std::abs(s[i]) < 200) {
      ++quietSince;
      continue;
    }
    if (quietSince > size_t(fmt.sampleRate) / 8) {
      const uint64_t byte = i * 2;
      auto it = std::upper_bound(pieces.begin(), pieces.end(), byte,
                                 [](uint64_t b, const auto& piece) { return b < piece.offset; });
      --it;
      const int64_t at =
          it->atUs + int64_t((byte - it->offset) / uint64_t(fmt.bytesPerFrame())) * 1'000'000 / fmt.sampleRate;
      clock.onsets.emplace_back(at, beep * 1000);
      ++beep;
    }
    quietSince = 0;
  }
  return clock;
}

// 6 s of beeps at `fps` played to the end at `speed` on a virtual clock,
// the player (its screen, its decoding) set up by `setUp`: what was drawn,
// and the sound's clock.
struct BeepPlay {
  std::vector<HeadlessParent::Draw> draws;
  BeepClock clock;
};

void playBeepsOnAVirtualClock(float speed, int fps, const std::function<void(Player&)>& setUp, BeepPlay* out) {
  testsupport::TempDir dir;
  const std::string path = beepMovie(dir, 6, fps);
  Player p(std::make_shared<base::VirtualPlayClock>());
  p.parent().setPlaySpeed(speed);
  setUp(p);
  p.play(path);
  ASSERT_TRUE(p.advanceUntil([&] { return p.ended(); }, 15s));
  EXPECT_EQ(p.clock().stalls(), 0);
  out->clock = beepClock(*p.sink());
  out->clock.speed = speed;
  ASSERT_GE(out->clock.onsets.size(), 5u);
  out->draws = p.parent().draws();
  ASSERT_FALSE(out->draws.empty());
}

class AvSync : public ::testing::TestWithParam<float> {};

// On the virtual clock the engine's timing decisions do not depend on the
// machine's load: every picture, from the first, is drawn within half a
// picture's time (20 ms of media) of the sound heard at that moment.
TEST_P(AvSync, PicturesFollowTheSoundAsHeard) {
  const float speed = GetParam();
  BeepPlay play;
  ASSERT_NO_FATAL_FAILURE(playBeepsOnAVirtualClock(
      speed, 25, [](Player&) {}, &play));
  const auto& [draws, clock] = play;
  // 150 pictures; a few may give way to the next at the start, no more.
  ASSERT_GE(draws.size(), 145u);
  std::vector<double> offsets;
  for (const auto& d : draws) {
    double heard = 0;
    if (clock.at(d.atUs, &heard)) offsets.push_back(double(d.pts) - heard);
  }
  ASSERT_EQ(offsets.size(), draws.size()) << "every picture is drawn while its sound plays";
  size_t worst = 0;
  for (size_t i = 1; i < offsets.size(); ++i)
    if (std::fabs(offsets[i]) > std::fabs(offsets[worst])) worst = i;
  const double mean = std::accumulate(offsets.begin(), offsets.end(), 0.0) / double(offsets.size());
  std::printf("A/V offset at %.1fx: mean %.1f ms, max %.1f ms over %zu pictures\n", speed, mean,
              std::fabs(offsets[worst]), offsets.size());
  EXPECT_LT(std::fabs(offsets[worst]), 20.0) << "picture " << worst << " at " << draws[worst].pts << " ms";
}

INSTANTIATE_TEST_SUITE_P(Speeds, AvSync, ::testing::Values(0.5f, 1.0f, 2.0f, 4.0f),
                         [](const auto& info) { return "x" + std::to_string(int(info.param * 10)); });

struct HoldUpCase {
  float speed;
  std::chrono::milliseconds span;
  std::chrono::milliseconds slack{0};  // the output's, as a device's buffer (the null output's 20 ms)
};

class SoundHeldUp : public ::testing::TestWithParam<HoldUpCase> {};

// A busy machine holds the sound output's thread up once, 1.5 s into the
// play: the output runs dry meanwhile and the sound is heard that much
// later from then on. The pictures follow it again within a few buffers,
// not at the clock's next scheduled re-anchoring seconds later. Also when
// the output has a slack, within which late readings are not the sound
// falling behind, and it falls behind by little more than that.
TEST_P(SoundHeldUp, PicturesFollowTheSoundAgainSoonAfter) {
  const HoldUpCase c = GetParam();
  constexpr int64_t kHoldUpAtUs = 1'500'000;
  // Three of the output's buffers (about 46 ms each) and a picture.
  constexpr int64_t kCatchUpUs = 250'000;
  BeepPlay play;
  ASSERT_NO_FATAL_FAILURE(playBeepsOnAVirtualClock(
      c.speed, 25,
      [&](Player& p) {
        p.holdUpSound(kHoldUpAtUs, c.span);
        p.setSoundSlack(c.slack);
      },
      &play));
  const auto& [draws, clock] = play;
  // The sound did fall behind: one gap between beeps is longer by the hold-up.
  std::vector<int64_t> gaps;
  for (size_t i = 1; i < clock.onsets.size(); ++i) gaps.push_back(clock.onsets[i].first - clock.onsets[i - 1].first);
  const auto [shortest, longest] = std::minmax_element(gaps.begin(), gaps.end());
  ASSERT_NEAR(double(*longest - *shortest), double(std::chrono::microseconds(c.span).count()), 2000.0);
  // The beeps tell the sound's time again from the first one after the hold-up.
  int64_t skipUntilUs = kHoldUpAtUs + int64_t(c.span.count()) * 1000 + kCatchUpUs;
  for (const auto& [atUs, media] : clock.onsets)
    if (atUs > kHoldUpAtUs) {
      skipUntilUs = std::max(skipUntilUs, atUs);
      break;
    }
  size_t checked = 0;
  for (const auto& d : draws) {
    if (d.atUs >= kHoldUpAtUs && d.atUs < skipUntilUs) continue;
    double heard = 0;
    if (!clock.at(d.atUs, &heard)) continue;
    ++checked;
    EXPECT_LT(std::fabs(double(d.pts) - heard), 20.0) << "picture " << d.pts << " ms drawn at " << d.atUs / 1000
                                                      << " ms (held up at " << kHoldUpAtUs / 1000 << " ms)";
  }
  EXPECT_GE(checked, draws.size() / 2);
}

INSTANTIATE_TEST_SUITE_P(Spans, SoundHeldUp,
                         ::testing::Values(HoldUpCase{1.0f, 40ms}, HoldUpCase{2.0f, 30ms}, HoldUpCase{2.0f, 100ms},
                                           HoldUpCase{1.0f, 22ms, 20ms}, HoldUpCase{2.0f, 23ms, 20ms}),
                         [](const auto& info) {
                           return "x" + std::to_string(int(info.param.speed * 10)) + "_" +
                                  std::to_string(info.param.span.count()) + "ms" +
                                  (info.param.slack.count() > 0
                                       ? "_slack" + std::to_string(info.param.slack.count()) + "ms"
                                       : std::string());
                         });

struct LeadCase {
  const char* name;
  float speed;
  std::chrono::milliseconds holdUp;     // the sound output's thread, once, 1.5 s in
  std::chrono::milliseconds firstCost;  // decoding the first picture
};

class OutputLead : public ::testing::TestWithParam<LeadCase> {};

// The program's outputs keep sound ahead of what is heard (200 ms), as a
// device's buffer does. Pictures follow the sound heard, not the sound
// handed over; a hold-up of the output's thread shorter than the lead
// leaves no gap in the sound and moves no picture; and the silence the
// sound plays while it waits for the first picture does not fill the
// lead, so the sound (and the picture with it) starts when the picture is
// ready, not a lead later.
TEST_P(OutputLead, PicturesAndSoundKeepTogetherFromTheFirst) {
  const LeadCase c = GetParam();
  constexpr int64_t kHoldUpAtUs = 1'500'000;
  BeepPlay play;
  ASSERT_NO_FATAL_FAILURE(playBeepsOnAVirtualClock(
      c.speed, 25,
      [&](Player& p) {
        p.setSoundLead(std::chrono::microseconds(audio::AudioSink::kDeviceLead));
        if (c.holdUp.count() > 0) p.holdUpSound(kHoldUpAtUs, c.holdUp);
        p.request().decodeCost = [c](int64_t picture) { return picture == 0 ? c.firstCost : 0ms; };
      },
      &play));
  const auto& [draws, clock] = play;
  std::vector<int64_t> gaps;
  for (size_t i = 1; i < clock.onsets.size(); ++i) gaps.push_back(clock.onsets[i].first - clock.onsets[i - 1].first);
  const auto [shortest, longest] = std::minmax_element(gaps.begin(), gaps.end());
  EXPECT_LT(*longest - *shortest, 2000) << "the sound ran dry";
  const int64_t soundStartUs = clock.onsets.front().first;
  const int64_t firstCostUs = std::chrono::microseconds(c.firstCost).count();
  EXPECT_GE(soundStartUs, firstCostUs);
  EXPECT_LE(soundStartUs, firstCostUs + 60'000) << "the sound waited too long";
  EXPECT_EQ(draws.front().pts, 0);
  for (const auto& d : draws) {
    double heard = 0;
    ASSERT_TRUE(clock.at(d.atUs, &heard));
    EXPECT_LT(std::fabs(double(d.pts) - heard), 20.0) << "picture " << d.pts << " ms drawn at " << d.atUs / 1000;
  }
}

INSTANTIATE_TEST_SUITE_P(Lead, OutputLead,
                         ::testing::Values(LeadCase{"held_up_less_than_the_lead_at_1x", 1.0f, 150ms, 0ms},
                                           LeadCase{"held_up_less_than_the_lead_at_2x", 2.0f, 150ms, 0ms},
                                           LeadCase{"slow_first_picture", 1.0f, 0ms, 300ms}),
                         [](const auto& info) { return std::string(info.param.name); });

struct LateCase {
  const char* name;
  float speed;
  int fps;
  std::chrono::milliseconds drawCost;  // how long the screen takes to show a picture
  int refreshHz;                       // 0: the screen does not say
};

class LatePictures : public ::testing::TestWithParam<LateCase> {};

// Above 1x more pictures fall due than the screen can show: a slow screen,
// or pictures coming faster than the screen refreshes. Those that fell
// behind are dropped, so what is shown keeps to the sound instead of
// drifting behind it, no more pictures are drawn than the screen shows, and
// the play ends on its last pictures.
TEST_P(LatePictures, AreDroppedSoThePictureKeepsToTheSound) {
  const LateCase c = GetParam();
  BeepPlay play;
  ASSERT_NO_FATAL_FAILURE(playBeepsOnAVirtualClock(
      c.speed, c.fps,
      [&](Player& player) {
        player.parent().setDrawCost(c.drawCost);
        player.parent().setScreenRefreshHz(c.refreshHz);
      },
      &play));
  const auto& [draws, clock] = play;
  const int pictures = 6 * c.fps;
  const double wallS = 6.0 / c.speed;
  // What the screen can show in the play's time: a picture a refresh, or
  // a picture a draw on a slow screen.
  double showable = double(pictures);
  if (c.refreshHz > 0) showable = std::min(showable, wallS * c.refreshHz);
  if (c.drawCost.count() > 0) showable = std::min(showable, wallS * 1000.0 / double(c.drawCost.count()));
  EXPECT_LE(double(draws.size()), showable + 2) << "no more pictures are drawn than the screen shows";
  EXPECT_GE(double(draws.size()), showable * 0.8) << "the screen is given a picture as often as it shows one";
  // A picture may be due up to a draw before it is on screen (the first
  // draw, whose length is not known yet), in media time at the speed, and
  // half a picture's time before its draw begins; and a margin of 10 ms.
  const double frameMs = 1000.0 / c.fps;
  const double bound = double(c.drawCost.count()) * c.speed + frameMs / 2 + 10.0;
  double worst = 0;
  size_t worstAt = 0;
  for (size_t i = 0; i < draws.size(); ++i) {
    if (i > 0) {
      ASSERT_GT(draws[i].pts, draws[i - 1].pts) << "picture " << i;
    }
    double heard = 0;
    ASSERT_TRUE(clock.at(draws[i].atUs, &heard))
        << "picture " << i << " at " << draws[i].pts << " ms is drawn after the sound has ended";
    if (std::fabs(double(draws[i].pts) - heard) > worst) {
      worst = std::fabs(double(draws[i].pts) - heard);
      worstAt = i;
    }
  }
  std::printf("%s at %.1fx: %zu of %d pictures shown, max offset %.1f ms\n", c.name, c.speed, draws.size(), pictures,
              worst);
  EXPECT_LT(worst, bound) << "picture " << worstAt << " at " << draws[worstAt].pts << " ms";
  // The last picture drawn is at most a refresh's worth of pictures before the end.
  const double refreshMs = c.refreshHz > 0 ? 1000.0 / c.refreshHz : 0.0;
  EXPECT_GE(double(draws.back().pts), 6000.0 - frameMs - std::max(frameMs, refreshMs * c.speed) - bound)
      << "the last pictures are shown, not left behind";
}

INSTANTIATE_TEST_SUITE_P(
    Screens, LatePictures,
    ::testing::Values(LateCase{"slow_screen_25fps_2x", 2, 25, 30ms, 0},
                      LateCase{"slow_screen_60fps_2x", 2, 60, 20ms, 0}, LateCase{"fps60_2x_on_60Hz", 2, 60, 0ms, 60},
                      LateCase{"fps30_2x_on_60Hz", 2, 30, 0ms, 60}, LateCase{"fps30_4x_on_60Hz", 4, 30, 0ms, 60},
                      LateCase{"fps30_2x_on_30Hz", 2, 30, 0ms, 30}, LateCase{"fps30_4x_on_30Hz", 4, 30, 0ms, 30},
                      LateCase{"fps30_2x_on_a_slow_60Hz_screen", 2, 30, 12ms, 60}),
    [](const auto& info) { return std::string(info.param.name); });

struct WakeLateCase {
  const char* name;
  float speed;
  std::chrono::milliseconds late;  // how late the display worker wakes, now and then
  bool everyPictureShown;
};

class DisplayWakesLate : public ::testing::TestWithParam<WakeLateCase> {};

// A busy machine wakes the display worker late now and then. At 1x a
// picture less than a whole picture behind is still shown, late, rather
// than leaving the one before it on screen for two pictures' time; one a
// whole picture behind gives way to the next, which is due. Above 1x,
// where more pictures fall due than are needed, one half a picture behind
// is dropped.
TEST_P(DisplayWakesLate, APictureLessThanAWholePictureLateIsShownAtOneX) {
  const WakeLateCase c = GetParam();
  BeepPlay play;
  ASSERT_NO_FATAL_FAILURE(playBeepsOnAVirtualClock(
      c.speed, 25,
      [&](Player& player) {
        player.parent().setDisplayHoldUps({500'000, 1'000'000, 1'500'000, 2'000'000, 2'500'000}, c.late);
      },
      &play));
  const auto& [draws, clock] = play;
  if (c.everyPictureShown) {
    EXPECT_EQ(draws.size(), 150u);
  } else {
    EXPECT_LT(draws.size(), 150u);
  }
  constexpr double kFrameMs = 40;
  for (const auto& d : draws) {
    double heard = 0;
    ASSERT_TRUE(clock.at(d.atUs, &heard));
    EXPECT_LT(heard - double(d.pts), kFrameMs) << "picture " << d.pts << " ms drawn a whole picture late";
  }
}

INSTANTIATE_TEST_SUITE_P(Wakes, DisplayWakesLate,
                         ::testing::Values(WakeLateCase{"a_little_late_at_1x", 1.0f, 25ms, true},
                                           WakeLateCase{"more_than_a_picture_late_at_1x", 1.0f, 60ms, false},
                                           WakeLateCase{"half_a_picture_late_at_2x", 2.0f, 15ms, false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct SlowDecodeCase {
  const char* name;
  std::chrono::milliseconds firstCost;  // decoding the first picture
  std::chrono::milliseconds eachCost;   // decoding every later one up to `costlyPictures`
  float speed = 1.0f;
  int64_t costlyPictures = 1 << 30;             // later ones decode at once
  std::chrono::milliseconds firstSoundCost{0};  // the first round of sound decoding
};

// The longest the sound waits for the first picture.
constexpr auto kSoundWaitsAtMost = 3000ms;
// A picture is shown at least this often however late the decode is; a
// picture drawn late must follow a gap of nearly that much.
constexpr int64_t kLongestUnshownUs = 200'000;

class SlowDecode : public ::testing::TestWithParam<SlowDecodeCase> {};

// Decoding takes time: the sound starts with the first picture (but never
// waits for it without end), or as soon as its own first PCM is decoded
// when that comes later, pictures the sound has passed by then are not
// shown, and a machine too slow for the pictures shows the sound's time,
// not every late picture.
TEST_P(SlowDecode, ThePictureKeepsToTheSound) {
  const SlowDecodeCase c = GetParam();
  BeepPlay play;
  ASSERT_NO_FATAL_FAILURE(playBeepsOnAVirtualClock(
      c.speed, 25,
      [&](Player& player) {
        player.request().decodeCost = [c](int64_t picture) {
          if (picture == 0) return c.firstCost;
          return picture < c.costlyPictures ? c.eachCost : 0ms;
        };
        player.request().soundDecodeCost = [c](int64_t round) {
          return std::chrono::microseconds(round == 0 ? c.firstSoundCost : 0ms);
        };
      },
      &play));
  const auto& [draws, clock] = play;
  // The first beep is at media time 0: heard when the sound starts, which
  // is when the first picture is ready or when the sound gave up waiting,
  // or when the first sound is decoded if that is later.
  const int64_t soundStartUs = clock.onsets.front().first;
  const int64_t firstCostUs = std::chrono::microseconds(c.firstCost).count();
  const int64_t pictureWaitUs = std::min<int64_t>(firstCostUs, std::chrono::microseconds(kSoundWaitsAtMost).count());
  const int64_t waitUs = std::max<int64_t>(pictureWaitUs, std::chrono::microseconds(c.firstSoundCost).count());
  EXPECT_GE(soundStartUs, waitUs) << "the sound started before the first picture or the first sound was decoded";
  EXPECT_LE(soundStartUs, waitUs + 60'000) << "the sound waited too long";
  if (c.firstCost < kSoundWaitsAtMost) {
    EXPECT_EQ(draws.front().pts, 0) << "the first picture is shown with the first sound";
  }
  const double frameMs = 1000.0 / 25;
  double heardAtFirst = 0;
  ASSERT_TRUE(clock.at(draws.front().atUs, &heardAtFirst));
  // Behind by no more than a picture's length, which with B pictures
  // skipped to catch up is counted up to 100 ms.
  EXPECT_LT(heardAtFirst - double(draws.front().pts), 100.0)
      << "the first picture drawn, at " << draws.front().pts << " ms, is behind the sound";
  // A picture drawn more than half its own length behind the sound (and a
  // margin of 5 ms) is one the decode could not keep up with; those are
  // handed on only so that some picture shows now and then, after a gap
  // of nearly kLongestUnshownUs (less a picture's time), never one after
  // another.
  int late = 0;
  const double frameUs = frameMs * 1000 / c.speed;
  for (size_t i = 1; i < draws.size(); ++i) {
    double heard = 0;
    if (!clock.at(draws[i].atUs, &heard) || heard - double(draws[i].pts) <= frameMs / 2 + 5) continue;
    ++late;
    EXPECT_GE(double(draws[i].atUs - draws[i - 1].atUs), double(kLongestUnshownUs) - frameUs)
        << "picture " << draws[i].pts << " ms drawn " << heard - double(draws[i].pts)
        << " ms behind the sound, soon after the one before";
  }
  // Nor is the picture left unchanged for much longer than that.
  for (size_t i = 1; i < draws.size(); ++i)
    EXPECT_LE(draws[i].atUs - draws[i - 1].atUs, kLongestUnshownUs + 2 * int64_t(frameUs))
        << "no picture drawn for a long time before " << draws[i].pts << " ms";
  std::printf("%s: sound from %.0f ms, %zu pictures drawn, %d late\n", c.name, double(soundStartUs) / 1000,
              draws.size(), late);
}

INSTANTIATE_TEST_SUITE_P(Costs, SlowDecode,
                         ::testing::Values(SlowDecodeCase{"slow_first_picture", 300ms, 0ms},
                                           // A busy machine's first 1080p picture: the sound
                                           // waits for it and the play opens on it.
                                           SlowDecodeCase{"first_picture_slow_on_a_busy_machine", 900ms, 0ms},
                                           SlowDecodeCase{"first_picture_later_than_the_sound_waits", 3500ms, 0ms},
                                           // The same, later pictures taking 5 ms each: the group
                                           // skipped to catch up leaves no stale picture on
                                           // screen while the next one decodes.
                                           SlowDecodeCase{"later_than_the_sound_waits_then_5ms_each", 3500ms, 5ms},
                                           SlowDecodeCase{"every_picture_slower_than_its_time", 0ms, 55ms},
                                           // Busy at the start, as a loaded machine is: the first
                                           // pictures each take half again their time at 2x.
                                           SlowDecodeCase{"slow_start_at_2x", 0ms, 30ms, 2.0f, 12},
                                           SlowDecodeCase{"slow_start_at_1x", 0ms, 60ms, 1.0f, 12},
                                           // The picture is ready first: the sound starts when
                                           // its PCM is, not whole buffers of silence later.
                                           SlowDecodeCase{"first_sound_later_than_the_first_picture", 0ms, 0ms, 1.0f,
                                                          1 << 30, 30ms}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Controls, PauseHoldsThePictureAndContinueResumesWhereItPaused) {
  testsupport::TempDir dir;
  Player p(std::make_shared<base::VirtualPlayClock>());
  p.play(beepMovie(dir, 4));
  ASSERT_TRUE(p.advanceUntil([&] { return p.parent().draws().size() >= 25; }, 5s));
  p.lib().codec_pause();
  const auto atPause = p.parent().draws();
  const int64_t pausedPts = p.shared().display_pts;
  ASSERT_TRUE(p.advanceFor(600ms));
  EXPECT_EQ(p.parent().draws().size(), atPause.size()) << "nothing is drawn while paused";
  EXPECT_EQ(p.shared().iPlaying, 2);
  p.lib().codec_continue();
  ASSERT_TRUE(p.advanceUntil([&] { return p.parent().draws().size() > atPause.size() + 5; }, 3s));
  const auto after = p.parent().draws();
  const auto& next = after[atPause.size()];
  EXPECT_GT(next.pts, pausedPts);
  EXPECT_LE(next.pts, pausedPts + 200) << "no picture is skipped on continuing";
  ASSERT_TRUE(p.advanceUntil([&] { return p.ended(); }, 8s));
}

TEST(Controls, SeekLandsOnAKeyFrameAndPlaysOnFromThere) {
  testsupport::TempDir dir;
  Player p(std::make_shared<base::VirtualPlayClock>());
  p.play(beepMovie(dir, 6));
  ASSERT_TRUE(p.advanceUntil([&] { return p.parent().draws().size() >= 10; }, 5s));
  p.lib().codec_seek_prepare();
  const size_t before = p.parent().draws().size();
  p.lib().codec_start(3100);
  ASSERT_TRUE(p.advanceUntil([&] { return p.parent().draws().size() >= before + 10; }, 5s));
  const auto draws = p.parent().draws();
  const int64_t first = draws[before].pts;
  EXPECT_EQ(first % 480, 0) << "key frames are every 480 ms: " << first;
  EXPECT_GE(first, 2880);
  EXPECT_LE(first, 3360);
  for (size_t i = before + 1; i < draws.size(); ++i) EXPECT_GT(draws[i].pts, draws[i - 1].pts);
}

TEST(Controls, NoPictureFromBeforeASeekIsDrawnAfterIt) {
  // Forward and backward seeks in turn, each while pictures are queued: every
  // picture drawn after a seek belongs to the key frame before its target or
  // later, never to the place the play left.
  testsupport::TempDir dir;
  Player p(std::make_shared<base::VirtualPlayClock>());
  p.play(beepMovie(dir, 12));
  ASSERT_TRUE(p.advanceUntil([&] { return p.parent().draws().size() >= 10; }, 5s));
  const int targets[] = {8000, 2000, 9600, 1000, 6000, 500, 10000, 3000};
  bool prepare = true;
  for (const int target : targets) {
    // A tap on the position bar starts the play again without preparing.
    if (prepare) p.lib().codec_seek_prepare();
    prepare = !prepare;
    // The start returns with the display quiet: pictures drawn until then
    // were drawn before the seek.
    p.lib().codec_start(target);
    const size_t before = p.parent().draws().size();
    ASSERT_TRUE(p.advanceUntil([&] { return p.parent().draws().size() >= before + 6; }, 5s)) << target;
    const auto draws = p.parent().draws();
    for (size_t i = before; i < before + 6; ++i) {
      EXPECT_GE(draws[i].pts, target - 480) << "seek to " << target << ", picture " << i - before;
      EXPECT_LE(draws[i].pts, target + 1000) << "seek to " << target << ", picture " << i - before;
    }
  }
}

TEST(Controls, APlayFromTheStartShowsTheFirstPicture) {
  // A seek to the start of an MPEG-TS input lands just after its first
  // key frame: a fresh play from the start must not lose it.
  // On the virtual clock: a slow first decode (a loaded machine, a
  // sanitizer) would otherwise rightly drop the first picture as late.
  for (const char* fixture : {fx::kOneKey720pTs, fx::kKeyEvery12_720pTs}) {
    Player p(std::make_shared<base::VirtualPlayClock>());
    p.play(testsupport::fixturePath(fixture));
    ASSERT_TRUE(p.advanceUntil([&] { return p.ended(); }, 15s)) << fixture;
    const auto draws = p.parent().draws();
    ASSERT_FALSE(draws.empty()) << fixture;
    const int64_t start = p.shared().iVideoProperties.iStartTime;
    EXPECT_NEAR(double(draws.front().pts - start), 0.0, 40.0)
        << fixture << ": the first picture is at " << draws.front().pts;
  }
}

// Seeks in an input without an index whose only key frame is its first
// picture: the video starts from that key frame; one close before the
// target is shown, one far before it is decoded forward, unseen, to the
// target, whose sound is heard with it.
struct OneKeySeekCase {
  int64_t afterKeyMs;  // the target, counted from the key frame
  bool fromKeyFrame;   // the first picture drawn is the key frame's
};

TEST(Controls, ASeekWithTheOnlyKeyFrameBeforeTheTargetShowsThePicture) {
  const OneKeySeekCase cases[] = {{600, true}, {2000, false}, {4400, false}};
  for (const OneKeySeekCase& c : cases) {
    Player p(std::make_shared<base::VirtualPlayClock>());
    p.play(testsupport::fixturePath(fx::kOneKey6sTs));
    ASSERT_TRUE(p.advanceUntil([&] { return p.parent().draws().size() >= 5; }, 5s));
    const int64_t keyMs = p.parent().draws().front().pts;
    const int64_t target = keyMs + c.afterKeyMs;
    p.lib().codec_seek_prepare();
    const int64_t seekAtUs = p.clock().nowUs();
    p.lib().codec_start(static_cast<int32_t>(target));
    const size_t before = p.parent().draws().size();
    ASSERT_TRUE(p.advanceUntil([&] { return p.parent().draws().size() >= before + 10; }, 5s))
        << "seek to " << c.afterKeyMs << " ms after the key frame shows nothing";
    const auto draws = p.parent().draws();
    // Neither a replay from the key frame nor sound from before the target
    // holds the picture back.
    EXPECT_LT(draws[before].atUs - seekAtUs, 500'000) << c.afterKeyMs;
    if (c.fromKeyFrame) {
      EXPECT_EQ(draws[before].pts, keyMs) << c.afterKeyMs;
    } else {
      EXPECT_GE(draws[before].pts, target) << c.afterKeyMs;
      EXPECT_LE(draws[before].pts, target + 40) << c.afterKeyMs;
      EXPECT_GE(p.shared().iAudioRefPts.load(), target) << c.afterKeyMs << ": the sound before the target is heard";
    }
    for (size_t i = before + 1; i < draws.size(); ++i) EXPECT_GT(draws[i].pts, draws[i - 1].pts) << c.afterKeyMs;
  }
}

TEST(Controls, ControlsWithoutAPlayDoNothing) {
  Player p;
  p.lib().codec_start(1000);
  p.lib().codec_pause();
  p.lib().codec_continue();
  p.lib().codec_seek_prepare();
  p.lib().codec_stop();
  EXPECT_EQ(p.lib().videoThread(), nullptr);
  EXPECT_EQ(p.lib().Read_Subtitle_Packet(0), nullptr);
}

TEST(Controls, StartBeyondTheEndStartsJustBeforeIt) {
  Player p;
  p.play(testsupport::fixturePath(fx::kH264DenseKeysMp4), false, 30);
  ASSERT_EQ(p.probedDurationMs(), 2000);
  ASSERT_TRUE(p.pumpUntil([&] { return p.ended(); }, 5s));
  EXPECT_EQ(p.shared().iPlaying, 3);
  // 100 ms before the end is 1900 ms: the key frame before it is at 1800,
  // the one after at 1920.
  const auto draws = p.parent().draws();
  ASSERT_FALSE(draws.empty());
  EXPECT_EQ(draws.front().pts, 1800);
}

struct SpeedCase {
  const char* fixture;
  float speed;
  double lengthFactor;
};

class SpeedChange : public ::testing::TestWithParam<SpeedCase> {};

TEST_P(SpeedChange, ChangesTheLengthOfTheSound) {
  const SpeedCase c = GetParam();
  Player p;
  p.parent().setPlaySpeed(c.speed);
  p.play(testsupport::fixturePath(c.fixture));
  const int durationMs = p.probedDurationMs();
  ASSERT_TRUE(
      p.pumpUntil([&] { return p.ended(); }, std::chrono::milliseconds(int(durationMs * c.lengthFactor) + 6000)));
  const auto fmt = p.sink()->format();
  const double heardMs = audibleFrames(p.sink()->samples(), fmt.channels) * 1000.0 / fmt.sampleRate;
  EXPECT_NEAR(heardMs, durationMs * c.lengthFactor, durationMs * c.lengthFactor * 0.08);
}

// FLAC frames of 32768 samples at 0.3x make more sound per packet than the
// ring has room for in one round.
INSTANTIATE_TEST_SUITE_P(Speeds, SpeedChange,
                         ::testing::Values(SpeedCase{fx::kToneMp3, 0.5f, 2.0}, SpeedCase{fx::kToneMp3, 2.0f, 0.5},
                                           SpeedCase{fx::kFlac32768, 0.3f, 1.0 / 0.3}),
                         [](const auto& info) { return "x" + std::to_string(int(info.param.speed * 10)); });

TEST(AudioOnly, PlayingSoundAloneUsesLittleProcessorTime) {
  Player p;
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  const int64_t startUs = base::monotonicUs();
  p.play(testsupport::fixturePath(fx::kToneMp3));
  ASSERT_TRUE(p.pumpUntil([&] { return p.ended(); }, 8s));
  const int64_t wallUs = base::monotonicUs() - startUs;
  getrusage(RUSAGE_SELF, &after);
  const auto us = [](const rusage& r) {
    return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1'000'000LL + r.ru_utime.tv_usec + r.ru_stime.tv_usec;
  };
  // Two seconds of MP3 take a few ms to decode; a worker spinning on its
  // lock would burn a whole core for the length of the play. The bound is
  // a share of the play's own length, not a speed figure.
  EXPECT_LT(us(after) - us(before), wallUs * 6 / 10);
}

TEST(AudioOnly, AFrameOfAMillionSamplesPlays) {
  Player p;
  p.play(testsupport::fixturePath(fx::kPcmBigFramesMka));
  // The first packet is 24 s of sound in one frame: once a second of it
  // has been heard, it was decoded whole.
  ASSERT_TRUE(p.pumpUntil(
      [&] {
        const auto sink = p.sink();
        return sink && audibleFrames(sink->samples(), 2) > 44100;
      },
      8s));
  EXPECT_EQ(p.shared().iPlaying, 1);
  p.lib().codec_stop();
}

struct SoundStartCase {
  const char* name;
  int startSeconds;
  // Decoding rounds 1 to 4 (each about 46 ms of sound) take this long: a
  // decode slower than the sound at first, as on a busy machine.
  std::chrono::milliseconds slowRounds{0};
};

class SoundOnlyStart : public ::testing::TestWithParam<SoundStartCase> {};

// Nothing is decoded yet when the output starts: the silence it plays
// meanwhile is short, so the sound is heard as soon as its first moments
// are decoded, not whole buffers of silence later, at the start and from a
// later second. A decode slow at first is let get ahead before the sound
// starts, so the sound then goes on without a gap.
TEST_P(SoundOnlyStart, IsHeardAsSoonAsItIsDecoded) {
  const SoundStartCase c = GetParam();
  testsupport::TempDir dir;
  const std::string path =
      playtest::makeMedia(dir, "beeps.wav", {"-f", "lavfi", "-i", beepSource(4), "-c:a", "pcm_s16le"});
  Player p(std::make_shared<base::VirtualPlayClock>());
  p.request().soundDecodeCost = [c](int64_t round) {
    return round >= 1 && round <= 4 ? std::chrono::microseconds(c.slowRounds) : std::chrono::microseconds(0);
  };
  p.play(path, false, c.startSeconds);
  ASSERT_TRUE(p.advanceUntil([&] { return p.ended(); }, 8s));
  ASSERT_NE(p.sink(), nullptr);
  const BeepClock clock = beepClock(*p.sink());
  ASSERT_GE(clock.onsets.size(), 2u);
  // The beep the play starts on: heard within a few output wake-ups of
  // the decode of its first moments.
  const int64_t decodeUs = std::chrono::microseconds(4 * c.slowRounds).count();
  EXPECT_LE(clock.onsets.front().first, decodeUs + 60'000) << "the sound waited too long";
  // The next beep a second later: no silence came between.
  EXPECT_NEAR(double(clock.onsets[1].first - clock.onsets[0].first), 1'000'000.0, 2'000.0)
      << "the sound stopped for a while after it started";
}

INSTANTIATE_TEST_SUITE_P(Starts, SoundOnlyStart,
                         ::testing::Values(SoundStartCase{"from_the_start", 0}, SoundStartCase{"from_second_2", 2},
                                           SoundStartCase{"decode_slower_than_the_sound_at_first", 0, 60ms}),
                         [](const auto& info) { return std::string(info.param.name); });

// The tool's 16-bit decode of the first audio stream of `path`.
std::vector<int16_t> toolPcm(const std::string& path) {
  std::string out, err;
  EXPECT_EQ(testsupport::Subprocess::run(
                {"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-map", "0:a:0", "-f", "s16le", "-"}, &out, &err),
            0)
      << err;
  std::vector<int16_t> pcm(out.size() / 2);
  if (!pcm.empty()) std::memcpy(pcm.data(), out.data(), pcm.size() * 2);
  return pcm;
}

TEST(AudioOnly, TheFirstSoundIsPlayedWholeAfterTheEncoderPriming) {
  // AAC starts with a priming packet timed before zero: decoded and not
  // heard, it readies the decoder, so the sound starts exactly as the tool
  // decodes it, with no samples lost and no fade-in.
  const std::string path = testsupport::fixturePath(fx::kH264AacMp4);
  const std::vector<int16_t> reference = toolPcm(path);
  ASSERT_GT(reference.size(), 4096u);
  // On the virtual clock: in real time a starved sound worker leaves gaps
  // of silence that count as heard.
  Player p(std::make_shared<base::VirtualPlayClock>());
  p.play(path);
  ASSERT_TRUE(p.advanceUntil([&] { return p.ended(); }, 10s));
  ASSERT_NE(p.sink(), nullptr);
  ASSERT_EQ(p.sink()->format().channels, 1);
  const std::vector<int16_t> heard = p.sink()->samples();
  const std::vector<int16_t> start(reference.begin(), reference.begin() + 2048);
  const auto found = std::search(heard.begin(), heard.end(), start.begin(), start.end());
  EXPECT_NE(found, heard.end()) << "the first 2048 samples are heard as decoded";
  // Everything after the priming is heard.
  EXPECT_NEAR(double(audibleFrames(heard, 1)), double(reference.size()), 64.0);
}

TEST(AudioOnly, AFormatChangeMidwayPlaysAtTheRightSpeed) {
  // 2 s at 22,050 Hz mono, then 2 s at 48,000 Hz stereo: the output stays
  // as opened and the whole is heard in 4 s. On the virtual clock: in real
  // time a starved sound worker leaves gaps of silence that count as heard.
  Player p(std::make_shared<base::VirtualPlayClock>());
  p.play(testsupport::fixturePath(fx::kRateChangeTs));
  ASSERT_TRUE(p.advanceUntil([&] { return p.ended(); }, 12s));
  ASSERT_NE(p.sink(), nullptr);
  const auto fmt = p.sink()->format();
  ASSERT_EQ(fmt.sampleRate, 22050);
  ASSERT_EQ(fmt.channels, 1);
  const double heardMs = audibleFrames(p.sink()->samples(), 1) * 1000.0 / fmt.sampleRate;
  EXPECT_NEAR(heardMs, 4000.0, 150.0);
}

TEST(Controls, JoinedRecordingsPlayOnAcrossTheirClockReset) {
  // Two 2 s recordings whose clock starts again at the join: the second
  // half is neither dropped nor raced through, and its sound is heard.
  Player p(std::make_shared<base::VirtualPlayClock>());
  p.play(testsupport::fixturePath(fx::kJoinedResetTs));
  ASSERT_TRUE(p.advanceUntil([&] { return p.ended(); }, 15s));
  const auto draws = p.parent().draws();
  EXPECT_GE(draws.size(), 80u) << "pictures of 100";
  for (size_t i = 1; i < draws.size(); ++i) ASSERT_GT(draws[i].pts, draws[i - 1].pts) << "picture " << i;
  ASSERT_FALSE(draws.empty());
  EXPECT_NEAR(double(draws.back().pts - draws.front().pts), 3960.0, 200.0);
  // Pictures keep to the time they are drawn at: the second half takes
  // its 2 s too (a race through the second half would take a fraction).
  const auto half =
      std::find_if(draws.begin(), draws.end(), [&](const auto& d) { return d.pts - draws.front().pts >= 2000; });
  ASSERT_NE(half, draws.end());
  EXPECT_GT(double(draws.back().atUs - half->atUs) / 1000.0, 1500.0);
  const auto fmt = p.sink()->format();
  EXPECT_NEAR(audibleFrames(p.sink()->samples(), fmt.channels) * 1000.0 / fmt.sampleRate, 4000.0, 200.0);
}

TEST(Open, APictureTooSmallToShowPlaysAsSoundOnly) {
  testsupport::TempDir dir;
  const std::string path =
      playtest::makeMedia(dir, "tiny.mkv",
                          {"-f", "lavfi", "-i", "testsrc2=size=6x4:rate=10:duration=1", "-f", "lavfi", "-i", "sine=d=1",
                           "-c:v", "rawvideo", "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le"});
  Player p;
  p.play(path);
  ASSERT_TRUE(p.pumpUntil([&] { return p.ended(); }, 6s));
  EXPECT_EQ(p.parent().slotAllocations(), 0);
  EXPECT_TRUE(p.parent().draws().empty());
  EXPECT_GT(audibleFrames(p.sink()->samples(), p.sink()->format().channels), 30000u);
}

// A stereo file whose left side is a 440 Hz tone at amplitude 8000 and whose
// right side is silent.
std::string leftOnly(const testsupport::TempDir& dir) {
  return playtest::makeMedia(
      dir, "left.wav", {"-f", "lavfi", "-i", "aevalsrc=8000/32768*sin(2*PI*440*t)|0:s=44100:d=1", "-c:a", "pcm_s16le"});
}

struct ChannelCase {
  int channel;
  float volume;
  int leftPeak;  // expected, about
  int rightPeak;
};

class OutputFilter : public ::testing::TestWithParam<ChannelCase> {};

TEST_P(OutputFilter, ShowsInThePlayedSound) {
  const ChannelCase c = GetParam();
  testsupport::TempDir dir;
  Player p;
  p.play(leftOnly(dir));
  p.lib().setChannel(c.channel);
  p.lib().setVolume(c.volume);
  ASSERT_TRUE(p.pumpUntil([&] { return p.ended(); }, 6s));
  const auto s = p.sink()->samples();
  int left = 0, right = 0;
  for (size_t i = 0; i + 1 < s.size(); i += 2) {
    left = std::max(left, std::abs(int(s[i])));
    right = std::max(right, std::abs(int(s[i + 1])));
  }
  EXPECT_NEAR(left, c.leftPeak, c.leftPeak / 50 + 2);
  EXPECT_NEAR(right, c.rightPeak, c.rightPeak / 50 + 2);
}

INSTANTIATE_TEST_SUITE_P(Settings, OutputFilter,
                         ::testing::Values(ChannelCase{0, 1.0f, 8000, 0}, ChannelCase{1, 1.0f, 8000, 8000},
                                           ChannelCase{2, 1.0f, 0, 0}, ChannelCase{3, 1.0f, 0, 0},
                                           ChannelCase{0, 3.0f, 24000, 0}, ChannelCase{0, 12.0f, 32767, 0}),
                         [](const auto& info) {
                           return "channel" + std::to_string(info.param.channel) + "_gain" +
                                  std::to_string(int(info.param.volume));
                         });

TEST(RouteChange, OldDeviceGoneAsksThePlayerToPause) {
  testsupport::TempDir dir;
  Player p;
  p.play(beepMovie(dir, 4));
  ASSERT_TRUE(p.pumpUntil([&] { return p.shared().iPlaying == 1 && p.parent().draws().size() > 3; }, 5s));
  audio::AudioSession::shared().routeChanged(audio::AudioSession::kReasonNewDeviceAvailable, "Speaker");
  p.pumpFor(50ms);
  EXPECT_EQ(p.parent().pauseRequests(), 0);
  audio::AudioSession::shared().routeChanged(audio::AudioSession::kReasonOldDeviceUnavailable, "Headphone");
  ASSERT_TRUE(p.pumpUntil([&] { return p.shared().iPlaying == 2; }, 2s));
  EXPECT_EQ(p.parent().pauseRequests(), 1);
}

TEST(Probe, FillsTheItemsTexts) {
  Player p;
  MediaPreview item;
  item.mediaPath = testsupport::fixturePath(fx::kH264AacMp4);
  p.lib().codec_get_preview(item);
  EXPECT_EQ(p.parent().fills(), 1);
  EXPECT_EQ(item.videoInfo.value_or(""), "h264 25 fps 373 Kbps");
  EXPECT_EQ(item.audioInfo.value_or(""), "aac 48000 Hz 1 Ch");
  EXPECT_EQ(item.videoValid, 1);
  EXPECT_EQ(item.audioValid, 1);
  EXPECT_EQ(item.totalTime, 2);
  EXPECT_EQ(item.width, 320);
  EXPECT_EQ(item.height, 240);

  MediaPreview missing;
  missing.mediaPath = "/nonexistent/file.mp4";
  p.lib().codec_get_preview(missing);
  EXPECT_EQ(missing.videoValid, 0);
  EXPECT_FALSE(missing.videoInfo.has_value());
}

TEST(Probe, ValidIsWhatReallyDecodes) {
  struct Row {
    const char* fixture;
    int video, audio;
  } rows[] = {
      {fx::kCutMkv, 0, 0},  // the headers of 4 s of video and sound, no whole frame
      {fx::kToneMp3, 0, 1},
      {fx::kH264TenBitMkv, 1, 0},
      {fx::kLateStartTs, 1, 1},
  };
  for (const Row& row : rows) {
    Player p;
    MediaPreview item;
    item.mediaPath = testsupport::fixturePath(row.fixture);
    p.lib().codec_get_preview(item);
    EXPECT_EQ(item.videoValid, row.video) << row.fixture;
    EXPECT_EQ(item.audioValid, row.audio) << row.fixture;
  }
}

TEST(Probe, OddSizedPictureKeepsWholeSlots) {
  Player p;
  p.play(testsupport::fixturePath(fx::kOddSizeMp4));
  EXPECT_EQ(p.preview().width, 642);
  EXPECT_EQ(p.shared().widthmod8, 640);
  EXPECT_EQ(p.shared().heightmod2, 362);
  ASSERT_TRUE(p.pumpUntil([&] { return p.ended(); }, 6s));
}

// The demuxer reaches the end of the input while much of it is still
// queued; the play has ended only once its last picture (without pictures,
// its last sound) has been presented.
class EndOfPlay : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(EndOfPlay, IsTheLastPicturePresentedNotTheLastPacketRead) {
  const FixtureCase c = GetParam();
  Player p(std::make_shared<base::VirtualPlayClock>());
  const int64_t startMs = p.clock().nowMs();
  p.play(testsupport::fixturePath(c.name));
  const int durationMs = p.probedDurationMs();
  ASSERT_GT(durationMs, 1500);
  ASSERT_TRUE(p.advanceUntil([&] { return p.shared().iEof == 1; }, std::chrono::milliseconds(durationMs)));
  const int64_t readAtMs = p.clock().nowMs() - startMs;
  EXPECT_LT(readAtMs, durationMs - 500) << "the input is read well before its end";
  EXPECT_EQ(p.shared().iPlayedToEnd, 0) << "not played to the end when the last packet is read";
  ASSERT_TRUE(p.advanceUntil([&] { return p.ended(); }, std::chrono::milliseconds(durationMs + 8000)));
  EXPECT_EQ(p.shared().iPlayedToEnd, 1);
  if (c.video) {
    ASSERT_FALSE(p.parent().draws().empty());
    EXPECT_GE(p.parent().draws().back().pts, durationMs - 200) << "the last picture was shown";
  } else {
    EXPECT_GE(p.shared().iAudioRefPts.load(), durationMs - 300) << "the last sound was played";
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, EndOfPlay,
                         ::testing::Values(FixtureCase{fx::kH264AacMkv, true, true},
                                           FixtureCase{fx::kToneMp3, false, true}),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

// A play stopped after its last packet was read, before its last picture,
// has not been played to its end.
TEST(EndOfPlay, AStopNearTheEndIsNotPlayedToTheEnd) {
  Player p(std::make_shared<base::VirtualPlayClock>());
  p.play(testsupport::fixturePath(fx::kH264AacMkv));
  ASSERT_TRUE(p.advanceUntil([&] { return p.shared().iEof == 1; }, 4000ms));
  p.lib().codec_stop();
  EXPECT_EQ(p.shared().iPlayedToEnd, 0);
}

// An input that ends well before the duration its container declares (a
// cut file) ends by itself and says how long it really was; a whole one
// says nothing of the kind.
struct LengthCase {
  const char* name;
  int leastMs;  // the real length's bounds; 0 0: the declared one holds
  int mostMs;
};

TEST(EndOfPlay, ACutInputReportsTheLengthItReallyHad) {
  const LengthCase cases[] = {{fx::kCutHalfMkv, 1200, 2800}, {fx::kH264AacMkv, 0, 0}, {fx::kToneMp3, 0, 0}};
  for (const LengthCase& c : cases) {
    Player p(std::make_shared<base::VirtualPlayClock>());
    p.play(testsupport::fixturePath(c.name));
    ASSERT_GE(p.probedDurationMs(), 1900) << c.name;
    ASSERT_TRUE(p.advanceUntil([&] { return p.ended(); }, 10s)) << c.name;
    EXPECT_EQ(p.shared().iPlayedToEnd, 1) << c.name;
    const uint32_t real = p.shared().iRealDuration;
    if (c.mostMs == 0) {
      EXPECT_EQ(real, 0u) << c.name;
    } else {
      EXPECT_GE(real, uint32_t(c.leastMs)) << c.name;
      EXPECT_LE(real, uint32_t(c.mostMs)) << c.name;
      EXPECT_LT(real + 1000, uint32_t(p.probedDurationMs())) << c.name;
    }
  }
}

TEST(Open, UnreadableMediaEndsWithoutWorkers) {
  Player p;
  const int before = threadCount();
  p.play("/nonexistent/file.mp4");
  ASSERT_TRUE(p.pumpUntil([&] { return p.ended(); }, 3s));
  EXPECT_EQ(p.shared().iPlaying, 3);
  EXPECT_EQ(p.parent().slotAllocations(), 0);
  p.lib().codec_stop();
  EXPECT_EQ(threadCount(), before);
}

// An HTTP server for the fixtures folder on 127.0.0.1.
class LocalHttpServer {
 public:
  LocalHttpServer()
      : proc_({"python3", "-u", "-m", "http.server", "--bind", "127.0.0.1", "--directory", testsupport::fixtureDir(),
               "0"}) {}
  int port() {
    // A limit only against a hang: a loaded machine takes seconds to start it.
    for (int i = 0; i < 3000; ++i) {
      const std::string out = proc_.out();
      const auto at = out.find(" port ");
      if (at != std::string::npos) return std::atoi(out.c_str() + at + 6);
      std::this_thread::sleep_for(20ms);
    }
    return 0;
  }

 private:
  testsupport::Subprocess proc_;
};

TEST(Streams, PlaysAnHttpStreamFromTheLoopback) {
  LocalHttpServer server;
  const int port = server.port();
  ASSERT_GT(port, 0);
  Player p;
  p.play("http://127.0.0.1:" + std::to_string(port) + "/" + fx::kH264AacMp4, true);
  ASSERT_TRUE(p.pumpUntil([&] { return p.ended(); }, 10s));
  EXPECT_GT(p.parent().draws().size(), 30u);
  EXPECT_EQ(p.parent().streamWidth(), 320) << "a stream's size is taken from the open";
  EXPECT_EQ(p.parent().streamHeight(), 240);
  EXPECT_EQ(p.shared().livestream, 1);
}

TEST(Streams, AServerThatNeverAnswersIsGivenUpInBoundedTime) {
  testsupport::SilentServer server;
  avdecoder_set_network_timeout_us(1'000'000);
  testsupport::OnScopeExit restore([] { avdecoder_set_network_timeout_us(10'000'000); });
  Player p;
  p.play(server.url(), true);
  // The limit only guards against a hang; how soon it gives up is for bench/.
  ASSERT_TRUE(p.pumpUntil([&] { return p.ended(); }, 60s));
  EXPECT_EQ(p.parent().slotAllocations(), 0);
}

TEST(Streams, StopDuringASlowOpenLeaksNoThread) {
  testsupport::SilentServer server;
  Player p;
  const int before = threadCount();
  p.play(server.url(), true);
  p.pumpFor(200ms);
  p.lib().codec_stop();
  // The stop does not wait for the open to see it: the open's thread ends
  // by itself a moment later.
  for (int i = 0; i < 200 && threadCount() != before; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(threadCount(), before);
  p.pumpFor(50ms);
  EXPECT_EQ(p.parent().stopReports(), 0) << "a play stopped from outside is not reported back: its stopper knows";
}

// A stop raised at any moment of a stream's open, from the first, ends the
// open: the play's own abort flag is never lowered by the open it stops.
// The time-out is long enough that a stop waiting for it shows; how soon a
// stop returns is measured in bench/.
TEST(Streams, AStopAtAnyMomentOfTheOpenEndsItWithoutWaitingForTheTimeOut) {
  avdecoder_set_network_timeout_us(4'000'000);
  testsupport::OnScopeExit restore([] { avdecoder_set_network_timeout_us(10'000'000); });
  testsupport::SilentServer server;
  Player p;
  for (const auto delay : {0ms, 1ms, 5ms, 20ms, 100ms, 300ms}) {
    p.play(server.url(), true);
    if (delay > 0ms) p.pumpFor(delay);
    const int64_t start = base::monotonicMs();
    p.lib().codec_stop();
    EXPECT_LT(base::monotonicMs() - start, 2000) << "stopped " << delay.count() << " ms into the open";
  }
  p.pumpFor(50ms);
  EXPECT_EQ(p.parent().stopReports(), 0);
}

// A play that reached its end reports it on the main thread; when the play
// is stopped and another started before that report runs, the report is
// stale and must leave the new play alone.
TEST(Controls, ALateEndReportOfAStoppedPlayLeavesTheNextPlayAlone) {
  Player p;
  const std::string path = testsupport::fixturePath(fx::kH264AacMkv);
  p.play(path);
  ASSERT_TRUE(p.pumpUntil([&] { return p.lib().videoThread() && p.lib().videoThread()->opened(); }, 10s));
  // Without turning the main loop: the end report stays queued.
  for (int i = 0; i < 3000 && !p.lib().videoThread()->finished(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(p.lib().videoThread()->finished()) << "the first play reaches its end";
  EXPECT_EQ(p.parent().stopReports(), 0);
  p.lib().codec_stop();
  p.play(path);
  p.pumpFor(300ms);
  EXPECT_EQ(p.parent().stopReports(), 0) << "the first play's end is not the second's";
  ASSERT_NE(p.lib().videoThread(), nullptr) << "the second play runs on";
  EXPECT_TRUE(p.pumpUntil([&] { return p.shared().iPlaying == 1; }, 10s));
}

// The player screen reads subtitles on the main thread from the moment a
// play is asked for, while the worker opens the input and makes its first
// start.
TEST(Subtitles, ReadingFromTheFirstMomentOfAPlayIsSafe) {
  Player p;
  for (int round = 0; round < 4; ++round) {
    p.play(testsupport::fixturePath(fx::kH264AacMovTextMp4));
    // At least 300 ms of reads, and on until a cue came (a loaded machine
    // opens slowly), within 5 s.
    const int64_t start = base::monotonicMs();
    int handed = 0;
    for (int64_t t = 0; t < 300 || (handed == 0 && t < 5000); t = base::monotonicMs() - start) {
      if (SubtitlePacketPtr pkt = p.lib().Read_Subtitle_Packet(2000)) ++handed;
      p.pumpFor(1ms);
    }
    p.lib().codec_stop();
    EXPECT_GT(handed, 0) << "round " << round;
  }
}

TEST(Subtitles, EmbeddedPacketsAreHandedOutOnlyWhenDue) {
  Player p;
  p.play(testsupport::fixturePath(fx::kH264AacMovTextMp4));
  ASSERT_TRUE(p.pumpUntil([&] { return p.lib().videoThread() && p.lib().videoThread()->opened(); }, 3s));
  p.lib().codec_pause();
  TAVDecoderContext* ctx = p.shared().iVideoProperties.AVDecoderHnd;
  ASSERT_NE(ctx, nullptr);
  int early = 0;
  while (SubtitlePacketPtr pkt = p.lib().Read_Subtitle_Packet(0)) {
    int64_t ms = 0;
    avdecoder_pts_to_ms(ctx, (*pkt)->pts, &ms, kAVDecoderSubtitle);
    EXPECT_LE(ms, 200);
    ++early;
  }
  EXPECT_GE(early, 1) << "the cue at 200 ms is due at 0 ms";
  SubtitlePacketPtr later = p.lib().Read_Subtitle_Packet(1000);
  ASSERT_NE(later, nullptr);
  int64_t ms = 0;
  avdecoder_pts_to_ms(ctx, (*later)->pts, &ms, kAVDecoderSubtitle);
  EXPECT_GT(ms, 200);
  EXPECT_LE(ms, 1200);
}

}  // namespace
