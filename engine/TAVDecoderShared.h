#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/DecoderPacket.h"
#include "engine/PacketQueue.h"
#include "engine/SharedField.h"
#include "engine/RecordMutex.h"
#include "engine/TPcmEntryQueue.h"

struct TAVDecoderContext;

// Facts of the open media, filled by avdecoder_open.
struct TVideoProperties {
  TAVDecoderContext* AVDecoderHnd = nullptr;  // the open decoder context, null when closed
  int32_t iHasVideo = 0;
  int32_t iHasAudio = 0;
  int32_t iHasSubTitle = 0;
  const char* iVideoCodecName = nullptr;  // codec-library constant, not owned
  const char* iAudioCodecName = nullptr;
  int32_t total_stream = 0;
  int32_t total_video_stream = 0;
  int32_t total_audio_stream = 0;
  int32_t total_subtitle_stream = 0;
  int32_t iVideoStreamNum = -1;
  int32_t iAudioStreamNum = -1;
  int32_t iSubTitleStreamNum = -1;
  uint32_t iDuration = 0;     // ms; 0 when unknown or out of range
  int32_t iTotalbitrate = 0;  // bits per second, 0 when unknown
  uint32_t iStartTime = 0;    // ms
  int32_t yuvtype = 0;        // pixel format of the opened video decoder (AVPixelFormat)
  int32_t iWidth = 0;
  int32_t iHeight = 0;
  int32_t iFps = 0;  // whole frames per second, 0 when unknown
  uint32_t iSampleRate = 0;
  uint32_t iChannels = 0;
  uint32_t iDecodeChannels = 0;  // 1 gives mono output, anything else stereo
  uint32_t iBitsPerSample = 0;   // the opened audio decoder's AVSampleFormat, not a bit count
  uint32_t iAudioFrameSize = 0;
  int32_t is_mp4 = 0;  // opened by the MP4/QuickTime demuxer
  // Values an H.264 decoder could leave behind while probing; this engine
  // never fills them, so they stay at their cleared values.
  int32_t max_ref_frames = -1;
  uint8_t* h264_extradata_buf = nullptr;
  int32_t h264_extradata_size = 0;
  int32_t avctx_pix_fmt = 0;  // pixel format of the video stream before its decoder opened
};

// The last decoded picture. The planes belong to the decoder and stay valid
// until the next decode call on the same context.
struct yuv2rgb {
  int32_t got_yuvframe = 0;
  int32_t pix_fmt = 0;  // AVPixelFormat
  uint8_t* ybuf = nullptr;
  uint8_t* ubuf = nullptr;
  uint8_t* vbuf = nullptr;
  // 1 when the decoder handed over the newest picture it still held
  // (avdecoder_export_next_picture); its planes are future_*.
  int32_t got_future = 0;
  uint8_t* future_ybuf = nullptr;
  uint8_t* future_ubuf = nullptr;
  uint8_t* future_vbuf = nullptr;
  int32_t cur_pic_ts = 0;  // time of the picture found by avdecoder_first_video_frame
  uint32_t width = 0;
  uint32_t height = 0;
  int32_t ylinesize = 0;
  // Chroma line stride. Decoders align each plane on its own, so this is
  // not always half of ylinesize (it equals it for 4:4:4 pictures).
  int32_t uvlinesize = 0;
};

// Result of the last audio decode call.
struct sample {
  int32_t outsize = 0;    // bytes of 16-bit PCM produced
  int32_t usedbytes = 0;  // bytes of the packet consumed
};

// One frame slot of the picture ring.
struct YUV_frame_info {
  uint8_t* y = nullptr;
  uint8_t* u = nullptr;
  uint8_t* v = nullptr;
  uint32_t pts = 0;
  // The picture is at half the slots' size (widthmod8 / 2 by heightmod2 / 2,
  // rows of that width): written so for a view that shows it that small.
  int32_t halved = 0;
};

// Kinds of a StreamTitle entry.
enum : int32_t { kStreamKindOther = -1, kStreamKindVideo = 0, kStreamKindAudio = 1, kStreamKindSubtitle = 2 };

