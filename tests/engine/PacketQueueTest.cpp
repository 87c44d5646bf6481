/*
 * Exercises the engine's packet and PCM queues: first-in, first-out put and get with a running
 * byte size, refusal when the queue has no mutex, flush and reset, and a producer thread against a
 * polling consumer. It also checks three helpers that read packet times through a
 * TAVDecoderContext. They find the next key frame behind the head, drop the packets ahead of it,
 * and release a subtitle packet once the clock is near its time. A queue must be set up with
 * packet_queue_init or pcm_queue_init before use, and anything taken out with a get is the
 * caller's to free.
 */
#include "engine/PacketQueue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "engine/TAVDecoderContext.h"
#include "engine/TAVDecoderShared.h"
#include "engine/TPcmEntryQueue.h"
#include "tests/support/Deadline.h"

namespace {

// A packet of `size` bytes at `ms` on a 1/1000 time base.
DecoderPacket* make_packet(int64_t ms, int size = 10, bool key = false, bool dtsOnly = false) {
  DecoderPacket* p = avdecoder_packet_alloc();
  if (av_new_packet(p->pkt.get(), size) < 0) return p;
  p->pkt->dts = ms;
  // With dtsOnly only the decoding time is set, so a packet can carry a decoding time without a
  // presentation time.
  p->pkt->pts = dtsOnly ? AV_NOPTS_VALUE : ms;
  if (key) p->pkt->flags |= AV_PKT_FLAG_KEY;
  return p;
}

// A context whose video and subtitle streams count in milliseconds.
struct MillisecondStreams {
  // Stream 0 is video and stream 1 subtitles, both on 1/1000, so the times set by make_packet read
  // directly as milliseconds in the helpers below.
  TAVDecoderContext ctx;
  MillisecondStreams() {
    ctx.video_index = 0;
    ctx.subtitle_index = 1;
    ctx.video_time_base = {1, 1000};
    ctx.subtitle_time_base = {1, 1000};
  }
};

TEST(PacketQueue, EmptyQueueGivesNothing) {
  PacketQueue q;
  packet_queue_init(&q);
  // An initialised empty queue answers nullptr rather than an error code, and reports zero count
  // and zero bytes.
  EXPECT_EQ(packet_queue_get(&q), nullptr);
  EXPECT_EQ(packet_queue_count(&q), 0);
  EXPECT_EQ(q.size, 0);
}

TEST(PacketQueue, KeepsOrderCountAndSize) {
  PacketQueue q;
  packet_queue_init(&q);
  DecoderPacket* a = make_packet(0, 100);
  DecoderPacket* b = make_packet(40, 30);
  ASSERT_EQ(packet_queue_put(&q, a), 0);
  ASSERT_EQ(packet_queue_put(&q, b), 0);
  EXPECT_EQ(packet_queue_count(&q), 2);
  // size sums the payload bytes of the queued packets: 100 + 30 = 130, and taking the first packet
  // leaves 30.
  EXPECT_EQ(q.size, 130);
  DecoderPacket* first = packet_queue_get(&q);
  EXPECT_EQ(first, a);
  EXPECT_EQ(q.size, 30);
  DecoderPacket* second = packet_queue_get(&q);
  EXPECT_EQ(second, b);
  EXPECT_EQ(packet_queue_count(&q), 0);
  EXPECT_EQ(q.size, 0);
  // Both ends of the list are cleared when the last packet leaves, so the next put starts a fresh
  // list.
  EXPECT_EQ(q.first, nullptr);
  EXPECT_EQ(q.last, nullptr);
  avdecoder_packet_free(first);
  avdecoder_packet_free(second);
}

TEST(PacketQueue, QueueWithoutMutexRefusesAndKeepsThePacket) {
  PacketQueue q;  // never initialised
  DecoderPacket* p = make_packet(0, 8);
  // A queue with no mutex refuses with -1 and takes no ownership, so the caller still frees the
  // packet.
  EXPECT_EQ(packet_queue_put(&q, p), -1);
  EXPECT_EQ(packet_queue_count(&q), 0);
  EXPECT_EQ(packet_queue_get(&q), nullptr);
  EXPECT_EQ(p->pkt->size, 8);  // still the caller's, not freed
  avdecoder_packet_free(p);

  packet_queue_init(&q);
  // After destroy the mutex is gone again, so puts are refused just as before init.
  packet_queue_destroy(&q);
  DecoderPacket* late = make_packet(0, 8);
  EXPECT_EQ(packet_queue_put(&q, late), -1);
  avdecoder_packet_free(late);
}

TEST(PacketQueue, FlushEmptiesAndStaysUsable) {
  PacketQueue q;
  packet_queue_init(&q);
  for (int i = 0; i < 5; ++i) packet_queue_put(&q, make_packet(i * 40));
  // Flush frees the five queued packets and zeroes count and size, but keeps the mutex for further
  // puts.
  packet_queue_flush(&q);
  EXPECT_EQ(packet_queue_count(&q), 0);
  EXPECT_EQ(q.size, 0);
  DecoderPacket* p = make_packet(0);
  EXPECT_EQ(packet_queue_put(&q, p), 0);
  EXPECT_EQ(packet_queue_count(&q), 1);
  // The remaining packet is freed with the queue.
}

TEST(PacketQueue, ResetFlushesAndKeepsTheSameMutex) {
  PacketQueue q;
  packet_queue_init(&q);
  packet_queue_put(&q, make_packet(0, 7));
  const std::mutex* lock = q.mutex.get();
  // Assigning an empty queue discards the queued packet and its 7 bytes, while the mutex object
  // survives, as the pointer comparison shows.
  q = PacketQueue{};
  EXPECT_EQ(q.mutex.get(), lock) << "a thread inside an operation keeps a valid lock";
  EXPECT_EQ(q.first, nullptr);
  EXPECT_EQ(packet_queue_count(&q), 0);
  EXPECT_EQ(q.size, 0);
  EXPECT_EQ(packet_queue_put(&q, make_packet(40, 3)), 0);
  EXPECT_EQ(packet_queue_count(&q), 1);
}

TEST(PacketQueue, ProducerAndConsumerThreadsLoseNothing) {
  PacketQueue q;
  packet_queue_init(&q);
  constexpr int kCount = 2000;
  std::thread producer([&] {
    // ASSERT inside the lambda only returns from the producer, and the consumer still stops on the
    // deadline.
    for (int i = 0; i < kCount; ++i) ASSERT_EQ(packet_queue_put(&q, make_packet(i, 1)), 0);
  });
  std::vector<int64_t> seen;
  // The deadline bounds the polling loop, so a lost packet fails the test instead of hanging it.
  const testsupport::Deadline deadline(std::chrono::seconds(60));
  while (static_cast<int>(seen.size()) < kCount && !deadline.passed()) {
    if (DecoderPacket* p = packet_queue_get(&q)) {
      seen.push_back(p->pkt->dts);
      avdecoder_packet_free(p);
    } else {
      std::this_thread::yield();
    }
  }
  producer.join();
  ASSERT_EQ(static_cast<int>(seen.size()), kCount);
  // Each dts equals its put position, so order is kept across the two threads.
  for (int i = 0; i < kCount; ++i) ASSERT_EQ(seen[i], i);
  EXPECT_EQ(packet_queue_count(&q), 0);
}

TEST(VideoQueueGetFindKey, HeadAloneLeavesNearKeyUnchanged) {
  MillisecondStreams streams;
  TAVDecoderShared shared;
  shared.iVideoProperties.AVDecoderHnd = &streams.ctx;
  packet_queue_init(&shared.iVideoPktQueue);
  shared.nearkeyts = 777;
  DecoderPacket* head = make_packet(0, 10, true);
  packet_queue_put(&shared.iVideoPktQueue, head);
  // With a single packet there is nothing behind the head to search, so nearkeyts keeps the 777
  // set above.
  DecoderPacket* got = video_queue_get_find_key(&shared);
  EXPECT_EQ(got, head);
  EXPECT_EQ(shared.nearkeyts, 777);
  avdecoder_packet_free(got);
  // The first call removed the head, so the queue is now empty.
  EXPECT_EQ(video_queue_get_find_key(&shared), nullptr);
}

TEST(VideoQueueGetFindKey, RecordsTheFirstKeyFrameAfterTheHead) {
  MillisecondStreams streams;
  TAVDecoderShared shared;
  shared.iVideoProperties.AVDecoderHnd = &streams.ctx;
  packet_queue_init(&shared.iVideoPktQueue);
  // The head is a key frame itself; the one that counts is further on.
  const struct {
    int64_t ms;
    bool key;
  } queued[] = {{0, true}, {40, false}, {80, false}, {120, true}, {160, false}, {200, true}};
  for (const auto& q : queued) packet_queue_put(&shared.iVideoPktQueue, make_packet(q.ms, 10, q.key));
  // The head at dts 0 is returned even though it is a key frame itself. The search behind it stops
  // at the first key frame, 120, not at the later one at 200, and leaves the other five packets
  // queued.
  DecoderPacket* got = video_queue_get_find_key(&shared);
  EXPECT_EQ(got->pkt->dts, 0);
  EXPECT_EQ(shared.nearkeyts, 120);
  EXPECT_EQ(packet_queue_count(&shared.iVideoPktQueue), 5);
  avdecoder_packet_free(got);
}

TEST(VideoQueueDropBeforeKey, FreesPacketsAheadOfTheKeyFrame) {
  MillisecondStreams streams;
  TAVDecoderShared shared;
  shared.iVideoProperties.AVDecoderHnd = &streams.ctx;
  packet_queue_init(&shared.iVideoPktQueue);
  packet_queue_put(&shared.iVideoPktQueue, make_packet(0));
  packet_queue_put(&shared.iVideoPktQueue, make_packet(40, 10, false, true));  // decoding time only
  packet_queue_put(&shared.iVideoPktQueue, make_packet(80));
  packet_queue_put(&shared.iVideoPktQueue, make_packet(120, 10, true));
  packet_queue_put(&shared.iVideoPktQueue, make_packet(160));
  shared.nearkeyts = 120;
  // With nearkeyts at 120, the packets at 0, 40 and 80 are freed, including the one with only a
  // decoding time. The key frame and the packet after it remain: 2 × 10 bytes.
  EXPECT_EQ(video_queue_drop_before_key(&shared), 0);
  EXPECT_EQ(packet_queue_count(&shared.iVideoPktQueue), 2);
  EXPECT_EQ(shared.iVideoPktQueue.size, 20);
  DecoderPacket* head = packet_queue_get(&shared.iVideoPktQueue);
  EXPECT_EQ(head->pkt->dts, 120);
  EXPECT_TRUE(head->pkt->flags & AV_PKT_FLAG_KEY);
  avdecoder_packet_free(head);
}

TEST(SubtitleQueueGetDue, HandsOutAPacketFromTwoHundredMsAhead) {
  MillisecondStreams streams;
  PacketQueue q;
  packet_queue_init(&q);
  DecoderPacket* cue = make_packet(5000);
  packet_queue_put(&q, cue);
  // A packet is due once the clock reaches its time minus 200 ms: 5000 − 200 = 4800, so 4799
  // leaves it queued.
  EXPECT_EQ(subtitle_queue_get_due(&q, &streams.ctx, 4799), nullptr);
  EXPECT_EQ(packet_queue_count(&q), 1);
  DecoderPacket* got = subtitle_queue_get_due(&q, &streams.ctx, 4800);
  EXPECT_EQ(got, cue);
  EXPECT_EQ(packet_queue_count(&q), 0);
  // An empty queue gives nullptr whatever the clock says.
  EXPECT_EQ(subtitle_queue_get_due(&q, &streams.ctx, 100000), nullptr);
  avdecoder_packet_free(got);
}

TEST(PcmQueue, KeepsOrderAndSizesAndFlushes) {
  TPcmEntryQueue q;
  // Before init the PCM queue refuses a put with -1, here even a null entry.
  EXPECT_EQ(pcm_queue_put(&q, nullptr), -1);
  pcm_queue_init(&q);
  EXPECT_EQ(pcm_queue_get(&q), nullptr);
  for (int i = 0; i < 3; ++i) {
    TPcmEntry* e = pcm_entry_alloc();
    e->pts = i * 100;
    e->size = 8192 + i;
    ASSERT_EQ(pcm_queue_put(&q, e), 0);
  }
  EXPECT_EQ(pcm_queue_count(&q), 3);
  // The sizes 8192, 8193 and 8194 add up to 24579, and taking the first entry leaves 16387.
  EXPECT_EQ(q.size, 3 * 8192 + 3);
  TPcmEntry* first = pcm_queue_get(&q);
  EXPECT_EQ(first->pts, 0);
  EXPECT_EQ(q.size, 2 * 8192 + 3);
  pcm_entry_free(first);
  pcm_queue_flush(&q);
  EXPECT_EQ(pcm_queue_count(&q), 0);
  EXPECT_EQ(q.size, 0);
  pcm_queue_destroy(&q);
  // Destroy resets the mutex, so later puts are refused and the entry stays with the caller.
  EXPECT_FALSE(q.mutex);
  TPcmEntry* refused = pcm_entry_alloc();
  EXPECT_EQ(pcm_queue_put(&q, refused), -1);
  pcm_entry_free(refused);
}

TEST(PcmQueue, WorkerAndCallbackThreadsLoseNothing) {
  TPcmEntryQueue q;
  pcm_queue_init(&q);
  constexpr int kCount = 2000;
  std::thread worker([&] {
    for (int i = 0; i < kCount; ++i) {
      TPcmEntry* e = pcm_entry_alloc();
      e->pts = i;
      e->size = 1;
      ASSERT_EQ(pcm_queue_put(&q, e), 0);
    }
  });
  int64_t expected = 0;
  const testsupport::Deadline deadline(std::chrono::seconds(60));
  while (expected < kCount && !deadline.passed()) {
    if (TPcmEntry* e = pcm_queue_get(&q)) {
      // Entries come out in the worker's order and are checked one at a time, as the callback
      // thread would consume them.
      ASSERT_EQ(e->pts, expected++);
      pcm_entry_free(e);
    } else {
      std::this_thread::yield();
    }
  }
  worker.join();
  EXPECT_EQ(expected, kCount);
  EXPECT_EQ(q.size, 0);
}

}  // namespace
