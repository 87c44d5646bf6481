/*
 * Reads and trims the video, audio and subtitle packet queues under each queue's own mutex,
 * popping with popHeadLocked while that lock is held. A queue without a mutex counts as empty. A
 * video pop records the time of the next queued key frame in nearkeyts, which the drop step then
 * uses as its cutoff.
 */
#include "engine/PacketQueue.h"

#include "engine/TAVDecoderContext.h"
#include "engine/TAVDecoderShared.h"

namespace {

// The decoding time of a packet, else its presentation time.
int64_t raw_packet_time(const DecoderPacket* pkt) {
  return pkt->pkt->dts != AV_NOPTS_VALUE ? pkt->pkt->dts : pkt->pkt->pts;
}

}  // namespace

DecoderPacket* video_queue_get_find_key(TAVDecoderShared* shared) {
  PacketQueue* q = &shared->iVideoPktQueue;
  if (!q->mutex) return nullptr;
  std::lock_guard lock(*q->mutex);
  DecoderPacket* head = q->popHeadLocked();
  // The scan starts after the popped head. If no later key frame is queued, nearkeyts keeps its
  // old value.
  for (PacketQueue::Node* node = q->first; node != nullptr; node = node->next) {
    if (node->item->pkt->flags & AV_PKT_FLAG_KEY) {
      avdecoder_packet_time_ms(shared->iVideoProperties.AVDecoderHnd, node->item, &shared->nearkeyts, kAVDecoderVideo);
      break;
    }
  }
  return head;
}

int video_queue_drop_before_key(TAVDecoderShared* shared) {
  PacketQueue* q = &shared->iVideoPktQueue;
  if (!q->mutex) return 0;
  std::lock_guard lock(*q->mutex);
  while (q->first != nullptr) {
    int64_t ms = 0;
    avdecoder_pts_to_ms(shared->iVideoProperties.AVDecoderHnd, raw_packet_time(q->first->item), &ms, kAVDecoderVideo);
    if (ms >= shared->nearkeyts) break;
    avdecoder_packet_free(q->popHeadLocked());
  }
  return 0;
}

int64_t audio_packet_end_ms(TAVDecoderContext* ctx, const DecoderPacket* pkt) {
  const int64_t raw = pkt->pkt->pts != AV_NOPTS_VALUE ? pkt->pkt->pts : pkt->pkt->dts;
  int64_t ms = 0;
  avdecoder_pts_to_ms(ctx, raw == AV_NOPTS_VALUE ? raw : raw + pkt->pkt->duration, &ms, kAVDecoderAudio);
  return ms;
}

void audio_queue_drop_before(TAVDecoderShared* shared, int64_t ms) {
  PacketQueue* q = &shared->iAudioPktQueue;
  if (!q->mutex) return;
  TAVDecoderContext* ctx = shared->iVideoProperties.AVDecoderHnd;
  std::lock_guard lock(*q->mutex);
  // A packet is dropped only once it ends at or before `ms`, so a packet that spans `ms` stays.
  while (q->first != nullptr && audio_packet_end_ms(ctx, q->first->item) <= ms)
    avdecoder_packet_free(q->popHeadLocked());
}

DecoderPacket* subtitle_queue_get_due(PacketQueue* q, TAVDecoderContext* ctx, int32_t ms) {
  if (!q->mutex) return nullptr;
  std::lock_guard lock(*q->mutex);
  if (q->first == nullptr) return nullptr;
  int64_t pts_ms = 0;
  avdecoder_pts_to_ms(ctx, q->first->item->pkt->pts, &pts_ms, kAVDecoderSubtitle);
  // A packet up to 200 ms early counts as due: at ms 1000, a packet at 1200 is popped and one at
  // 1201 waits.
  if (pts_ms > int64_t{ms} + 200) return nullptr;
  return q->popHeadLocked();
}
