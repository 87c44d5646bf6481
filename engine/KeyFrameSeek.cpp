#include "engine/KeyFrameSeek.h"

#include <algorithm>
#include <mutex>

#include "engine/PacketQueue.h"
#include "engine/PacketRouting.h"
#include "engine/TAVDecoderContext.h"
#include "engine/TAVDecoderShared.h"

namespace {

// Packets read at most after a landing looking for the first video packet.
constexpr int kMostPacketsToVideo = 5000;
// The first step back from a landing without a key frame before the
// target; each further step is twice the last, so a key frame far back
// costs a few seeks, and the reading forward stays within twice the
// distance to it.
constexpr int64_t kFirstStepBackMs = 1000;
// Seeks at most: the steps double, so this reaches back over any length.
constexpr int kMostLandings = 40;

// A video packet's place: its time (its decoding time, else its
// presentation time, in ms), whether it is a key frame, and where it
// starts in the input (-1: unknown).
struct VideoPlace {
  bool found = false;
  bool key = false;
  int64_t ms = 0;
  int64_t pos = -1;
};

VideoPlace place_of(TAVDecoderContext* ctx, const DecoderPacket* pkt) {
  const AVPacket* p = pkt->pkt.get();
  VideoPlace at;
  at.found = true;
  at.key = (p->flags & AV_PKT_FLAG_KEY) != 0;
  avdecoder_pts_to_ms(ctx, p->dts != AV_NOPTS_VALUE ? p->dts : p->pts, &at.ms, kAVDecoderVideo);
  at.pos = p->pos;
  return at;
}

// Reads and routes packets until the video queue holds one; its head.
VideoPlace first_video_packet(TAVDecoderShared* sh) {
  PacketQueue* q = &sh->iVideoPktQueue;
  for (int n = 0; n < kMostPacketsToVideo && packet_queue_count(q) == 0; ++n) {
    if (packet_queues_full(sh) || read_and_route_packet(sh) < 0) break;
  }
  if (!q->mutex) return {};
  std::lock_guard lock(*q->mutex);
  if (q->first == nullptr) return {};
  return place_of(sh->iVideoProperties.AVDecoderHnd, q->first->item);
}

// Reads on (queueing nothing) until a video packet after `targetMs`, or
// the end of the input; the last key frame at or before `targetMs` met
// on the way, whose position is known.
VideoPlace last_key_up_to(TAVDecoderShared* sh, int64_t targetMs) {
  TAVDecoderContext* ctx = sh->iVideoProperties.AVDecoderHnd;
  VideoPlace last;
  for (;;) {
    DecoderPacket* pkt = avdecoder_packet_alloc();
    if (pkt == nullptr) break;
    int ret;
    {
      std::lock_guard lock(sh->ffmpeg_read_lock);
      ret = avdecoder_read_packet(ctx, pkt);
    }
    const bool video = ret >= 0 && (*pkt)->stream_index == ctx->video_index;
    const VideoPlace at = video ? place_of(ctx, pkt) : VideoPlace{};
    avdecoder_packet_free(pkt);
    if (ret < 0 || (video && at.ms > targetMs)) break;
    if (at.key && at.pos >= 0) last = at;
  }
  return last;
}

void forget_read(TAVDecoderShared* sh) {
  packet_queue_flush(&sh->iAudioPktQueue);
  packet_queue_flush(&sh->iVideoPktQueue);
  packet_queue_flush(&sh->iSubTitlePktQueue);
  sh->iEof = 0;
}

// Reads forward from ever earlier places until a key frame at or before
// `targetMs` is found; the input then stands at it.
int64_t find_key_frame_back(TAVDecoderShared* sh, int64_t targetMs, int64_t landedMs) {
  TAVDecoderContext* ctx = sh->iVideoProperties.AVDecoderHnd;
  const int64_t startMs = sh->iVideoProperties.iStartTime;
  int64_t fromMs = std::min(targetMs, landedMs);
  int64_t step = kFirstStepBackMs;
  bool fromStart = false;
  for (int n = 0; n < kMostLandings; ++n) {
    const VideoPlace key = last_key_up_to(sh, targetMs);
    if (key.found) {
      forget_read(sh);
      {
        std::lock_guard lock(sh->ffmpeg_read_lock);
        if (avdecoder_seek_byte(ctx, key.pos) < 0) return -1;
      }
      const VideoPlace at = first_video_packet(sh);
      return at.found && at.key ? at.ms : -1;
    }
    if (fromStart) break;
    fromMs -= step;
    step *= 2;
    forget_read(sh);
    std::lock_guard lock(sh->ffmpeg_read_lock);
    // A seek to the very start lands after the first key frame in such
    // inputs: the start is their first byte.
    fromStart = fromMs <= startMs;
    if ((fromStart ? avdecoder_seek_byte(ctx, 0) : avdecoder_seek_ms(ctx, static_cast<uint32_t>(fromMs))) < 0) break;
  }
  // No key frame before the target: the plain seek's landing it is.
  forget_read(sh);
  std::lock_guard lock(sh->ffmpeg_read_lock);
  avdecoder_seek_ms(ctx, static_cast<uint32_t>(std::max<int64_t>(targetMs, 0)));
  return -1;
}

}  // namespace

int64_t seek_to_key_frame(TAVDecoderShared* shared, int32_t ms) {
  TAVDecoderContext* ctx = shared->iVideoProperties.AVDecoderHnd;
  if (ctx == nullptr) return -1;
  const uint32_t target = static_cast<uint32_t>(std::max<int32_t>(ms, 0));
  {
    std::lock_guard lock(shared->ffmpeg_read_lock);
    avdecoder_seek_ms(ctx, target);
  }
  if (!shared->iVideoProperties.iHasVideo) return -1;
  const VideoPlace landed = first_video_packet(shared);
  if (!landed.found) return -1;
  if (landed.key) return landed.ms;
  return find_key_frame_back(shared, target, landed.ms);
}
