#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "engine/AVPointers.h"
#include "engine/AudioResampler.h"
#include "engine/DecoderPacket.h"
#include "engine/TAVDecoderShared.h"
#include "engine/TimestampContinuity.h"
#include "remux/InputOpener.h"

// Stream kinds of the time conversions.
enum : int32_t { kAVDecoderAudio = 0, kAVDecoderVideo = 1, kAVDecoderSubtitle = 2 };

// One open input: the format context, the chosen stream of each kind and
// its decoder. Packets are read by whoever holds the shared record's read
// lock. The video fields (video_*) belong to the video worker and the audio
// fields (audio_*) to the audio worker: no operation on one kind touches
// the other's, so the two decode side by side. Only avdecoder_flush and the
// closes touch both, and they run while the audio worker is paused or gone.
struct TAVDecoderContext {
  // What ends a blocking read of this input: the flag of the play that
  // opened it (none for a probe). Declared before the input, so it lives
  // as long as the input that calls it.
  std::shared_ptr<const std::atomic<int32_t>> abort;
  InputOpener::Interrupt interrupt;
  int32_t video_index = -1;
  int32_t audio_index = -1;
  int32_t subtitle_index = -1;
  engine::FormatContextPtr format_ctx;
  engine::FramePtr video_frame;
  const AVCodec* video_codec = nullptr;
  engine::CodecContextPtr video_ctx;
  engine::FramePtr audio_frame;
  const AVCodec* audio_codec = nullptr;
  engine::CodecContextPtr audio_ctx;
  // The subtitle decoder is found but never opened: subtitle packets go to
  // the player as they are, with this stream's codec parameters.
  const AVCodec* subtitle_codec = nullptr;
  const AVCodecParameters* subtitle_ctx = nullptr;
  AVRational video_time_base{0, 1};
  AVRational audio_time_base{0, 1};
  AVRational subtitle_time_base{0, 1};
  int64_t last_video_ts = 0;  // raw time of the previous packet-time conversion

  // Pictures the video decoder gave beyond the one handed out per call;
  // they are handed out by the following calls, none is lost.
  std::deque<engine::FramePtr> video_pending;
  std::vector<engine::FramePtr> video_spare;
  // B-picture skipping is left off while the decoder runs frame threads.
  bool video_frame_threads = false;
  // The audio packet in progress has been sent; `audio_next` holds a frame
  // it gave beyond the one handed out.
  bool audio_packet_sent = false;
  bool audio_has_next = false;
  engine::FramePtr audio_next;
  // Frames in another format than the output was opened with (the open's
  // sample rate, mono or stereo) are resampled to it.
  AudioResampler audio_resampler;
  // Packet times carried across a timestamp reset (joined recordings).
  TimestampContinuity ts_continuity;
};

// Opens a file path or network address, lists its streams into `titles`,
// chooses a stream per kind (a stream index, -1 none, -2 the first of its
// kind; in preview the last of each kind) and opens the video and audio
// decoders (`threads` decoding threads for video). Returns 0 with
// `AVDecoderHnd` set, even when no decoder opened; -1 when the input cannot
// be opened (or is refused), with `AVDecoderHnd` null and no stream list.
//
// A path with a scheme ("http://...") may only use the network protocols
// and verifies TLS peers; a plain path may only read a regular local file
// (see InputOpener).
//
// `abort` (may be null) is the opening play's own flag: once it is raised,
// the open and every later read of this input give up. The context keeps
// it as long as it lives.
int avdecoder_open(const char* path, TAVDecoderShared* shared, std::vector<StreamTitle>* titles, int preview,
                   int want_video, int want_audio, int want_subtitle, int threads,
                   std::shared_ptr<const std::atomic<int32_t>> abort = nullptr);

// av_read_frame: 0, or negative at the end of input or on error.
int avdecoder_read_packet(TAVDecoderContext* ctx, DecoderPacket* packet);

