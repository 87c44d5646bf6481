/*
 * Wraps libavformat and libavcodec for the player. avdecoder_open opens the input, picks at most
 * one stream per kind, fills the shared TVideoProperties and publishes a heap TAVDecoderContext as
 * `AVDecoderHnd`. The read, decode, seek and flush calls all work through that context, and
 * avdecoder_close deletes it. Decoded pictures wait in a pending list and their frames are
 * recycled through a spare list; one current picture at a time is handed out as plane pointers in
 * yuv2rgb. Audio comes out as 16-bit PCM, and one packet may need several calls, tracked by
 * `audio_packet_sent` and `audio_next`.
 */
#include "engine/TAVDecoderContext.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <string>

extern "C" {
#include <libavutil/samplefmt.h>
}

#include "engine/AudioFrameToS16.h"
#include "engine/FramePool.h"
#include "platform/base/Logger.h"
#include "remux/InputOpener.h"

namespace {

const base::Logger kLog("engine/decoder");

// Containers whose duration and start time are believed.
constexpr int64_t kMaxDurationUs = 360'000'000'000;  // 100 hours
// Outside these bounds the container's figures are not used, and a start time beyond them is reset
// to 0.
constexpr int64_t kMaxStartTimeUs = 3'600'000'000;   // 1 hour

std::string error_text(int err) {
  // The buffer is zeroed, so the text is terminated whatever av_strerror writes.
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(err, buf, sizeof buf);
  return buf;
}

AVRational time_base_of(TAVDecoderContext* ctx, int kind) {
  // Any kind other than video or audio is taken as subtitle.
  switch (kind) {
    case kAVDecoderVideo:
      return ctx->video_time_base;
    case kAVDecoderAudio:
      return ctx->audio_time_base;
    default:
      return ctx->subtitle_time_base;
  }
}

int index_of(TAVDecoderContext* ctx, int kind) {
  // As in time_base_of, any other kind means subtitle.
  switch (kind) {
    case kAVDecoderVideo:
      return ctx->video_index;
    case kAVDecoderAudio:
      return ctx->audio_index;
    default:
      return ctx->subtitle_index;
  }
}

// raw x num x 1000 / den, truncating, in 128 bits so no stream time overflows.
int64_t scale_to_ms(int64_t raw, AVRational tb) {
  // An unset time base with a zero denominator gives 0 instead of dividing by zero.
  if (tb.den == 0) return 0;
  // Example: raw 90000 with time base 1/90000 gives 90000 × 1 × 1000 / 90000 = 1000 ms.
  const __int128 value = static_cast<__int128>(raw) * tb.num * 1000 / tb.den;
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  // Values beyond the 64-bit range are clamped to its ends.
  return value > kMax ? kMax : value < kMin ? kMin : static_cast<int64_t>(value);
}

engine::FramePtr take_spare(TAVDecoderContext* ctx) {
  // A fresh frame is allocated only when no spare one waits; a null result means the allocation
  // failed.
  if (ctx->video_spare.empty()) return engine::FramePtr(av_frame_alloc());
  engine::FramePtr frame = std::move(ctx->video_spare.back());
  ctx->video_spare.pop_back();
  return frame;
}

// Receives every picture the video decoder has ready into the pending list.
// 0 when it wants more input or is drained, else the decoder's error.
int receive_video(TAVDecoderContext* ctx) {
  for (;;) {
    engine::FramePtr frame = take_spare(ctx);
    if (!frame) return AVERROR(ENOMEM);
    const int ret = avcodec_receive_frame(ctx->video_ctx.get(), frame.get());
    if (ret < 0) {
      // On failure the frame goes back to the spare list, so no frame is lost; EAGAIN and EOF are
      // normal ends, not errors.
      ctx->video_spare.push_back(std::move(frame));
      return (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) ? 0 : ret;
    }
    // The loop keeps going until the decoder answers EAGAIN, EOF or an error.
    ctx->video_pending.push_back(std::move(frame));
  }
}

// Makes the oldest pending picture the current one; false when none waits.
bool take_pending_picture(TAVDecoderContext* ctx) {
  if (ctx->video_pending.empty()) return false;
  // The previous picture's data is released before the new one moves in; the emptied pending frame
  // is then recycled as a spare.
  av_frame_unref(ctx->video_frame.get());
  av_frame_move_ref(ctx->video_frame.get(), ctx->video_pending.front().get());
  ctx->video_spare.push_back(std::move(ctx->video_pending.front()));
  ctx->video_pending.pop_front();
  return true;
}

// The video decoder's pictures beyond the current one; video side only.
void clear_video_pending(TAVDecoderContext* ctx) {
  for (auto& frame : ctx->video_pending) {
    // Frames are unreferenced before they become spares, so no spare holds picture data.
    av_frame_unref(frame.get());
    ctx->video_spare.push_back(std::move(frame));
  }
  ctx->video_pending.clear();
}

// The audio packet in progress and the frame it gave ahead; audio side only.
void clear_audio_pending(TAVDecoderContext* ctx) {
  ctx->audio_resampler.reset();
  ctx->audio_packet_sent = false;
  ctx->audio_has_next = false;
  if (ctx->audio_next) av_frame_unref(ctx->audio_next.get());
}

// The plane pointers point into `video_frame` and stay valid only until that frame is next
// unreferenced, for example by the next decode call. The size comes from the codec context, not
// from the frame.
void fill_picture(TAVDecoderContext* ctx, yuv2rgb* yuv) {
  const AVFrame* frame = ctx->video_frame.get();
  yuv->pix_fmt = frame->format;
  yuv->ybuf = frame->data[0];
  yuv->ubuf = frame->data[1];
  yuv->vbuf = frame->data[2];
  yuv->ylinesize = frame->linesize[0];
  yuv->uvlinesize = frame->linesize[1];
  yuv->width = static_cast<uint32_t>(ctx->video_ctx->width);
  yuv->height = static_cast<uint32_t>(ctx->video_ctx->height);
}

// The per-packet decoding switches, as the library's skip levels.
void apply_switches(TAVDecoderContext* ctx, const DecoderPacket* packet) {
  AVCodecContext* vctx = ctx->video_ctx.get();
  // skip_frame is set only when the decoder does not use frame threads; otherwise it keeps its
  // value. With decodebframe 0, only reference frames are decoded.
  if (!ctx->video_frame_threads) vctx->skip_frame = packet->decodebframe ? AVDISCARD_DEFAULT : AVDISCARD_NONREF;
  // With deblockenabled 0, the loop filter is skipped on every frame.
  vctx->skip_loop_filter = packet->deblockenabled ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
}

// A decoded audio frame larger than this as 16-bit stereo (about three
// minutes at 48 kHz) is not played: no real stream has such frames.
constexpr int64_t kMaxAudioFrameBytes = int64_t{32} << 20;

// Unsigned 8-bit samples to signed 16-bit in place, from the end backwards:
// x becomes x * 256 + 32768 taken as 16 bits.
void widen_u8(uint8_t* buf, int32_t bytes) {
  auto* out = reinterpret_cast<int16_t*>(buf);
  // Working backwards, each byte is read before the 16-bit writes reach it, but the buffer must
  // hold twice `bytes`. Examples: 0 becomes −32768, 128 becomes 0, 255 becomes 32512.
  for (int32_t i = bytes - 1; i >= 0; --i) out[i] = static_cast<int16_t>(static_cast<uint16_t>(buf[i] * 256 + 32768));
}

engine::CodecContextPtr open_decoder(AVStream* st, const AVCodec* codec, int threads) {
  // Gives null when the codec is missing, the parameters do not copy or the open fails; the
  // context is then freed by its smart pointer.
  if (codec == nullptr) return nullptr;
  engine::CodecContextPtr avctx(avcodec_alloc_context3(codec));
  if (!avctx || avcodec_parameters_to_context(avctx.get(), st->codecpar) < 0) return nullptr;
  // Set before opening, so the decoder reads packet timestamps in the stream's time base.
  avctx->pkt_timebase = st->time_base;
  avctx->thread_count = threads;
  FramePool::attach(avctx.get());
  const int ret = avcodec_open2(avctx.get(), codec, nullptr);
  if (ret < 0) {
    kLog.warn("cannot open the %s decoder: %s", codec->name, error_text(ret).c_str());
    return nullptr;
  }
  return avctx;
}

}  // namespace

