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
  EXPECT_EQ(pcm_ring_base(aligned), aligned + 16);
}

TEST(TAVDecoderShared, CopyIsASnapshotWithItsOwnLocksAndNoQueues) {
  TAVDecoderShared shared;
  shared.iPlaying = 2;
  shared.iAudioRefPts = 12345;
  packet_queue_init(&shared.iVideoPktQueue);
  DecoderPacket* p = avdecoder_packet_alloc();
  ASSERT_EQ(av_new_packet(p->pkt.get(), 5), 0);
  packet_queue_put(&shared.iVideoPktQueue, p);

  std::lock_guard hold(shared.Sync_Value_Lock);
  TAVDecoderShared copy = shared;
  EXPECT_EQ(copy.iPlaying, 2);
  EXPECT_EQ(copy.iAudioRefPts, 12345);
  EXPECT_EQ(copy.iVideoPktQueue.nb_packets, 1);
  EXPECT_FALSE(copy.iVideoPktQueue.mutex);
  // The copy's lock is its own: free while the original's is held.
  EXPECT_TRUE(copy.Sync_Value_Lock.try_lock());
  copy.Sync_Value_Lock.unlock();

  shared.iPlaying = 3;
  EXPECT_EQ(copy.iPlaying, 2);
}

}  // namespace