// Sends the packet to the video decoder (with its decoding switches) and
// hands out at most one picture into `yuv`. Returns 0 or a negative error.
// When a picture came out, the packet's pts becomes the picture's
// best-effort timestamp. A null packet drains: each call hands out one of
// the pictures still held, until none is left; the decoder then takes new
// packets only after avdecoder_flush.
int avdecoder_decode_video(TAVDecoderContext* ctx, DecoderPacket* packet, yuv2rgb* yuv);

// Drains the video decoder and hands over the newest picture it still held
// as the next picture (`got_future`, `future_*`, also the current planes),
// then flushes the decoder for the key frame that follows. Returns the
// number of pictures drained, or a negative error.
int avdecoder_export_next_picture(TAVDecoderContext* ctx, yuv2rgb* yuv);

// Decodes audio from the packet into `out` as interleaved 16-bit PCM (mono
// or stereo), one decoded frame per call. `out` grows to hold the frame
// (it never shrinks, so a caller keeping it allocates only for a larger
// frame). `s->outsize` is the bytes written; `s->usedbytes` is the packet's
// whole size once the packet has given all its frames, 0 while more are to
// come from it (call again with the same packet). Returns `usedbytes` or a
// negative error, after which the packet is given up (`usedbytes` its size).
int avdecoder_decode_audio(TAVDecoderContext* ctx, DecoderPacket* packet, std::vector<uint8_t>* out, sample* s);

// Decodes video packets until the first picture; `cur_pic_ts` gets the
// time of the last packet decoded. 0, or the first negative read or
// decode result.
int avdecoder_first_video_frame(TAVDecoderContext* ctx, yuv2rgb* yuv);

// Decodes from the start of the input until the first picture of the
// chosen video stream and the first sound of the chosen audio stream have
// come out (the picture left in `yuv`), the input ends, or a few thousand
// packets gave neither. Stores whether any sound decoded in `*got_sound`
// and returns whether a picture did. A stream whose headers promise what
// its data cannot give (a cut file) so shows for what it is.
bool avdecoder_probe_first_frames(TAVDecoderContext* ctx, yuv2rgb* yuv, bool* got_sound);

// The microsecond target of a seek to `ms`: kept strictly inside the media
// (start + 1 .. start + duration - 1); no upper bound without a duration.
int64_t avdecoder_seek_target_us(int64_t start_time, int64_t duration, uint32_t ms);
// Seeks the input to the last key frame at or before `ms` as far as the
// demuxer knows them, else anywhere near; avformat_seek_file's result, -1
// without a context.
int avdecoder_seek_ms(TAVDecoderContext* ctx, uint32_t ms);
// Seeks the input to byte `pos` (a packet's position); 0 or a negative error.
int avdecoder_seek_byte(TAVDecoderContext* ctx, int64_t pos);

// Drops everything the video and audio decoders hold.
void avdecoder_flush(TAVDecoderContext* ctx);

// The packet's time in ms (its decoding time, else its presentation time;
// 0 with neither or without a stream of the kind). For VP8 video a time
// more than 10,000 units after the previous one is taken as 50 units after
// it. Stored in `*ms` and returned.
int64_t avdecoder_packet_time_ms(TAVDecoderContext* ctx, DecoderPacket* packet, int64_t* ms, int kind);
// A raw stream time in ms for the kind (no VP8 rule); AV_NOPTS_VALUE is 0.
int64_t avdecoder_pts_to_ms(TAVDecoderContext* ctx, int64_t raw, int64_t* ms, int kind);

void avdecoder_close_video(TAVDecoderContext* ctx);
void avdecoder_close_audio(TAVDecoderContext* ctx);
// Closes the input and frees the context; clears `AVDecoderHnd` when it
// refers to this context.
void avdecoder_close(TAVDecoderContext* ctx, TAVDecoderShared* shared);
void avdecoder_free_stream_info(std::vector<StreamTitle>* titles);

// How long a network read may stall before it fails (default 10 s); the
// same limit holds for the segment remux.
void avdecoder_set_network_timeout_us(int64_t timeout_us);
