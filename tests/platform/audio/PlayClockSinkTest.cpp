#include "platform/audio/PlayClockSink.h"

#include <gtest/gtest.h>

#include <atomic>

#include "platform/audio/AudioQueue.h"
#include "platform/base/VirtualPlayClock.h"

namespace {

using namespace std::chrono_literals;
using audio::AudioQueue;
using audio::AudioQueueBuffer;

constexpr audio::StreamFormat kSinkFormat{44100, 2, 16};  // 176,400 bytes a second
constexpr uint32_t kSinkBufferBytes = 17640;              // 100 ms

// A queue on a sink paced by a virtual clock, fed 100 ms buffers for as
// long as `feed` holds.
struct PlayClockQueue : ::testing::Test {
  base::VirtualPlayClock clock;
  std::unique_ptr<AudioQueue> queue;
  std::atomic<int> callbacks{0};
  std::atomic<bool> feed{true};

  void SetUp() override {
    queue = AudioQueue::newOutput(
        kSinkFormat,
        [this](AudioQueue& q, AudioQueueBuffer* b) {
          ++callbacks;
          if (feed) fill(q, b);
        },
        std::make_unique<audio::PlayClockSink>(clock));
    ASSERT_TRUE(queue);
    for (int i = 0; i < 2; ++i) fill(*queue, queue->allocateBuffer(kSinkBufferBytes));
  }
  void TearDown() override { queue.reset(); }
  static void fill(AudioQueue& q, AudioQueueBuffer* b) {
    b->audioDataByteSize = kSinkBufferBytes;
    ASSERT_TRUE(q.enqueueBuffer(b));
  }
  bool advance(std::chrono::milliseconds by) { return clock.advance(by, nullptr, 10s); }
};

TEST_F(PlayClockQueue, SoundIsUsedUpExactlyAsTheClockMoves) {
  ASSERT_TRUE(queue->start());
  // Each buffer is handed back the moment the clock reaches its end, not
  // before and not a step later.
  ASSERT_TRUE(advance(99ms));
  EXPECT_EQ(callbacks, 0);
  ASSERT_TRUE(advance(1ms));
  EXPECT_EQ(callbacks, 1);
  ASSERT_TRUE(advance(400ms));
  EXPECT_EQ(callbacks, 5);
  EXPECT_EQ(queue->queuedBytes(), 2 * kSinkBufferBytes);
}

TEST_F(PlayClockQueue, StarvedOrPausedTheQueueDoesNotHoldTheClockAndTimeIsNotMadeUp) {
  ASSERT_TRUE(queue->start());
  feed = false;
  ASSERT_TRUE(advance(1s)) << "a starved queue lets the clock move";
  EXPECT_EQ(callbacks, 2);
  // Sound after the silence starts when it comes: it does not race through
  // the second that passed.
  feed = true;
  fill(*queue, queue->allocateBuffer(kSinkBufferBytes));
  ASSERT_TRUE(advance(50ms));
  EXPECT_EQ(callbacks, 2);
  // A pause returns at once though the clock stands still, and holds the sound.
  ASSERT_TRUE(queue->pause());
  ASSERT_TRUE(advance(1s));
  EXPECT_EQ(callbacks, 2);
  ASSERT_TRUE(queue->start());
  ASSERT_TRUE(advance(50ms));
  EXPECT_EQ(callbacks, 3) << "the rest of the buffer plays after the pause";
}

}  // namespace