void avdecoder_set_network_timeout_us(int64_t timeout_us) { InputOpener::setReadTimeoutUs(timeout_us); }

int avdecoder_open(const char* path, TAVDecoderShared* shared, std::vector<StreamTitle>* titles, int preview,
                   int want_video, int want_audio, int want_subtitle, int threads,
                   std::shared_ptr<const std::atomic<int32_t>> abort) {
  // Every fact starts cleared, so nothing of a previous input survives a
  // failed or partial open (no flags, counts 0, indexes -1, no context).
  TVideoProperties& vp = shared->iVideoProperties;
  vp = TVideoProperties{};

  // Made first: the input's interrupt lives in it.
  auto ctx = std::make_unique<TAVDecoderContext>();
  ctx->abort = std::move(abort);
  // The interrupt points at the flag owned by the shared_ptr held in ctx, so the flag outlives
  // every read through this context.
  ctx->interrupt.abort = ctx->abort.get();
  AVFormatContext* ic = nullptr;
  std::string why;
  int ret = InputOpener::open(path, ctx->interrupt, &ic, &why, shared->http_headers);
  if (ret < 0) {
    kLog.info("cannot open %s: %s", InputOpener::loggable(path).c_str(), why.c_str());
    // ctx is freed on return and nothing is published; the properties stay cleared.
    return -1;
  }
  ctx->format_ctx.reset(ic);

  // A failure here is only logged; the open goes on with what the container header gave.
  ret = avformat_find_stream_info(ic, nullptr);
  if (ret < 0)
    kLog.warn("incomplete stream facts for %s: %s", InputOpener::loggable(path).c_str(), error_text(ret).c_str());

  // One entry per container stream at the same index; streams of other kinds keep a default entry.
  std::vector<StreamTitle> list(ic->nb_streams);
  bool hasTimedStream = false;
  for (unsigned i = 0; i < ic->nb_streams; ++i) {
    AVStream* st = ic->streams[i];
    const AVCodecParameters* par = st->codecpar;
    int kind = kStreamKindOther;
    if (par->codec_type == AVMEDIA_TYPE_VIDEO && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC))
      kind = kStreamKindVideo;  // cover art is a picture, not a video stream
    else if (par->codec_type == AVMEDIA_TYPE_AUDIO)
      kind = kStreamKindAudio;
    else if (par->codec_type == AVMEDIA_TYPE_SUBTITLE)
      kind = kStreamKindSubtitle;
    if (kind == kStreamKindOther) continue;

    StreamTitle& entry = list[i];
    entry.kind = kind;
    if (const AVDictionaryEntry* e = av_dict_get(st->metadata, "language", nullptr, 0)) entry.language = e->value;
    if (const AVDictionaryEntry* e = av_dict_get(st->metadata, "title", nullptr, 0)) entry.title = e->value;

    int* want = kind == kStreamKindVideo ? &want_video : kind == kStreamKindAudio ? &want_audio : &want_subtitle;
    int32_t* chosen = kind == kStreamKindVideo   ? &vp.iVideoStreamNum
                      : kind == kStreamKindAudio ? &vp.iAudioStreamNum
                                                 : &vp.iSubTitleStreamNum;
    int32_t* ctxChosen = kind == kStreamKindVideo   ? &ctx->video_index
                         : kind == kStreamKindAudio ? &ctx->audio_index
                                                    : &ctx->subtitle_index;
    bool choose = false;
    // −2 asks for the first stream of the kind. Example: with want_audio −2 and audio at streams 1
    // and 3, stream 1 is chosen and stream 3 is not, since −3 matches no index. With preview,
    // every stream of the kind is chosen in turn, so the last one stays.
    if (*want == -2) {
      choose = true;
      *want = -3;  // only the first stream of the kind
    } else if (static_cast<int>(i) == *want || preview) {
      choose = true;
    }
    // The published index and the context's index are always set together.
    if (choose) *chosen = *ctxChosen = static_cast<int32_t>(i);
    (kind == kStreamKindVideo   ? vp.total_video_stream
     : kind == kStreamKindAudio ? vp.total_audio_stream
                                : vp.total_subtitle_stream)++;

    if (par->codec_id != AV_CODEC_ID_NONE) {
      const AVCodecDescriptor* desc = avcodec_descriptor_get(par->codec_id);
      entry.codecname = desc != nullptr ? desc->name : nullptr;
    } else {
      // A stream the library cannot name leaves its kind without a choice.
      *chosen = *ctxChosen = -1;
    }
    // An input with only subtitle streams gets no duration, start time or bit rate.
    if (kind != kStreamKindSubtitle) hasTimedStream = true;
  }

  if (hasTimedStream) {
    if (ic->duration > 0 && ic->duration <= kMaxDurationUs) {
      // Example: 5,400,000,000 µs gives an iDuration of 5,400,000 ms.
      vp.iDuration = static_cast<uint32_t>(ic->duration / 1000);
      if (ic->start_time > 0 && ic->start_time <= kMaxStartTimeUs)
        vp.iStartTime = static_cast<uint32_t>(ic->start_time / 1000);
      else
        ic->start_time = 0;  // later seeks count from 0
    }
    // An unknown, negative bit rate becomes 0; a larger one is clamped to INT32_MAX.
    vp.iTotalbitrate = static_cast<int32_t>(std::clamp<int64_t>(ic->bit_rate, 0, INT32_MAX));
  }

  if (ctx->video_index >= 0) {
    AVStream* st = ic->streams[ctx->video_index];
    vp.iVideoCodecName = list[ctx->video_index].codecname;
    vp.iWidth = st->codecpar->width;
    vp.iHeight = st->codecpar->height;
    const AVRational fps = st->r_frame_rate;
    // Integer division: 30000/1001 gives 29.
    vp.iFps = fps.den > 0 && fps.num > 0 ? fps.num / fps.den : 0;
    ctx->video_time_base = st->time_base;
  }
  if (ctx->audio_index >= 0) {
    AVStream* st = ic->streams[ctx->audio_index];
    vp.iAudioCodecName = list[ctx->audio_index].codecname;
    vp.iSampleRate = static_cast<uint32_t>(std::max(st->codecpar->sample_rate, 0));
    vp.iChannels = static_cast<uint32_t>(std::max(st->codecpar->ch_layout.nb_channels, 0));
    vp.iDecodeChannels = vp.iChannels;
    vp.iAudioFrameSize = static_cast<uint32_t>(std::max(st->codecpar->frame_size, 0));
    ctx->audio_time_base = st->time_base;
  }
  if (ctx->subtitle_index >= 0) ctx->subtitle_time_base = ic->streams[ctx->subtitle_index]->time_base;

  // The mov demuxer's name list contains "mp4", so mov, m4a and 3gp inputs count too.
  vp.is_mp4 = std::strstr(ic->iformat->name, "mp4") != nullptr ? 1 : 0;

  if (ctx->video_index >= 0) {
    AVStream* st = ic->streams[ctx->video_index];
    ctx->video_codec = avcodec_find_decoder(st->codecpar->codec_id);
    vp.avctx_pix_fmt = st->codecpar->format;
    ctx->video_ctx = open_decoder(st, ctx->video_codec, threads);
    if (ctx->video_ctx) ctx->video_frame.reset(av_frame_alloc());
    if (ctx->video_ctx && ctx->video_frame) {
      // Recorded so that apply_switches leaves skip_frame alone under frame threading.
      ctx->video_frame_threads = (ctx->video_ctx->active_thread_type & FF_THREAD_FRAME) != 0;
      vp.iHasVideo = 1;
      // Once the decoder opens, its pixel format and size replace the stream's figures.
      vp.yuvtype = ctx->video_ctx->pix_fmt;
      vp.iWidth = ctx->video_ctx->width;
      vp.iHeight = ctx->video_ctx->height;
    } else {
      // When opening fails, iHasVideo stays 0, while the stream number and video_index stay set.
      ctx->video_frame.reset();
      ctx->video_ctx.reset();
    }
  }
  if (ctx->audio_index >= 0) {
    AVStream* st = ic->streams[ctx->audio_index];
    ctx->audio_codec = avcodec_find_decoder(st->codecpar->codec_id);
    // Audio always decodes on one thread.
    ctx->audio_ctx = open_decoder(st, ctx->audio_codec, 1);
    if (ctx->audio_ctx) {
      ctx->audio_frame.reset(av_frame_alloc());
      ctx->audio_next.reset(av_frame_alloc());
    }
    if (ctx->audio_ctx && ctx->audio_frame && ctx->audio_next) {
      // This holds the AVSampleFormat value, not a count of bits.
      vp.iBitsPerSample = static_cast<uint32_t>(ctx->audio_ctx->sample_fmt);
      vp.iHasAudio = 1;
      vp.iDecodeChannels = static_cast<uint32_t>(ctx->audio_ctx->ch_layout.nb_channels);
      // The audio output opens in this format and keeps it for the play.
      ctx->audio_resampler.setOutput(static_cast<int>(vp.iSampleRate), static_cast<int>(vp.iDecodeChannels));
    } else {
      ctx->audio_frame.reset();
      ctx->audio_next.reset();
      ctx->audio_ctx.reset();
    }
  }
  if (ctx->subtitle_index >= 0) {
    AVStream* st = ic->streams[ctx->subtitle_index];
    ctx->subtitle_codec = avcodec_find_decoder(st->codecpar->codec_id);
    // These are the stream's parameters, owned by the format context; no subtitle decoder is
    // opened here.
    ctx->subtitle_ctx = st->codecpar;
    vp.iHasSubTitle = ctx->subtitle_codec != nullptr ? 1 : 0;
  }

  // The stream count is published together with the list it counts.
  *titles = std::move(list);
  vp.total_stream = static_cast<int32_t>(titles->size());
  // Ownership of ctx passes to `AVDecoderHnd` until avdecoder_close.
  vp.AVDecoderHnd = ctx.release();
  return 0;
}

