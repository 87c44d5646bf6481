#pragma once

#include <cstdint>

#include "engine/DecoderPacket.h"
#include "engine/FifoQueue.h"

struct TAVDecoderShared;
struct TAVDecoderContext;

// A queue of packets read ahead of decoding; it owns them.
template <>
struct FifoQueueItem<DecoderPacket> {
  static int32_t size(const DecoderPacket& packet) { return packet.pkt->size; }
  static void release(DecoderPacket* packet) { avdecoder_packet_free(packet); }
};
using PacketQueue = FifoQueue<DecoderPacket>;

// The queue's operations as the workers call them (see FifoQueue).
inline void packet_queue_init(PacketQueue* q) { q->init(); }
inline void packet_queue_flush(PacketQueue* q) { q->flush(); }
inline void packet_queue_destroy(PacketQueue* q) { q->destroy(); }
inline int packet_queue_put(PacketQueue* q, DecoderPacket* pkt) { return q->put(pkt); }
inline DecoderPacket* packet_queue_get(PacketQueue* q) { return q->get(); }
inline int32_t packet_queue_count(PacketQueue* q) { return q->pending(); }

// Pops the video queue's head like packet_queue_get, then records in
// `nearkeyts` the time (ms) of the first key frame still queued after it;
// `nearkeyts` keeps its value when none is queued.
DecoderPacket* video_queue_get_find_key(TAVDecoderShared* shared);
// Frees the queued video packets whose time is below `nearkeyts`, stopping
// at the first one at or after it (normally the key frame). Returns 0.
int video_queue_drop_before_key(TAVDecoderShared* shared);
// Frees the queued audio packets that end at or before `ms`, from the
// head, stopping at the first one that does not.
void audio_queue_drop_before(TAVDecoderShared* shared, int64_t ms);
// The end (ms) of an audio packet: its time plus its duration.
int64_t audio_packet_end_ms(TAVDecoderContext* ctx, const DecoderPacket* pkt);
// Pops the head subtitle packet when its presentation time is at most
// `ms` + 200; otherwise, or when empty, null and the queue is unchanged.
DecoderPacket* subtitle_queue_get_due(PacketQueue* q, TAVDecoderContext* ctx, int32_t ms);
