/*
 * Drives the playback engine from the main thread. codec_get_preview opens an item, decodes its
 * first frames to check what really plays, fills the MediaPreview and closes the decoder again.
 * codec_init fills the shared record from a PlayRequest, gives the play a new serial and creates
 * the ThreadVideo worker; the control methods then forward to that worker. codec_stop zeroes
 * liveSerial_, so any report the stopped worker posts through postReport is dropped. A stopped
 * worker still busy opening is parked in leftOpening_ until its thread finishes.
 */
#include "engine/AvDecoderLib.h"

#include "engine/AvDecoderParent.h"
#include "engine/MainThreadCall.h"
#include "engine/PacketQueue.h"
#include "engine/PacketRouting.h"
#include "engine/TAVDecoderContext.h"
#include "engine/ThreadVideo.h"
#include "platform/base/Format.h"
#include "remux/SegmentRemux.h"

namespace {

// The subtitle read reads until this many subtitle packets wait.
constexpr int32_t kSubtitleReadAhead = 10;
// ... but never more packets than this in one call, so the main thread
// never reads for long.
constexpr int kSubtitleReadsPerCall = 64;

}  // namespace

// The PCM ring's storage is sized once here and never resized in this file, so the base codec_init
// derives from it stays usable for every play.
AvDecoderLib::AvDecoderLib() : Pcm_Out_Buf_(kPcmOutBufBytes, 0) {}

AvDecoderLib::~AvDecoderLib() {
  // Ends the current play first, so its worker is stopped or parked before the parked ones are
  // destroyed.
  codec_stop();
  leftOpening_.clear();  // each ends within a tenth of a second of its stop
  // From here each report still queued by postReport finds its weak_ptr expired and returns
  // without touching this object.
  alive_.reset();
  // A decoder context still held by the record is closed in the same order the probe uses: video,
  // then audio, then the whole.
  if (TAVDecoderContext* ctx = sharedinfo_.iVideoProperties.AVDecoderHnd) {
    avdecoder_close_video(ctx);
    avdecoder_close_audio(ctx);
    avdecoder_close(ctx, &sharedinfo_);
  }
}

void AvDecoderLib::setInitMediaInfo() {
  FileStreamInfo_.clear();
  totalstreamnum_ = 0;
}

