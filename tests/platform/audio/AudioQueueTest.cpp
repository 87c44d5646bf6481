#include "platform/audio/AudioQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/NullSink.h"
#include "platform/audio/SteppedSink.h"
#include "platform/audio/WavCaptureSink.h"
#include "platform/base/Clock.h"
#include "tests/support/TempDir.h"

using namespace std::chrono_literals;
using audio::AudioQueue;
using audio::AudioQueueBuffer;

namespace {

constexpr audio::StreamFormat kFormat{44100, 2, 16};  // 176,400 bytes a second
constexpr uint32_t kBufferBytes = 16384;

// A queue on a stepped sink whose callback refills each buffer with a
// running byte counter, the way a player keeps its queue fed.
struct SteppedQueue : ::testing::Test {
  base::RunLoop loop{base::RunLoop::ClockKind::Virtual};
  audio::SteppedSink* sink = nullptr;
  std::unique_ptr<AudioQueue> queue;
  std::atomic<int> callbacks{0};
  std::atomic<bool> refill{true};
  uint8_t nextByte = 0;

  void SetUp() override {
    auto owned = std::make_unique<audio::SteppedSink>(loop);
    sink = owned.get();
    queue = AudioQueue::newOutput(
        kFormat,
        [this](AudioQueue& q, AudioQueueBuffer* b) {
          ++callbacks;
          if (refill) fill(q, b);
        },
        std::move(owned));
    ASSERT_TRUE(queue);
    for (int i = 0; i < 3; ++i) fill(*queue, queue->allocateBuffer(kBufferBytes));
  }

  void fill(AudioQueue& q, AudioQueueBuffer* b) {
    for (uint32_t i = 0; i < kBufferBytes; ++i) b->audioData()[i] = nextByte++;
    b->audioDataByteSize = kBufferBytes;
    ASSERT_TRUE(q.enqueueBuffer(b));
  }

  void play(std::chrono::milliseconds total) {
    for (auto t = 0ms; t < total; t += 10ms) {
      loop.advance(10ms);
      ASSERT_TRUE(sink->settle());
    }
  }
};

}  // namespace

TEST_F(SteppedQueue, PlaysExactlyTheVirtualTimeThatPassedAndCallsBackEachPlayedBuffer) {
  ASSERT_TRUE(queue->start());
  play(1000ms);
  EXPECT_EQ(sink->bytesPlayed(), 176400u);
  EXPECT_EQ(callbacks, int(176400 / kBufferBytes));
  // Thirteen buffers were enqueued in all (three, then one per callback);
  // the queue knows what is left to within the 10 ms it hands the sink at once.
  EXPECT_GE(queue->queuedBytes(), 13 * kBufferBytes - 176400);
  EXPECT_LE(queue->queuedBytes(), 13 * kBufferBytes - 176400 + 1764);
}

TEST_F(SteppedQueue, PauseIsSynchronousAndStartResumesWhereItStopped) {
  ASSERT_TRUE(queue->start());
  play(250ms);
  ASSERT_TRUE(queue->pause());
  const int callbacksAtPause = callbacks;
  const uint64_t playedAtPause = sink->bytesPlayed();
  play(500ms);
  EXPECT_EQ(callbacks, callbacksAtPause);
  EXPECT_EQ(sink->bytesPlayed(), playedAtPause);
  ASSERT_TRUE(queue->start());
  play(250ms);
  EXPECT_EQ(sink->bytesPlayed(), playedAtPause + 44100u);
}

TEST_F(SteppedQueue, StopDropsQueuedBuffersWithoutCallingBack) {
  ASSERT_TRUE(queue->start());
  play(100ms);
  const int callbacksAtStop = callbacks;
  ASSERT_TRUE(queue->stop());
  EXPECT_EQ(queue->queuedBytes(), 0u);
  play(500ms);
  EXPECT_EQ(callbacks, callbacksAtStop);
  EXPECT_FALSE(queue->isRunning());
}

TEST_F(SteppedQueue, StarvedTimeIsSilenceAndIsNotMadeUp) {
  refill = false;
  ASSERT_TRUE(queue->start());
  play(1000ms);  // three buffers last 279 ms; the rest is silence
  EXPECT_EQ(sink->bytesPlayed(), 3 * kBufferBytes);
  refill = true;
  auto* b = queue->allocateBuffer(kBufferBytes);
  fill(*queue, b);
  play(50ms);
  EXPECT_EQ(sink->bytesPlayed(), 3 * kBufferBytes + 8820u) << "only the 50 ms after the refill are played";
}