// One stream of the open container, in stream order.
struct StreamTitle {
  int32_t kind = kStreamKindOther;
  std::optional<std::string> language;  // the stream's "language" metadata
  std::optional<std::string> title;     // its "title" metadata
  const char* codecname = nullptr;      // codec-library constant, not owned; null without a codec id
};

// The PCM ring: a main area a decode round always starts in, followed by a
// spare area it may run on into.
inline constexpr uint32_t kPcmRingMainBytes = 409600;
inline constexpr uint32_t kPcmRingSpareBytes = 307200;
inline constexpr uint32_t kPcmRingBytes = kPcmRingMainBytes + kPcmRingSpareBytes;
// The ring starts 1 to 16 bytes into its buffer (the next multiple of 16
// strictly above the buffer address), so the buffer carries 16 bytes more.
inline constexpr size_t kPcmOutBufBytes = kPcmRingBytes + 16;

// Start of the PCM ring inside a buffer of kPcmOutBufBytes: the buffer
// address rounded up to a multiple of 16, moved a full 16 bytes when it is
// already aligned.
uint8_t* pcm_ring_base(uint8_t* buffer);

// The record through which the engine's threads, the player screen and the
// video view share the state of a play. It is never copied: a thread on the
// outside reads the few fields it needs, as its heading below says.
//
// The fields are grouped by who writes them; each heading says which
// thread writes the group and how the others read it. The threads are the
// main thread, the video worker (V), the display worker (D), the audio
// worker (A) and the audio output's callback (C). "Before the workers"
// means written before the thread that reads it is made (or while it waits
// for the main thread), which publishes the value; such fields do not
// change while the readers run. A SharedField is an atomic: any thread
// reads it at any time. The starts and stops of V's control operations
// (under V's mutex, with D and A paused or stopped) reset the rings,
// positions and counts whatever their owner.
struct TAVDecoderShared {
  // The queues get their mutexes here, for the record's whole life.
  TAVDecoderShared();
  TAVDecoderShared(const TAVDecoderShared&) = delete;
  // Zeroes every field for a new probe; the locks and the queues' mutexes
  // stay, the queues are flushed. Only while no worker runs.
  void reset();

  // --- Set up for a play by the main thread (probe, codec_init) before V
  // exists; read-only while the play runs.
  int32_t need_sw_video = 0;
  int32_t need_sw_audio = 0;
  int32_t need_sw_subtitle = 0;
  int32_t want_videonum = 0;
  int32_t want_audionum = 0;
  int32_t want_subtitlenum = 0;
  uint8_t* iPcmBufBase = nullptr;
  std::string filename;
  std::string http_headers;  // sent with filename's requests (a credential): never logged
  int32_t livestream = 0;
  int32_t needtrancode = 0;
  int32_t is_rmvb = 0;
  int32_t need_start_queue = 0;

  // --- Settings the main thread sets at any time; the workers read them
  // (SharedField).
  SharedField<int32_t> isusing_sysplay;
  SharedField<int32_t> audio_lr_channel;  // 0 normal, 1 left, 2 right, 3 silence
  SharedField<float> fvolume;             // C also writes the capped value back
  // Set by the view that shows the pictures while it shows them at half
  // their size or less; read by V for each picture it puts in a slot.
  SharedField<int32_t> halve_pictures;

  // --- Written by V while it opens, before D and A exist and before it
  // counts as opened (ThreadVideo::opened(), an atomic the main thread
  // checks); read-only afterwards, by all. sharedyuv is set by the main
  // thread while V waits for it.
  TVideoProperties iVideoProperties;
  int32_t yuvnum = 0;  // frame slots: 4
  YUV_frame_info* sharedyuv = nullptr;
  int32_t hasvtb = 0;
  float iosversion = 0;
  int32_t widthmod8 = 0;
  int32_t heightmod2 = 0;
  int32_t iMaxVideoPacketNum = 0;
  int32_t iMaxAudioPacketNum = 0;

  // --- Only accessed by V.
  yuv2rgb yuv_2_rgb;
  int64_t nearkeyts = 0;  // ms of the next queued video key frame
  int32_t needfirstframekey = 0;

