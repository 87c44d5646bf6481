#include "platform/audio/AudioQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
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