int avdecoder_read_packet(TAVDecoderContext* ctx, DecoderPacket* packet) {
  if (ctx == nullptr || packet == nullptr) return AVERROR(EINVAL);
  const int ret = av_read_frame(ctx->format_ctx.get(), packet->pkt.get());
  // Only packets that were read successfully pass through ts_continuity.
  if (ret >= 0) ctx->ts_continuity.apply(ctx->format_ctx.get(), packet->pkt.get());
  return ret;
}

int avdecoder_decode_video(TAVDecoderContext* ctx, DecoderPacket* packet, yuv2rgb* yuv) {
  yuv->got_yuvframe = 0;
  yuv->got_future = 0;
  if (ctx == nullptr || !ctx->video_ctx) return AVERROR(EINVAL);
  AVCodecContext* vctx = ctx->video_ctx.get();
  // Pointers handed out by the previous call become invalid here.
  av_frame_unref(ctx->video_frame.get());

  // A null packet sends the end, draining the decoder's held pictures.
  AVPacket* pkt = packet != nullptr ? packet->pkt.get() : nullptr;
  if (packet != nullptr) apply_switches(ctx, packet);
  // When the send is refused with EAGAIN, ready output is collected first and the same packet is
  // sent again.
  int ret = avcodec_send_packet(vctx, pkt);
  if (ret == AVERROR(EAGAIN)) {
    // Output is waiting: take it first, then the packet fits.
    const int received = receive_video(ctx);
    ret = received < 0 ? received : avcodec_send_packet(vctx, pkt);
  }
  const int received = receive_video(ctx);
  // A send error wins; a receive error is reported only when the send succeeded.
  if (ret >= 0 && received < 0) ret = received;

  if (take_pending_picture(ctx)) {
    yuv->got_yuvframe = 1;
    // The packet's pts is overwritten with the picture's best-effort time, so the caller can read
    // the shown picture's time from it.
    if (pkt != nullptr) pkt->pts = ctx->video_frame->best_effort_timestamp;
  }
  // This runs even without a picture; the planes then come from the unreferenced frame.
  fill_picture(ctx, yuv);
  // EOF and positive results both become 0.
  return ret == AVERROR_EOF ? 0 : std::min(ret, 0);
}