int AvDecoderLib::codec_get_preview(MediaPreview& item) {
  if (vthread_) return 0;  // a play runs: its record must not be rewritten
  TAVDecoderShared& sh = sharedinfo_;
  // A decoder left from an earlier probe is closed before the record is reset and refilled for
  // this item.
  if (TAVDecoderContext* old = sh.iVideoProperties.AVDecoderHnd) {
    avdecoder_close_video(old);
    avdecoder_close_audio(old);
    avdecoder_close(old, &sh);
  }
  sh.reset();
  sh.filename = item.mediaPath;
  sh.http_headers = item.httpHeaders;
  sh.is_rmvb = 0;
  sh.iPlaying = 3;
  avdecoder_free_stream_info(&FileStreamInfo_);
  totalstreamnum_ = 0;

  std::vector<StreamTitle> titles;
  avdecoder_open(sh.filename.c_str(), &sh, &titles, 1, -1, -1, -1, 1);
  // The titles are filled into a local vector and then replace FileStreamInfo_, whose old entries
  // were freed above.
  FileStreamInfo_ = std::move(titles);
  totalstreamnum_ = static_cast<int32_t>(FileStreamInfo_.size());
  // The parent is told while the record still holds the probed values, before the decoder is
  // closed.
  if (AvDecoderParent* parent = videoParent()) parent->fillMediaInfo();

  TVideoProperties& vp = sh.iVideoProperties;
  TAVDecoderContext* ctx = vp.AVDecoderHnd;
  if (ctx == nullptr) return 0;
  item.width = vp.iWidth;
  item.height = vp.iHeight;
  // iDuration is in ms and truncates to whole seconds: 125400 becomes 125.
  item.totalTime = static_cast<int>(vp.iDuration / 1000);
  // Valid is what really decodes, not what the headers promise.
  bool gotSound = false;
  // A size taken from a decoded picture overrides the one the headers gave.
  const bool gotPicture = avdecoder_probe_first_frames(ctx, &sh.yuv_2_rgb, &gotSound);
  if (gotPicture) {
    item.width = static_cast<int>(sh.yuv_2_rgb.width);
    item.height = static_cast<int>(sh.yuv_2_rgb.height);
  }
  sh.yuv_2_rgb = yuv2rgb();  // its planes die with the decoder
  avdecoder_close_video(ctx);
  avdecoder_close_audio(ctx);
  avdecoder_close(ctx, &sh);
  // With neither stream the size and duration stay set, but the texts and both validity flags are
  // left as they were.
  if (!vp.iHasVideo && !vp.iHasAudio) return 0;

  const std::string audioPart =
      base::stringWithFormat("%d Hz %d Ch", static_cast<int>(vp.iSampleRate), static_cast<int>(vp.iChannels));
  std::string rate;
  if (vp.iTotalbitrate > 0) {
    rate = base::stringWithFormat("%d Kbps", vp.iTotalbitrate / 1000);
  } else if (vp.iDuration / 1000 > 0) {
    rate = base::stringWithFormat("%d Kbps",
                                  static_cast<int>(item.fileSize / static_cast<int>(vp.iDuration / 1000) / 128));
  }
  const std::string fps = vp.iHasVideo ? base::stringWithFormat("%d fps", vp.iFps) : std::string();
  const std::string videoCodec = vp.iVideoCodecName != nullptr ? vp.iVideoCodecName : "";
  const std::string audioCodec = vp.iAudioCodecName != nullptr ? vp.iAudioCodecName : "";
  item.videoInfo = base::stringWithFormat("%@ %@ %@", videoCodec.c_str(), fps.c_str(), rate.c_str());
  item.audioInfo = base::stringWithFormat("%@ %@", audioCodec.c_str(), audioPart.c_str());
  // Audio counts as valid only when a codec was named and a sound frame really decoded.
  item.audioValid = vp.iAudioCodecName != nullptr && gotSound ? 1 : 0;
  item.videoValid = gotPicture ? 1 : 0;
  if (!gotPicture) return 0;
  // The slot size rounds the width down to a multiple of 8 and the height to an even number: 1366
  // x 769 gives 1360 x 768.
  sh.widthmod8 = item.width - item.width % 8;
  sh.heightmod2 = item.height - item.height % 2;
  // A picture with a zero side makes the item invalid for both sound and picture.
  if (item.width == 0 || item.height == 0) {
    item.videoValid = 0;
    item.audioValid = 0;
  }
  return 0;
}

void AvDecoderLib::codec_init(AvDecoderParent* parent, PlayRequest request) {
  if (vthread_) codec_stop();  // one play at a time
  setVideoParent(parent);
  request_ = std::move(request);
  const PlayRequest& item = request_;
  TAVDecoderShared& sh = sharedinfo_;
  // Each stream index is taken from the request only when its need_sw_ flag is set, else -1.
  sh.want_videonum = sh.need_sw_video ? item.videoIndex : -1;
  sh.want_audionum = sh.need_sw_audio ? item.audioIndex : -1;
  sh.want_subtitlenum = sh.need_sw_subtitle ? item.subtitleIndex : -1;
  sh.iPcmBufBase = pcm_ring_base(Pcm_Out_Buf_.data());
  if (item.videoValid && parent != nullptr) parent->setIdleTimerDisabled(true);
  sh.iPlaying = 3;
  sh.iPlayedToEnd = 0;
  sh.iRealDuration = 0;
  sh.need_start_queue = 0;
  sh.audio_lr_channel = 0;
  sh.fvolume = 0.0f;
  sh.livestream = 0;
  // A non-negative startMs wins; otherwise currentTime is scaled by 1000, so 42 becomes 42000.
  sh.seektime = item.startMs >= 0 ? item.startMs : item.currentTime * 1000;
  sh.filename = item.mediaPath;
  sh.http_headers = item.httpHeaders;
  sh.is_rmvb = 0;
  // A network stream sets all three choices to -2 and livestream to 1, which makes av_clock_ms
  // follow iAudioRefPts when there is audio.
  if (item.spItem == kItemStream) {
    sh.want_videonum = sh.want_audionum = sh.want_subtitlenum = -2;
    sh.livestream = 1;
  }
  // liveSerial_ changes before the new worker exists, so reports of the previous play no longer
  // match it.
  liveSerial_ = ++lastSerial_;
  vthread_ = std::make_unique<ThreadVideo>();
  vthread_->Thread_Video_Init(this);
}