  // --- Only accessed by D.
  int64_t lastflashtime = 0;
  int64_t lastflashpts = 0;

  // --- Only accessed by A (V touches iAudioPkt only when A is paused or
  // gone; A's init, on V's thread before A exists, sets the formats).
  sample s;
  int32_t bitsPerChannel = 0;
  int32_t real_channel = 0;
  int32_t pcm_num_unit = 0;
  DecoderPacket* iAudioPkt = nullptr;
  SharedField<int32_t> iNeedNextAudioPacket;
  int32_t iPktDecodedPcm = 0;
  uint8_t* pktdatasave = nullptr;
  void* sstream = nullptr;
  uint8_t* sonicbufbase = nullptr;
  int32_t sonicbufsize = 0;

  // --- The frame-slot ring (SharedField): each count has one writer; the
  // slots' contents are published by the count that follows them.
  SharedField<int32_t> decode_videobuf_index;  // slots filled since the last start: V
  SharedField<int32_t> render_videobuf_index;  // slots shown since the last start: D
  SharedField<int64_t> display_pts;            // time of the frame most recently drawn: D, read by the main thread

  // --- The PCM ring (SharedField): A decodes into it, C plays from it.
  SharedField<uint32_t> iPcmDecodePos;    // A
  SharedField<uint32_t> iPcmLastPos;      // A
  SharedField<uint32_t> iPcmRenderPos;    // C
  SharedField<TPcmEntry*> iCurPcmBuf;     // C
  SharedField<int64_t> iAudioRefPts;      // the audio clock: C
  SharedField<int32_t> iFirst_Audio_Pcm;  // C
  SharedField<int32_t> shifhtvalue;       // C

  // --- The clock anchors, guarded together by Sync_Value_Lock (V, D, A and
  // C take it); the two start flags are also read without it.
  RecordMutex Sync_Value_Lock;
  uint64_t AvSyncTime = 0;
  int64_t AvSyncPts = 0;
  SharedField<int32_t> VideoStartPlay;
  SharedField<int32_t> AudioStartPlay;
  // Counted by C under the lock; A's start clears it.
  SharedField<int32_t> AudioPktDecodedNum;

  // --- The queues, each guarded by its own mutex, which lives as long as
  // the record. ffmpeg_read_lock is held around each packet read (V, A and
  // the main thread's subtitle read). Packets are put by whoever reads
  // them and taken by V (video), A (audio) and the main thread
  // (subtitles); PCM entries are put by A and taken by C.
  RecordMutex ffmpeg_read_lock;
  PacketQueue iAudioPktQueue;
  PacketQueue iVideoPktQueue;
  PacketQueue iSubTitlePktQueue;
  TPcmEntryQueue iPcmQueue;

  // --- State words any thread may read (SharedField), each with the
  // writers named.
  SharedField<int32_t> iPlaying;  // 1 running, 2 paused, 3 stopped: V, and the main thread before V exists
  SharedField<float> fspeed;      // V
  SharedField<int32_t> seektime;  // V's start
  // The demuxer reached the end of the input: whoever reads a packet; the
  // start clears it.
  SharedField<int32_t> iEof;
  // The start's target when its key frame lies far before it, before
  // which the sound read is dropped; 0 otherwise. V's start, before the
  // workers run again; read by every packet reader.
  SharedField<int64_t> iSkipToMs;
  // The play has ended by itself: its last picture (without pictures, its
  // last sound) has been presented. The demuxer's end comes up to a few
  // seconds sooner: what it read is still queued then. V, once the last
  // picture and sound are out; the main thread for the system player's
  // end; the start clears it.
  SharedField<int32_t> iPlayedToEnd;
  // Set with iPlayedToEnd when the input ended well before the duration
  // its container declares (a cut file): how long the play really was, ms
  // from the start; 0 otherwise. V; the start clears it.
  SharedField<uint32_t> iRealDuration;
  SharedField<int32_t> quit_outside;  // the main thread's stop, and V
  SharedField<int32_t> stopsonic;     // A's init and stop

 private:
  TAVDecoderShared& operator=(const TAVDecoderShared&) = default;
};