int avdecoder_export_next_picture(TAVDecoderContext* ctx, yuv2rgb* yuv) {
  yuv->got_future = 0;
  if (ctx == nullptr || !ctx->video_ctx) return AVERROR(EINVAL);
  // When the decoder is already draining, the send gives EOF; the remaining pictures are still
  // received.
  int ret = avcodec_send_packet(ctx->video_ctx.get(), nullptr);
  if (ret >= 0 || ret == AVERROR_EOF) ret = receive_video(ctx);
  const int drained = static_cast<int>(ctx->video_pending.size());
  if (drained > 0) {
    // Keep the newest picture only.
    while (ctx->video_pending.size() > 1) {
      av_frame_unref(ctx->video_pending.front().get());
      ctx->video_spare.push_back(std::move(ctx->video_pending.front()));
      ctx->video_pending.pop_front();
    }
    take_pending_picture(ctx);
    fill_picture(ctx, yuv);
    yuv->got_future = 1;
    yuv->future_ybuf = yuv->ybuf;
    yuv->future_ubuf = yuv->ubuf;
    yuv->future_vbuf = yuv->vbuf;
  }
  // The flush lets the decoder take packets again; the current picture in `video_frame` survives
  // it.
  avcodec_flush_buffers(ctx->video_ctx.get());
  clear_video_pending(ctx);
  return ret < 0 ? ret : drained;
}