void AvDecoderLib::codec_start(int32_t ms) {
  if (vthread_) vthread_->Thread_Video_Start(ms);
}

void AvDecoderLib::codec_pause() {
  if (!vthread_) return;
  // Pausing lets the screen dim again; codec_continue disables dimming only for an item with
  // video, as codec_init does.
  if (AvDecoderParent* parent = videoParent()) parent->setIdleTimerDisabled(false);
  vthread_->Thread_Video_Pause();
}

void AvDecoderLib::codec_continue() {
  if (!vthread_) return;
  AvDecoderParent* parent = videoParent();
  if (parent != nullptr && request_.videoValid) parent->setIdleTimerDisabled(true);
  vthread_->Thread_Video_Continue();
}

void AvDecoderLib::codec_seek_prepare() {
  if (!vthread_) return;
  vthread_->Thread_Video_Pause();
  vthread_->Thread_Video_Flush();
}

void AvDecoderLib::codec_stop() {
  if (!vthread_) return;
  // Ended before the worker's last reports run: they are stale from now on.
  liveSerial_ = 0;
  vthread_->Thread_Video_Stop();
  // A worker still opening is moved into leftOpening_ instead of being destroyed; after the move
  // the reset below leaves vthread_ null either way.
  if (vthread_->leftToFinish()) leftOpening_.push_back(std::move(vthread_));
  vthread_.reset();
  // Each stop also drops the parked workers whose threads have finished.
  std::erase_if(leftOpening_, [](const std::unique_ptr<ThreadVideo>& t) { return t->finished(); });
}

void AvDecoderLib::postReport(uint64_t serial, std::function<void(AvDecoderLib&)> report) {
  std::weak_ptr<int> alive = alive_;
  post_to_main([this, alive, serial, report = std::move(report)] {
    // Serial 0 never passes, even while no play runs and liveSerial_ is 0. A report of play 3
    // arriving after codec_init handed out serial 4 is dropped.
    if (alive.expired() || serial == 0 || serial != liveSerial_) return;
    report(*this);
  });
}

void AvDecoderLib::setChannel(int32_t channel) { sharedinfo_.audio_lr_channel = channel; }

void AvDecoderLib::setVolume(float volume) { sharedinfo_.fvolume = volume; }

SubtitlePacketPtr AvDecoderLib::Read_Subtitle_Packet(int32_t ms) {
  if (!vthread_ || !vthread_->opened()) return nullptr;
  TAVDecoderShared* sh = &sharedinfo_;
  TAVDecoderContext* ctx = sh->iVideoProperties.AVDecoderHnd;
  if (ctx == nullptr) return nullptr;
  // Tops up the subtitle queue on the main thread: reading stops at end of input, at 10 waiting
  // subtitle packets, when the packet queues are full, on a read error, or after 64 reads.
  for (int reads = 0; reads < kSubtitleReadsPerCall && !sh->iEof; ++reads) {
    if (packet_queue_count(&sh->iSubTitlePktQueue) >= kSubtitleReadAhead || packet_queues_full(sh)) break;
    if (read_and_route_packet(sh) < 0) break;
  }
  return SubtitlePacketPtr(subtitle_queue_get_due(&sh->iSubTitlePktQueue, ctx, ms));
}

int64_t AvDecoderLib::TransCode_to_mp4_endtime_inname_outname_wantvideo_wantaudio(
    int32_t start, int32_t end, const char* inname, const char* outname, int32_t wantvideo, int32_t wantaudio) {
  // The item the player probed is the one it remuxes: its request headers
  // (a credential) come along.
  const std::string& headers = sharedinfo_.filename == inname ? sharedinfo_.http_headers : std::string();
  // The end bound is passed on as a length: start 30 and end 90 give 60.
  return transcode_to_mp4(inname, outname, wantvideo, wantaudio, 0, 0, start, end - start, headers);
}
