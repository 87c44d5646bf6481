/*
 * Checks two parts of the decoder's shared state: where pcm_ring_base places the PCM ring inside
 * the output buffer, and what reset clears and what it keeps. The first test tries all sixteen
 * alignments of the buffer start. The second fills the queues and a few fields, calls reset, and
 * compares the queue mutex addresses before and after.
 */
#include "engine/TAVDecoderShared.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(PcmRingBase, StartsOneToSixteenBytesInAndFitsTheBuffer) {
  std::vector<uint8_t> storage(kPcmOutBufBytes + 64);
  // Try every alignment of the buffer start.
  uint8_t* aligned = storage.data() + (16 - reinterpret_cast<uintptr_t>(storage.data()) % 16) % 16;
  for (int offset = 0; offset < 16; ++offset) {
    uint8_t* buffer = aligned + offset;
    uint8_t* base = pcm_ring_base(buffer);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(base) % 16, 0u) << offset;
    EXPECT_GT(base, buffer) << offset;
    EXPECT_LE(base + kPcmRingBytes, buffer + kPcmOutBufBytes) << offset;
  }
  // An already aligned buffer still moves a whole 16 bytes, because the base must lie strictly
  // after the buffer.
  EXPECT_EQ(pcm_ring_base(aligned), aligned + 16);
}

TEST(TAVDecoderShared, ResetZeroesTheFieldsAndKeepsLocksAndQueues) {
  TAVDecoderShared shared;
  // The queues work from the start, with no init of their own.
  DecoderPacket* p = avdecoder_packet_alloc();
  ASSERT_EQ(av_new_packet(p->pkt.get(), 5), 0);
  ASSERT_EQ(packet_queue_put(&shared.iVideoPktQueue, p), 0);
  TPcmEntry* entry = pcm_entry_alloc();
  entry->size = 100;
  ASSERT_EQ(pcm_queue_put(&shared.iPcmQueue, entry), 0);
  shared.iPlaying = 2;
  shared.iAudioRefPts = 12345;
  shared.filename = "/media/clip.mkv";
  const std::mutex* queueLock = shared.iVideoPktQueue.mutex.get();
  const std::mutex* pcmLock = shared.iPcmQueue.mutex.get();

  shared.reset();
  EXPECT_EQ(shared.iPlaying, 0);
  EXPECT_EQ(shared.iAudioRefPts, 0);
  EXPECT_TRUE(shared.filename.empty());
  EXPECT_EQ(packet_queue_count(&shared.iVideoPktQueue), 0);
  EXPECT_EQ(pcm_queue_count(&shared.iPcmQueue), 0);
  EXPECT_EQ(shared.iVideoPktQueue.mutex.get(), queueLock);
  EXPECT_EQ(shared.iPcmQueue.mutex.get(), pcmLock);
  // try_lock succeeds here only if reset left the lock unheld.
  EXPECT_TRUE(shared.Sync_Value_Lock.try_lock());
  shared.Sync_Value_Lock.unlock();
}

}  // namespace