TEST(AudioQueue, RefusesEmptyOversizedAndForeignBuffers) {
  auto queue = AudioQueue::newOutput(
      kFormat, [](AudioQueue&, AudioQueueBuffer*) {}, std::make_unique<audio::NullSink>());
  ASSERT_TRUE(queue);
  AudioQueueBuffer* b = queue->allocateBuffer(64);
  EXPECT_FALSE(queue->enqueueBuffer(b)) << "no bytes";
  b->audioDataByteSize = 65;
  EXPECT_FALSE(queue->enqueueBuffer(b)) << "more than its capacity";
  AudioQueueBuffer foreign(64);
  foreign.audioDataByteSize = 64;
  EXPECT_FALSE(queue->enqueueBuffer(&foreign));
  EXPECT_FALSE(AudioQueue::newOutput(audio::StreamFormat{0, 2, 16}, [](AudioQueue&, AudioQueueBuffer*) {}));
}

TEST(AudioQueue, NullSinkKeepsRealTimePaceAndCaptureKeepsEveryByte) {
  testsupport::TempDir dir;
  const std::string wav = dir.file("out.wav");
  std::atomic<int> played{0};
  auto queue = AudioQueue::newOutput(
      kFormat, [&](AudioQueue&, AudioQueueBuffer*) { ++played; },
      std::make_unique<audio::WavCaptureSink>(std::make_unique<audio::NullSink>(), wav));
  ASSERT_TRUE(queue);
  // Two buffers of 100 ms each.
  for (int i = 0; i < 2; ++i) {
    auto* b = queue->allocateBuffer(17640);
    std::memset(b->audioData(), 0x10 + i, 17640);
    b->audioDataByteSize = 17640;
    ASSERT_TRUE(queue->enqueueBuffer(b));
  }
  const int64_t startMs = base::monotonicMs();
  ASSERT_TRUE(queue->start());
  while (played < 2 && base::monotonicMs() - startMs < 5000) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(played, 2);
  EXPECT_GE(base::monotonicMs() - startMs, 195) << "200 ms of sound cannot be played sooner";
  queue->dispose();

  const std::string bytes = testsupport::readFile(wav);
  ASSERT_EQ(bytes.size(), 44u + 2 * 17640);
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
  uint32_t dataSize;
  std::memcpy(&dataSize, bytes.data() + 40, 4);
  EXPECT_EQ(dataSize, 2u * 17640);
  EXPECT_EQ(uint8_t(bytes[44]), 0x10);
  EXPECT_EQ(uint8_t(bytes.back()), 0x11);
}