int avdecoder_decode_audio(TAVDecoderContext* ctx, DecoderPacket* packet, std::vector<uint8_t>* out, sample* s) {
  s->outsize = 0;
  s->usedbytes = 0;
  if (ctx == nullptr || !ctx->audio_ctx || packet == nullptr) {
    // Bad input uses up the whole packet, so the caller can drop it.
    if (packet != nullptr) s->usedbytes = packet->pkt->size;
    return AVERROR(EINVAL);
  }
  AVCodecContext* actx = ctx->audio_ctx.get();
  AVFrame* frame = ctx->audio_frame.get();
  const int32_t packetSize = packet->pkt->size;
  av_frame_unref(frame);

  // A frame received ahead on the last call is returned first, without touching the decoder.
  if (ctx->audio_has_next) {
    av_frame_move_ref(frame, ctx->audio_next.get());
    ctx->audio_has_next = false;
  } else {
    if (!ctx->audio_packet_sent) {
      const int ret = avcodec_send_packet(actx, packet->pkt.get());
      if (ret >= 0) {
        ctx->audio_packet_sent = true;
      } else if (ret != AVERROR(EAGAIN)) {
        s->usedbytes = packetSize;
        return ret;
      }
    }
    const int ret = avcodec_receive_frame(actx, frame);
    if (ret < 0) {
      // No (further) frame from this packet, or a decoding error: either
      // way the packet is finished with.
      ctx->audio_packet_sent = false;
      s->usedbytes = packetSize;
      // EAGAIN or EOF ends the packet with no sound: outsize 0, and the packet's size is returned.
      return (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) ? packetSize : ret;
    }
  }

  // The output is sized from the frame: 16-bit mono or stereo, the 8-bit
  // forms being widened in place to that size.
  const int channels = frame->ch_layout.nb_channels;
  // Example: 1024 stereo samples need 1024 × 2 × 2 = 4096 bytes, and mono needs 2048. More than
  // two channels are counted as two.
  const int64_t need = int64_t{std::max(frame->nb_samples, 0)} * (channels == 1 ? 1 : 2) * 2;
  int32_t bytes = 0;
  // A frame this large gives outsize 0, but the packet bookkeeping below still runs.
  if (need > kMaxAudioFrameBytes) {
    kLog.warn("audio frame of %d samples is too large to play; skipped", frame->nb_samples);
  } else if (ctx->audio_resampler.needed(frame)) {
    bytes = ctx->audio_resampler.convert(frame, out);
  } else {
    // The buffer only grows and is never shrunk.
    if (out->size() < static_cast<size_t>(need)) out->resize(static_cast<size_t>(need));
    audio_frame_to_s16(out->data(), &bytes, frame);
    if (av_get_packed_sample_fmt(static_cast<AVSampleFormat>(frame->format)) == AV_SAMPLE_FMT_U8) {
      widen_u8(out->data(), bytes);
      // For U8 the converter's count covers one byte per sample; widening doubles it.
      bytes *= 2;
    }
  }
  s->outsize = bytes;

  // usedbytes 0 tells the caller to call again with the same packet.
  if (!ctx->audio_packet_sent) {
    s->usedbytes = 0;  // the decoder was full: the packet is still to be sent
  } else if (avcodec_receive_frame(actx, ctx->audio_next.get()) >= 0) {
    ctx->audio_has_next = true;
    s->usedbytes = 0;
  } else {
    ctx->audio_packet_sent = false;
    s->usedbytes = packetSize;
  }
  return s->usedbytes;
}

