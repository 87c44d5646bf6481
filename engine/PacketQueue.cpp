#include "engine/PacketQueue.h"

#include <new>

#include "engine/TAVDecoderContext.h"
#include "engine/TAVDecoderShared.h"

namespace {

// Unlinks the head node; the caller holds the queue's mutex.
DecoderPacket* pop_head_locked(PacketQueue* q) {
  TPacketEntryList* node = q->first_pkt;
  if (node == nullptr) return nullptr;
  q->first_pkt = node->next;
  if (q->first_pkt == nullptr) q->last_pkt = nullptr;
  DecoderPacket* pkt = node->pkt;
  delete node;
  q->nb_packets--;
  q->size -= pkt->pkt->size;
  return pkt;
}

// The decoding time of a packet, else its presentation time.
int64_t raw_packet_time(const DecoderPacket* pkt) {
  return pkt->pkt->dts != AV_NOPTS_VALUE ? pkt->pkt->dts : pkt->pkt->pts;
}

}  // namespace

PacketQueue& PacketQueue::operator=(const PacketQueue& other) {
  if (this != &other) packet_queue_flush(this);
  return *this;
}

PacketQueue::~PacketQueue() { packet_queue_destroy(this); }

std::unique_ptr<std::mutex> queue_mutex_create() { return std::unique_ptr<std::mutex>(new (std::nothrow) std::mutex); }

void packet_queue_init(PacketQueue* q) {
  if (q->mutex || q->first_pkt != nullptr) return;
  q->first_pkt = q->last_pkt = nullptr;
  q->nb_packets = q->size = q->abort_request = 0;
  q->mutex = queue_mutex_create();
}

void packet_queue_flush(PacketQueue* q) {
  if (!q->mutex) return;
  std::lock_guard lock(*q->mutex);
  while (DecoderPacket* pkt = pop_head_locked(q)) avdecoder_packet_free(pkt);
  q->nb_packets = 0;
  q->size = 0;
}

void packet_queue_destroy(PacketQueue* q) {
  if (!q->mutex) return;
  packet_queue_flush(q);
  // Taking the mutex once more waits out an operation still inside it.
  q->mutex->lock();
  q->mutex->unlock();
  q->mutex.reset();
}

int packet_queue_put(PacketQueue* q, DecoderPacket* pkt) {
  if (!q->mutex || pkt == nullptr) return -1;
  auto* node = new (std::nothrow) TPacketEntryList;
  if (node == nullptr) return -1;
  node->pkt = pkt;
  std::lock_guard lock(*q->mutex);
  if (q->last_pkt == nullptr)
    q->first_pkt = node;
  else
    q->last_pkt->next = node;
  q->last_pkt = node;
  q->nb_packets++;
  q->size += pkt->pkt->size;
  return 0;
}

DecoderPacket* packet_queue_get(PacketQueue* q) {
  if (!q->mutex) return nullptr;
  std::lock_guard lock(*q->mutex);
  return pop_head_locked(q);
}

int32_t packet_queue_count(PacketQueue* q) {
  if (!q->mutex) return 0;
  std::lock_guard lock(*q->mutex);
  return q->nb_packets;
}

DecoderPacket* video_queue_get_find_key(TAVDecoderShared* shared) {
  PacketQueue* q = &shared->iVideoPktQueue;
  if (!q->mutex) return nullptr;
  std::lock_guard lock(*q->mutex);
  DecoderPacket* head = pop_head_locked(q);
  for (TPacketEntryList* node = q->first_pkt; node != nullptr; node = node->next) {
    if (node->pkt->pkt->flags & AV_PKT_FLAG_KEY) {
      avdecoder_packet_time_ms(shared->iVideoProperties.AVDecoderHnd, node->pkt, &shared->nearkeyts, kAVDecoderVideo);
      break;
    }
  }
  return head;
}

int video_queue_drop_before_key(TAVDecoderShared* shared) {
  PacketQueue* q = &shared->iVideoPktQueue;
  if (!q->mutex) return 0;
  std::lock_guard lock(*q->mutex);
  while (q->first_pkt != nullptr) {
    int64_t ms = 0;
    avdecoder_pts_to_ms(shared->iVideoProperties.AVDecoderHnd, raw_packet_time(q->first_pkt->pkt), &ms,
                        kAVDecoderVideo);
    if (ms >= shared->nearkeyts) break;
    avdecoder_packet_free(pop_head_locked(q));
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
  while (q->first_pkt != nullptr && audio_packet_end_ms(ctx, q->first_pkt->pkt) <= ms)
    avdecoder_packet_free(pop_head_locked(q));
}

DecoderPacket* subtitle_queue_get_due(PacketQueue* q, TAVDecoderContext* ctx, int32_t ms) {
  if (!q->mutex) return nullptr;
  std::lock_guard lock(*q->mutex);
  if (q->first_pkt == nullptr) return nullptr;
  int64_t pts_ms = 0;
  avdecoder_pts_to_ms(ctx, q->first_pkt->pkt->pkt->pts, &pts_ms, kAVDecoderSubtitle);
  if (pts_ms > int64_t{ms} + 200) return nullptr;
  return pop_head_locked(q);
}