// After each of these the null output's next sound takes its own length
// again, however long ago the sound before it was due: played at once, it
// would run ahead of the time the player counts for it. Sound simply
// handed over late (the queue's thread held up) is the same: the output
// ran dry meanwhile, as a device does.
TEST(NullSink, PlaysInRealTimeAfterAPauseAnIdleSpellADiscardOrALateHandOver) {
  const std::vector<std::pair<const char*, void (*)(audio::NullSink&)>> breaks = {
      {"pause", [](audio::NullSink& s) { s.pause(); }},
      {"idle", [](audio::NullSink& s) { s.idle(); }},
      {"discard", [](audio::NullSink& s) { s.discard(); }},
      {"late hand-over", [](audio::NullSink&) {}},
  };
  const std::vector<uint8_t> tenthOfASecond(17640);
  for (const auto& [name, interrupt] : breaks) {
    audio::NullSink sink;
    audio::Interrupter interrupter;
    ASSERT_TRUE(sink.open(kFormat));
    ASSERT_EQ(sink.play(tenthOfASecond.data(), tenthOfASecond.size(), interrupter), tenthOfASecond.size());
    interrupt(sink);
    std::this_thread::sleep_for(150ms);
    const int64_t startUs = base::monotonicUs();
    ASSERT_EQ(sink.play(tenthOfASecond.data(), tenthOfASecond.size(), interrupter), tenthOfASecond.size());
    EXPECT_GE(base::monotonicUs() - startUs, 95'000) << "after a " << name;
    const int64_t heardUs =
        std::chrono::duration_cast<std::chrono::microseconds>(sink.lastHeardAt().time_since_epoch()).count();
    EXPECT_GE(heardUs, startUs) << "heard before it was handed over, after a " << name;
  }
}

TEST(AudioQueue, DefaultSinkFactoryIsUsedWhenNoSinkIsGiven) {
  AudioQueue::setDefaultSinkFactory([] { return std::make_unique<audio::NullSink>(); });
  auto queue = AudioQueue::newOutput(kFormat, [](AudioQueue&, AudioQueueBuffer*) {});
  AudioQueue::setDefaultSinkFactory({});
  ASSERT_TRUE(queue);
  EXPECT_STREQ(queue->sinkName(), "null");
}

namespace {

int64_t usOf(audio::NullSink::Time t) {
  return std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count();
}

}  // namespace

// With a lead the null output is a device with a buffer: what it was given
// is heard on the wall clock whether or not the queue's thread runs, so a
// hold-up shorter than the lead leaves no gap, and a longer one runs it dry
// once (an underrun). An idle spell, a pause or a filler running out is
// not an underrun; a pause keeps what was still to be heard for after it.
TEST(NullSink, WithALeadPlaysOnWhileTheQueuesThreadIsHeldUp) {
  struct Case {
    const char* name;
    std::chrono::milliseconds holdUp;
    void (*during)(audio::NullSink&);
    enum { InTurn, AfterWhatWasLeft, WhenHandedOver } heard;
    int underruns;
  };
  const std::vector<Case> cases = {
      {"a short hold-up", 100ms, [](audio::NullSink&) {}, Case::InTurn, 0},
      {"a hold-up longer than the lead", 700ms, [](audio::NullSink&) {}, Case::WhenHandedOver, 1},
      {"an idle spell", 700ms, [](audio::NullSink& s) { s.idle(); }, Case::WhenHandedOver, 0},
      {"a pause", 700ms, [](audio::NullSink& s) { s.pause(); }, Case::AfterWhatWasLeft, 0},
      // Silence the player waits in is played out before more is taken:
      // what runs dry after it is that silence, not sound.
      {"a filler", 700ms,
       [](audio::NullSink& s) {
         audio::Interrupter interrupter;
         const std::vector<uint8_t> silence(1764);
         ASSERT_EQ(s.playFiller(silence.data(), silence.size(), interrupter), silence.size());
         EXPECT_LE(s.latencyBytes(), 1764u) << "a filler is played out to within 10 ms";
       },
       Case::WhenHandedOver, 0},
  };
  const std::vector<uint8_t> piece(1764);  // 10 ms
  for (const auto& c : cases) {
    audio::NullSink sink(400ms);
    audio::Interrupter interrupter;
    ASSERT_TRUE(sink.open(kFormat));
    // 600 ms: play() keeps the last 400 ms ahead of what is heard.
    int64_t firstUs = 0;
    for (int i = 0; i < 60; ++i) {
      ASSERT_EQ(sink.play(piece.data(), piece.size(), interrupter), piece.size());
      if (i == 0) firstUs = usOf(sink.lastHeardAt());
    }
    // About the lead is still to be heard (less what this thread's late waking took).
    EXPECT_GE(sink.latencyBytes(), 4 * 17640u / 2) << c.name;
    EXPECT_LE(sink.latencyBytes(), 4 * 17640u) << c.name;
    c.during(sink);
    std::this_thread::sleep_for(c.holdUp);
    const int64_t handedUs = base::monotonicUs();
    ASSERT_EQ(sink.play(piece.data(), piece.size(), interrupter), piece.size());
    const int64_t heardUs = usOf(sink.lastHeardAt());
    if (c.heard == Case::InTurn)
      EXPECT_EQ(heardUs, firstUs + 600'000) << "after " << c.name;
    else if (c.heard == Case::AfterWhatWasLeft)
      EXPECT_GE(heardUs, handedUs + 200'000) << "what was left at the pause is heard after it";
    else
      EXPECT_GE(heardUs, handedUs) << "heard before it was handed over, after " << c.name;
    EXPECT_EQ(sink.underruns(), c.underruns) << c.name;
  }
}

// With its lead full, the null output takes the queue's 10 ms pieces a
// few at a time: play() waits for several pieces' room, so the queue's
// thread wakes a third as often as pieces are played, not for every one,
// and the lead stays nearly full.
TEST(NullSink, WithItsLeadFullTakesSeveralPiecesPerWait) {
  audio::NullSink sink(100ms);
  audio::Interrupter interrupter;
  ASSERT_TRUE(sink.open(kFormat));
  const std::vector<uint8_t> piece(1764);  // 10 ms
  for (int i = 0; i < 10; ++i) ASSERT_EQ(sink.play(piece.data(), piece.size(), interrupter), piece.size());
  // 600 ms more with the lead full: a play() that returns within 2 ms took
  // its piece without waiting (a thread held up may count a few more).
  int waits = 0;
  uint64_t leastAhead = UINT64_MAX;
  for (int i = 0; i < 60; ++i) {
    const int64_t beforeUs = base::monotonicUs();
    ASSERT_EQ(sink.play(piece.data(), piece.size(), interrupter), piece.size());
    if (base::monotonicUs() - beforeUs > 2000) ++waits;
    leastAhead = std::min(leastAhead, sink.latencyBytes());
  }
  std::printf("%d of 60 pieces waited\n", waits);
  EXPECT_LE(waits, 30) << "the queue's thread waited for almost every piece";
  EXPECT_GE(leastAhead, 17640u / 2) << "less than half the lead was left ahead";
}

// The program's own null output (no sound device) keeps sound ahead of
// what is heard, as a device does: the queue's thread held up once in a
// callback (a busy machine) leaves no gap in the sound. Each callback reads
// when everything given so far will have been heard (now and what is
// queued); with no gap that time never moves.
TEST(AudioQueue, TheDefaultNullOutputPlaysOnWhileItsThreadIsHeldUp) {
  // A hold-up well inside the 200 ms lead: a busy machine holds the thread
  // up longer than asked, and that is not what is tested here.
  for (const auto holdUp : {40ms}) {
    const char* before = getenv("PETREL_AUDIO");
    const std::string saved = before ? before : "";
    setenv("PETREL_AUDIO", "null", 1);
    std::mutex mutex;
    std::vector<int64_t> endsUs;  // per callback: when all enqueued so far is heard
    uint64_t enqueued = 0;
    int callbacks = 0;
    auto queue = AudioQueue::newOutput(kFormat, [&](AudioQueue& q, AudioQueueBuffer* b) {
      std::lock_guard lock(mutex);
      if (++callbacks == 12) std::this_thread::sleep_for(holdUp);
      if (enqueued >= 40 * 1764) return;  // 400 ms in all
      b->audioDataByteSize = 1764;
      enqueued += 1764;
      ASSERT_TRUE(q.enqueueBuffer(b));
      endsUs.push_back(base::monotonicUs() + int64_t(q.queuedBytes() * 1'000'000 / 176400) -
                       int64_t(enqueued * 1'000'000 / 176400));
    });
    if (before)
      setenv("PETREL_AUDIO", saved.c_str(), 1);
    else
      unsetenv("PETREL_AUDIO");
    ASSERT_TRUE(queue);
    ASSERT_STREQ(queue->sinkName(), "null");
    for (int i = 0; i < 3; ++i) {
      auto* b = queue->allocateBuffer(1764);
      b->audioDataByteSize = 1764;
      enqueued += 1764;
      ASSERT_TRUE(queue->enqueueBuffer(b));
    }
    ASSERT_TRUE(queue->start());
    const int64_t startMs = base::monotonicMs();
    while (base::monotonicMs() - startMs < 2000) {
      {
        std::lock_guard lock(mutex);
        if (enqueued >= 40 * 1764 && queue->queuedBytes() == 0) break;
      }
      std::this_thread::sleep_for(5ms);
    }
    queue->dispose();
    std::lock_guard lock(mutex);
    ASSERT_GE(endsUs.size(), 30u);
    // The time the sound began, as each callback reckons it.
    const auto [least, most] = std::minmax_element(endsUs.begin(), endsUs.end());
    EXPECT_LT(*most - *least, std::chrono::microseconds(holdUp).count() / 2)
        << "the sound ran dry for " << (*most - *least) / 1000 << " ms after a " << holdUp.count() << " ms hold-up";
  }
}