int avdecoder_first_video_frame(TAVDecoderContext* ctx, yuv2rgb* yuv) {
  yuv->got_yuvframe = 0;
  if (ctx == nullptr || !ctx->video_ctx) return AVERROR(EINVAL);
  DecoderPacket packet;
  packet.pkt.reset(av_packet_alloc());
  if (!packet.pkt) return AVERROR(ENOMEM);
  packet.decodebframe = 1;
  packet.deblockenabled = 1;
  for (;;) {
    // Reads straight from the format context, bypassing the queues and ts_continuity; packets of
    // other streams are dropped.
    int ret = av_read_frame(ctx->format_ctx.get(), packet.pkt.get());
    if (ret < 0) return ret;
    if (packet->stream_index == ctx->video_index) {
      int64_t ms = 0;
      avdecoder_packet_time_ms(ctx, &packet, &ms, kAVDecoderVideo);
      // The picture's time is taken from the packet before decoding.
      yuv->cur_pic_ts = static_cast<int32_t>(ms);
      ret = avdecoder_decode_video(ctx, &packet, yuv);
    }
    av_packet_unref(packet.pkt.get());
    // For non-video packets ret is still the read result, which is 0 or more here.
    if (ret < 0) return ret;
    if (yuv->got_yuvframe) return 0;
  }
}

