/*
 * Counts the decoded video pictures of a clip two ways: through the engine's avdecoder calls and
 * through libavcodec's send/receive loop directly. Each feeds every packet of the video stream,
 * then drains the decoder so pictures still held inside it are counted too. Any failure to open
 * answers 0.
 */
#include "bench/ClipDecode.h"

#include <vector>

#include "engine/AVPointers.h"
#include "engine/TAVDecoderContext.h"

namespace clipdecode {

int withEngine(const std::string& clip, int threads) {
  TAVDecoderShared shared;
  std::vector<StreamTitle> titles;
  if (avdecoder_open(clip.c_str(), &shared, &titles, 0, -2, -1, -1, threads) != 0) return 0;
  TAVDecoderContext* ctx = shared.iVideoProperties.AVDecoderHnd;
  int pictures = 0;
  yuv2rgb yuv;
  DecoderPacket* packet = avdecoder_packet_alloc();
  packet->decodebframe = 1;
  packet->deblockenabled = 1;
  while (avdecoder_read_packet(ctx, packet) >= 0) {
    if (packet->pkt->stream_index == ctx->video_index) {
      avdecoder_decode_video(ctx, packet, &yuv);
      // got_yuvframe is 0 or 1, so each call adds at most one picture.
      pictures += yuv.got_yuvframe;
    }
    av_packet_unref(packet->pkt.get());
  }
  // A null packet asks for pictures still buffered; the loop ends when one call yields none.
  for (;;) {
    avdecoder_decode_video(ctx, nullptr, &yuv);
    if (!yuv.got_yuvframe) break;
    ++pictures;
  }
  avdecoder_packet_free(packet);
  avdecoder_close_video(ctx);
  avdecoder_close(ctx, &shared);
  return pictures;
}

namespace {

// Takes frames until the decoder asks for more input or is fully drained.
int receiveAll(AVCodecContext* codec, AVFrame* frame) {
  int pictures = 0;
  while (avcodec_receive_frame(codec, frame) == 0) {
    ++pictures;
    av_frame_unref(frame);
  }
  return pictures;
}

}  // namespace

int withLibavcodec(const std::string& clip, int threads) {
  AVFormatContext* opened = nullptr;
  if (avformat_open_input(&opened, clip.c_str(), nullptr, nullptr) < 0) return 0;
  engine::FormatContextPtr format(opened);
  if (avformat_find_stream_info(format.get(), nullptr) < 0) return 0;
  const AVCodec* decoder = nullptr;
  const int index = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
  if (index < 0 || decoder == nullptr) return 0;
  engine::CodecContextPtr codec(avcodec_alloc_context3(decoder));
  // Early returns free what was made through the owning pointers.
  if (!codec || avcodec_parameters_to_context(codec.get(), format->streams[index]->codecpar) < 0) return 0;
  codec->pkt_timebase = format->streams[index]->time_base;
  codec->thread_count = threads;
  if (avcodec_open2(codec.get(), decoder, nullptr) < 0) return 0;
  engine::PacketPtr packet(av_packet_alloc());
  engine::FramePtr frame(av_frame_alloc());
  int pictures = 0;
  while (av_read_frame(format.get(), packet.get()) >= 0) {
    // Packets of other streams, and ones the decoder refuses, are dropped without receiving.
    if (packet->stream_index == index && avcodec_send_packet(codec.get(), packet.get()) >= 0)
      pictures += receiveAll(codec.get(), frame.get());
    av_packet_unref(packet.get());
  }
  // The null packet puts the decoder in draining mode, so the last receiveAll collects its
  // held-back pictures.
  avcodec_send_packet(codec.get(), nullptr);
  return pictures + receiveAll(codec.get(), frame.get());
}

}  // namespace clipdecode
