/*
 * Gives a reader thread its two steps. packet_queues_full checks the video queue and then the
 * audio queue against the bounds, reading each queue's figures under that queue's mutex.
 * read_and_route_packet reads one packet while holding the shared read lock. It then hands the
 * packet to the audio, video or subtitle queue, and frees it whenever no queue takes it. A failed
 * allocation or a failed read marks the end of input in `iEof`.
 */
#include "engine/PacketRouting.h"

#include <mutex>

#include "engine/DecoderPacket.h"
#include "engine/PacketQueue.h"
#include "engine/TAVDecoderContext.h"
#include "engine/TAVDecoderShared.h"

namespace {

// Reads the queue's count and size under its mutex.
void queue_fill(PacketQueue* q, int32_t* count, int32_t* bytes) {
  *count = 0;
  *bytes = 0;
  // A queue without a mutex counts as empty: both outputs stay 0.
  if (!q->mutex) return;
  std::lock_guard lock(*q->mutex);
  *count = q->count;
  *bytes = q->size;
}

void put_or_free(PacketQueue* q, DecoderPacket* pkt) {
  // A negative put means the queue did not take the packet, so it is freed here and not lost.
  if (packet_queue_put(q, pkt) < 0) avdecoder_packet_free(pkt);
}

}  // namespace

bool packet_queues_full(TAVDecoderShared* shared) {
  int32_t count = 0, bytes = 0;
  queue_fill(&shared->iVideoPktQueue, &count, &bytes);
  // When video alone is full, the audio queue is not read at all; for example, 600 queued video
  // packets give true whatever audio holds.
  if (count >= kMaxQueuedVideoPackets || bytes >= kMaxQueuedVideoBytes) return true;
  queue_fill(&shared->iAudioPktQueue, &count, &bytes);
  return count >= kMaxQueuedAudioPackets || bytes >= kMaxQueuedAudioBytes;
}

int read_and_route_packet(TAVDecoderShared* shared) {
  TAVDecoderContext* ctx = shared->iVideoProperties.AVDecoderHnd;
  DecoderPacket* pkt = avdecoder_packet_alloc();
  // Either failure counts as the end of input, so the reader stops.
  if (pkt == nullptr || ctx == nullptr) {
    avdecoder_packet_free(pkt);
    shared->iEof = 1;
    return -1;
  }
  int ret;
  {
    // The lock covers only the read; the routing below runs without it.
    std::lock_guard lock(shared->ffmpeg_read_lock);
    ret = avdecoder_read_packet(ctx, pkt);
  }
  if (ret < 0) {
    avdecoder_packet_free(pkt);
    shared->iEof = 1;
    return ret;
  }
  const TVideoProperties& vp = shared->iVideoProperties;
  const int index = (*pkt)->stream_index;
  if (vp.iHasAudio && index == ctx->audio_index) {
    const int64_t skipTo = shared->iSkipToMs.load();
    // A skip target of 0 means no skip. Example: with the target at 5000, a packet at 4900 lasting
    // 64 ends at 4964 ≤ 5000 and is freed. The dup is tried only for packets that are kept.
    if ((skipTo != 0 && audio_packet_end_ms(ctx, pkt) <= skipTo) || avdecoder_packet_dup(pkt) < 0)
      avdecoder_packet_free(pkt);
    else
      put_or_free(&shared->iAudioPktQueue, pkt);
  } else if (vp.iHasVideo && index == ctx->video_index) {
    if (avdecoder_packet_dup(pkt) < 0)
      avdecoder_packet_free(pkt);
    else
      put_or_free(&shared->iVideoPktQueue, pkt);
  } else if (vp.iHasSubTitle && index == ctx->subtitle_index &&
             packet_queue_count(&shared->iSubTitlePktQueue) < kMaxQueuedSubtitlePackets) {
    put_or_free(&shared->iSubTitlePktQueue, pkt);
  } else {
    // Unchosen streams, kinds that do not play, and subtitle packets beyond
    // kMaxQueuedSubtitlePackets all end here.
    avdecoder_packet_free(pkt);
  }
  // A dropped packet still gives 0; only read failures are negative.
  return 0;
}