namespace {

// Packets a probe reads at most looking for the first picture and sound.
constexpr int kProbePackets = 3000;

// Sends one packet (null: the end) to the audio decoder; true once a frame came out.
bool probe_sound(TAVDecoderContext* ctx, const AVPacket* pkt) {
  // A refused packet gives false. A refused end still tries to receive, since the decoder may
  // already be draining.
  if (avcodec_send_packet(ctx->audio_ctx.get(), pkt) < 0 && pkt != nullptr) return false;
  const bool got = avcodec_receive_frame(ctx->audio_ctx.get(), ctx->audio_frame.get()) >= 0;
  // The probed frame is discarded; only whether one came out counts.
  av_frame_unref(ctx->audio_frame.get());
  return got;
}

}  // namespace

bool avdecoder_probe_first_frames(TAVDecoderContext* ctx, yuv2rgb* yuv, bool* got_sound) {
  *got_sound = false;
  yuv->got_yuvframe = 0;
  if (ctx == nullptr) return false;
  const bool wantPicture = ctx->video_ctx != nullptr;
  const bool wantSound = ctx->audio_ctx != nullptr && ctx->audio_frame != nullptr;
  DecoderPacket packet;
  packet.pkt.reset(av_packet_alloc());
  if (!packet.pkt) return false;
  packet.decodebframe = 1;
  packet.deblockenabled = 1;
  bool picture = false;
  // Stops after kProbePackets packets, or once every wanted item has been found.
  for (int n = 0; n < kProbePackets && ((wantPicture && !picture) || (wantSound && !*got_sound)); ++n) {
    if (av_read_frame(ctx->format_ctx.get(), packet.pkt.get()) < 0) {
      // The end: the decoders give up what they still hold.
      if (wantPicture && !picture) {
        // The end of input drains each decoder once for a result still missing.
        avdecoder_decode_video(ctx, nullptr, yuv);
        picture = yuv->got_yuvframe != 0;
      }
      if (wantSound && !*got_sound) *got_sound = probe_sound(ctx, nullptr);
      break;
    }
    if (wantPicture && !picture && packet->stream_index == ctx->video_index) {
      int64_t ms = 0;
      avdecoder_packet_time_ms(ctx, &packet, &ms, kAVDecoderVideo);
      yuv->cur_pic_ts = static_cast<int32_t>(ms);
      avdecoder_decode_video(ctx, &packet, yuv);
      picture = yuv->got_yuvframe != 0;
    } else if (wantSound && !*got_sound && packet->stream_index == ctx->audio_index) {
      *got_sound = probe_sound(ctx, packet.pkt.get());
    }
    av_packet_unref(packet.pkt.get());
  }
  return picture;
}

int64_t avdecoder_seek_target_us(int64_t start_time, int64_t duration, uint32_t ms) {
  const int64_t start = start_time == AV_NOPTS_VALUE ? 0 : start_time;
  // ms counts in the container's own time, not from its start. Example: start 0, duration
  // 10,000,000 µs and ms 12000 give 9,999,999; ms 0 gives 1.
  int64_t target = int64_t{ms} * 1000;
  if (target <= start) target = start + 1;
  if (duration != AV_NOPTS_VALUE && duration > 0 && target >= start + duration) target = start + duration - 1;
  return target;
}

int avdecoder_seek_ms(TAVDecoderContext* ctx, uint32_t ms) {
  if (ctx == nullptr) return -1;
  AVFormatContext* ic = ctx->format_ctx.get();
  const int64_t target = avdecoder_seek_target_us(ic->start_time, ic->duration, ms);
  // Reset on every seek, whether or not the seek succeeds.
  ctx->ts_continuity.reset();
  // Nothing past the target first; a target before the first key frame
  // has none there, and the nearest place will do.
  const int64_t least = std::numeric_limits<int64_t>::min();
  // max_ts equal to the target allows no position past it.
  if (avformat_seek_file(ic, -1, least, target, target, 0) >= 0) return 0;
  // The fallback allows any later position.
  return avformat_seek_file(ic, -1, least, target, std::numeric_limits<int64_t>::max(), 0);
}

int avdecoder_seek_byte(TAVDecoderContext* ctx, int64_t pos) {
  if (ctx == nullptr) return -1;
  ctx->ts_continuity.reset();
  // min, target and max are all pinned to the byte position.
  return avformat_seek_file(ctx->format_ctx.get(), -1, pos, pos, pos, AVSEEK_FLAG_BYTE);
}

void avdecoder_flush(TAVDecoderContext* ctx) {
  if (ctx == nullptr) return;
  // Decoders drop what they buffer. The current picture in `video_frame` is kept, while pending
  // pictures and the audio packet in progress are forgotten.
  if (ctx->video_ctx) avcodec_flush_buffers(ctx->video_ctx.get());
  if (ctx->audio_ctx) avcodec_flush_buffers(ctx->audio_ctx.get());
  clear_video_pending(ctx);
  clear_audio_pending(ctx);
}

int64_t avdecoder_packet_time_ms(TAVDecoderContext* ctx, DecoderPacket* packet, int64_t* ms, int kind) {
  *ms = 0;
  // A kind with no chosen stream gives 0.
  if (ctx == nullptr || packet == nullptr || index_of(ctx, kind) < 0) return 0;
  const AVPacket* pkt = packet->pkt.get();
  // dts is preferred over pts; with neither, the time is 0.
  int64_t raw = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts;
  if (raw == AV_NOPTS_VALUE) raw = 0;
  // For VP8, a jump of more than 10000 units is replaced by the last time plus 50. Example: last
  // 2000 and raw 15000 gives 2050.
  if (kind == kAVDecoderVideo && ctx->video_codec != nullptr && ctx->video_codec->id == AV_CODEC_ID_VP8 &&
      raw - ctx->last_video_ts > 10000)
    raw = ctx->last_video_ts + 50;
  *ms = scale_to_ms(raw, time_base_of(ctx, kind));
  ctx->last_video_ts = raw;
  return *ms;
}

int64_t avdecoder_pts_to_ms(TAVDecoderContext* ctx, int64_t raw, int64_t* ms, int kind) {
  *ms = 0;
  // A missing timestamp gives 0; unlike avdecoder_packet_time_ms, this does not check that the
  // kind has a stream.
  if (ctx == nullptr || raw == AV_NOPTS_VALUE) return 0;
  *ms = scale_to_ms(raw, time_base_of(ctx, kind));
  return *ms;
}

void avdecoder_close_video(TAVDecoderContext* ctx) {
  if (ctx == nullptr) return;
  clear_video_pending(ctx);
  // Spare frames are freed too; the input and the audio side are untouched.
  ctx->video_spare.clear();
  ctx->video_frame.reset();
  ctx->video_ctx.reset();
}

void avdecoder_close_audio(TAVDecoderContext* ctx) {
  if (ctx == nullptr) return;
  // The video side and the input are untouched.
  clear_audio_pending(ctx);
  ctx->audio_next.reset();
  ctx->audio_frame.reset();
  ctx->audio_ctx.reset();
}

void avdecoder_close(TAVDecoderContext* ctx, TAVDecoderShared* shared) {
  if (shared != nullptr) {
    TVideoProperties& vp = shared->iVideoProperties;
    vp.h264_extradata_buf = nullptr;  // never filled by this engine
    vp.h264_extradata_size = 0;
    // The handle is cleared only when it is this context, so a newer published context is left
    // alone.
    if (vp.AVDecoderHnd == ctx) vp.AVDecoderHnd = nullptr;
  }
  // Deleting the context frees the input and every decoder it still owns.
  delete ctx;
}

void avdecoder_free_stream_info(std::vector<StreamTitle>* titles) {
  if (titles != nullptr) titles->clear();
}
