#include "engine/ThreadVideo.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstring>

extern "C" {
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "engine/AvClock.h"
#include "engine/AvDecoderLib.h"
#include "engine/AvDecoderParent.h"
#include "engine/KeyFrameSeek.h"
#include "engine/MainThreadCall.h"
#include "engine/NeonHelpers.h"
#include "engine/PacketQueue.h"
#include "engine/PacketRouting.h"
#include "engine/TAVDecoderContext.h"
#include "engine/TAVDecoderShared.h"
#include "engine/TPcmEntryQueue.h"
#include "engine/ThreadAudio.h"
#include "engine/ThreadDisplay.h"
#include "platform/base/Logger.h"

namespace {

const base::Logger kLog("engine/video");

// The display's freeing a slot ends the wait on a full ring; the bound
// only keeps a missed wake from holding the decoder long.
constexpr auto kRingFullWait = std::chrono::milliseconds(100);
constexpr auto kStarvedPoll = std::chrono::milliseconds(10);
// Without video a pass has nothing to do but watch for the end.
constexpr auto kAudioOnlyPoll = std::chrono::milliseconds(10);
// How long the end of the input waits for the last pictures and sound.
constexpr int64_t kPlayOutLimitMs = 3000;
// An input whose last picture or sound comes more than this before the
// duration its container declares ended early (it was cut): its length is
// what was played.
constexpr int64_t kEarlyEndMs = 1000;
// A start shows from the key frame before its target when that is at most
// this much earlier, as a seek always has; from one further back it would
// replay a long stretch, so the pictures up to the target are decoded
// unseen and the sound before it is dropped.
constexpr int64_t kMostReplayedMs = 1000;
// Late-picture margins, in time on the monotonic clock (media time runs on
// `speed` times as fast): B pictures are skipped under 25 ms of lead,
// deblocking under 50 ms.
constexpr double kBFrameMarginMs = 25;
constexpr double kDeblockMarginMs = 50;
// A picture more than half its own time behind the clock is dropped
// before it takes a slot: shown, it would be further from the sound than
// its neighbours are. Its time counts within these bounds (media ms), and
// a picture is handed on at least this often (monotonic ms) so a machine
// too slow for the speed still shows some.
constexpr int64_t kLeastPictureMs = 5;
constexpr int64_t kMostPictureMs = 100;
constexpr int64_t kMostUnshownMs = 200;
constexpr int32_t kStreamVideoPackets = 10;
constexpr int32_t kStreamAudioPackets = 10;
constexpr int32_t kFileVideoPackets = 150;
// Packets one pass reads at most once a video packet waits: the first
// picture after an open or a seek is decoded as soon as its packet is in,
// and the read-ahead fills over the passes after it, a few packets more
// each time than the pass takes.
constexpr int32_t kReadsPerPass = 8;
constexpr int32_t kApeAudioPackets = 7;
constexpr int32_t kFileAudioPackets = 50;

bool is_plain_yuv420(int fmt) { return fmt == AV_PIX_FMT_YUV420P || fmt == AV_PIX_FMT_YUVJ420P; }

void copy_plane(uint8_t* dst, int dstStride, const uint8_t* src, int srcStride, int width, int rows) {
  for (int i = 0; i < rows; ++i) std::memcpy(dst + i * dstStride, src + i * srcStride, static_cast<size_t>(width));
}

}  // namespace

ThreadVideo::ThreadVideo() = default;
ThreadVideo::~ThreadVideo() {
  Thread_Video_Stop();
  if (threadid_.joinable()) threadid_.join();  // an open left to finish has ended by now, or soon will
}

bool ThreadVideo::stopRequested() const { return abort_->load() != 0; }

void ThreadVideo::Thread_Video_Init(AvDecoderLib* lib) {
  avlib_ = lib;
  ishared_ = lib->get_shareinfo();
  parent_ = lib->videoParent();
  serial_ = lib->playSerial();
  filename_ = ishared_->filename;
  httpHeaders_ = ishared_->http_headers;
  wantVideo_ = ishared_->want_videonum;
  wantAudio_ = ishared_->want_audionum;
  wantSubtitle_ = ishared_->want_subtitlenum;
  // The play's own copy: the thread reads it while the main thread may
  // already prepare the next request.
  request_ = lib->playRequest();
  isStream_ = request_.spItem == kItemStream;
  clock_ = request_.playClock ? request_.playClock.get() : &base::PlayClock::real();
  ishared_->quit_outside = 0;
  inloop_ = 0;
  status_.set(WorkerStatus::kStopped);
  pace_ = clock_->enlist();
  waker_ = pace_.waker();
  threadid_ = std::thread([this] {
    pace_.bindThisThread();
    Thread_Video_Loop();
    pace_.retire();
  });
}

bool ThreadVideo::openMedia() {
  // Opened into a record of its own: a stop may leave the open to finish
  // alone while the next play already uses the shared record.
  auto opening = std::make_unique<TAVDecoderShared>();
  opening->http_headers = httpHeaders_;
  std::vector<StreamTitle> titles;
  const int ret = avdecoder_open(filename_.c_str(), opening.get(), &titles, 0, wantVideo_, wantAudio_, wantSubtitle_,
                                 request_.numberOfCores, abort_);
  int32_t phase = kOpening;
  if (!openPhase_.compare_exchange_strong(phase, kPublished)) {
    if (TAVDecoderContext* ctx = opening->iVideoProperties.AVDecoderHnd) {
      avdecoder_close_video(ctx);
      avdecoder_close_audio(ctx);
      avdecoder_close(ctx, opening.get());
    }
    return false;
  }
  TAVDecoderShared* sh = ishared_;
  TVideoProperties& vp = sh->iVideoProperties;
  if (vp.AVDecoderHnd != nullptr) avdecoder_close(vp.AVDecoderHnd, sh);
  vp = opening->iVideoProperties;
  if (stopRequested()) return false;

  const int32_t count = static_cast<int32_t>(titles.size());
  const bool handed = call_on_main_unless_stopped(
      [this, &titles, count, &vp] {
        avlib_->setFileStreamInfo(std::move(titles));
        avlib_->setTotalstreamnum(count);
        // A stream's size is only known now; the item belongs to the main thread.
        if (isStream_)
          if (AvDecoderParent* parent = avlib_->videoParent()) parent->streamSizeKnown(vp.iWidth, vp.iHeight);
      },
      [this] { return stopRequested(); });
  if (!handed) return false;

  if (ret < 0) vp.iHasVideo = vp.iHasAudio = vp.iHasSubTitle = 0;
  if (!vp.iHasVideo && !vp.iHasAudio && !vp.iHasSubTitle) {
    sh->iPlaying = 3;
    return false;
  }
  const std::vector<StreamTitle>& streams = avlib_->FileStreamInfo();  // set above; only the main thread replaces it
  const int audioIndex = request_.audioIndex;
  const char* audioCodec =
      audioIndex >= 0 && audioIndex < static_cast<int>(streams.size()) ? streams[audioIndex].codecname : nullptr;
  if (isStream_) {
    sh->iMaxVideoPacketNum = kStreamVideoPackets;
    sh->iMaxAudioPacketNum = kStreamAudioPackets;
  } else {
    sh->iMaxVideoPacketNum = kFileVideoPackets;
    if (vp.iHasAudio)
      sh->iMaxAudioPacketNum =
          audioCodec != nullptr && std::strcmp(audioCodec, "ape") == 0 ? kApeAudioPackets : kFileAudioPackets;
  }

  sh->nearkeyts = 0;
  int width = request_.width;
  int height = request_.height;
  if (width <= 0 || height <= 0) {
    width = vp.iWidth;
    height = vp.iHeight;
  }
  sh->widthmod8 = width - width % 8;
  sh->heightmod2 = height - height % 2;
  if (vp.iHasVideo && (sh->widthmod8 < 8 || sh->heightmod2 < 2)) {
    kLog.info("picture of %dx%d is too small to show; playing without video", width, height);
    vp.iHasVideo = 0;
  }
  sh->hasvtb = 0;
  sh->iosversion = request_.iosVersion;
  avdecoder_flush(vp.AVDecoderHnd);

  if (vp.iHasAudio && !isStream_ && audioCodec != nullptr &&
      (std::strcmp(audioCodec, "ac3") == 0 || std::strcmp(audioCodec, "eac3") == 0) && !request_.isChinese)
    vp.iHasAudio = 0;

  sh->yuvnum = kFrameSlots;
  if (vp.iHasVideo) {
    const bool allocated = call_on_main_unless_stopped(
        [this] {
          if (AvDecoderParent* parent = avlib_->videoParent()) parent->Opengl_Init_Yuvbuf_VC(avlib_);
        },
        [this] { return stopRequested(); });
    if (!allocated || stopRequested()) return false;
    if (sh->sharedyuv == nullptr) {
      kLog.warn("no frame slots were given; playing without video");
      vp.iHasVideo = 0;
    } else {
      dthread_ = std::make_unique<ThreadDisplay>(*clock_);
      dthread_->onSlotFreed([this] {
        if (awaitingSlot_) waker_.wake();
      });
      dthread_->Thread_Display_Init(avlib_);
    }
  }
  if (vp.iHasAudio) {
    athread_ = std::make_unique<ThreadAudio>(*clock_, request_.soundDecodeCost);
    // The first picture after a start waits for the sound's anchor.
    if (dthread_) athread_->onSoundAnchored([display = dthread_->waker()] { display.wake(); });
    if (!athread_->Thread_Audio_Init(avlib_)) {
      athread_.reset();
      vp.iHasAudio = 0;
    }
  }
  if (!vp.iHasVideo && !vp.iHasAudio && !vp.iHasSubTitle) {
    sh->iPlaying = 3;
    return false;
  }
  sh->fspeed = 1.0f;
  return !stopRequested();
}

void ThreadVideo::Thread_Video_Loop() {
  const bool ready = openMedia();
  // Named after the open: the decoder's own threads, made by the open,
  // would otherwise inherit the name.
  pthread_setname_np(pthread_self(), "petrel-video");
  if (leftToFinish()) {
    finished_ = true;  // nothing shared is this play's any more
    return;
  }
  if (ready) {
    {
      // Running is set under the mutex, before the main thread may control
      // the play: a pause asked for as soon as the play opened is kept,
      // not overwritten.
      std::lock_guard lock(status_.mutex());
      startAt(ishared_->seektime);
      if (!stopRequested()) {
        status_.set(WorkerStatus::kRunning);
        inloop_ = 1;
      }
    }
    // Only now may the main thread start again or read subtitles: the
    // first start has set every queue and position up.
    opened_ = true;
    while (!status_.stopped() && !stopRequested()) {
      if (status_.paused()) {
        ishared_->iPlaying = 2;
        pace_.sleepFor(WorkerStatus::kPausedWait, [this] { return stopRequested() || !status_.paused(); });
        continue;
      }
      const auto pass = status_.passIfRunning([this] { return videoPass(); });
      if (!pass) continue;
      if (!pass->goOn) break;
      // A control (the player reads iPlaying right after a pause) or a
      // slot freed ends the rest.
      if (pass->rest.count() > 0)
        pace_.sleepFor(pass->rest, [this] {
          return stopRequested() || status_.load() != WorkerStatus::kRunning || (awaitingSlot_ && !ringFull());
        });
      awaitingSlot_ = false;
    }
  }
  ishared_->iPlaying = 3;
  reportEnd(!ready);
  inloop_ = 0;
  finished_ = true;
}

void ThreadVideo::reportEnd(bool failedOpen) {
  // Reports are posted, not awaited: a stop from the main thread joins
  // this thread, so it must never wait for the main thread on its way out.
  // A play stopped from outside is no longer current when its report
  // runs, so the report is dropped: the one who stopped it knows.
  const bool sysplay = ishared_->isusing_sysplay != 0;
  const bool hw = request_.ishw != 0;
  const bool stopCore = !failedOpen;
  const bool leave = failedOpen ? !sysplay : !sysplay && !hw;
  avlib_->postReport(serial_, [stopCore, leave](AvDecoderLib& lib) {
    if (stopCore) lib.codec_stop();
    if (leave)
      if (AvDecoderParent* parent = lib.videoParent()) parent->StopPlayAndSwitchView();
  });
}

DecoderPacket* ThreadVideo::video_packet_fetch() {
  TAVDecoderShared* sh = ishared_;
  for (int32_t reads = 0; !sh->iEof && !packet_queues_full(sh); ++reads) {
    const int32_t queued = packet_queue_count(&sh->iVideoPktQueue);
    if (queued >= sh->iMaxVideoPacketNum || (queued > 0 && reads >= kReadsPerPass)) break;
    if (read_and_route_packet(sh) < 0) break;
  }
  return video_queue_get_find_key(sh);
}

bool ThreadVideo::ringFull() const {
  const TAVDecoderShared* sh = ishared_;
  return sh->decode_videobuf_index - sh->render_videobuf_index >= sh->yuvnum;
}

bool ThreadVideo::outputDone() {
  TAVDecoderShared* sh = ishared_;
  const bool picturesShown = !sh->iVideoProperties.iHasVideo || !dthread_ ||
                             (drained_ && sh->render_videobuf_index >= sh->decode_videobuf_index);
  const bool soundPlayed = !athread_ || athread_->playedOut();
  if (picturesShown && soundPlayed) return true;
  const int64_t now = clock_->nowMs();
  if (drainedAtMs_ == 0) drainedAtMs_ = now;
  return now - drainedAtMs_ > kPlayOutLimitMs;
}

ThreadVideo::PassResult ThreadVideo::videoPass() {
  TAVDecoderShared* sh = ishared_;
  const TVideoProperties& vp = sh->iVideoProperties;
  sh->iPlaying = 1;

  const int32_t videoCount = packet_queue_count(&sh->iVideoPktQueue);
  const int32_t audioCount = packet_queue_count(&sh->iAudioPktQueue);
  const int32_t pcmCount = pcm_queue_count(&sh->iPcmQueue);
  if (videoCount > 0 || audioCount > 0 || pcmCount > 0) {
    buffering_ = false;
    if (isStream_ && !succeedPosted_ && parent_ != nullptr && !parent_->loadingViewIsHidden()) {
      succeedPosted_ = true;
      avlib_->postReport(serial_, [](AvDecoderLib& lib) {
        if (AvDecoderParent* parent = lib.videoParent()) parent->loadStreamMediaSucceed();
      });
    }
  } else {
    if (isStream_ && !sh->iEof && !buffering_) {
      buffering_ = true;
      succeedPosted_ = false;
      avlib_->postReport(serial_, [](AvDecoderLib& lib) {
        if (AvDecoderParent* parent = lib.videoParent()) parent->loadStreamMediaStart();
      });
    }
    if (sh->iEof && (!vp.iHasVideo || drained_) && outputDone()) {
      sh->quit_outside = 0;
      noteEarlyEnd();
      sh->iPlayedToEnd = 1;
      return {false, {}};
    }
  }

  if (parent_ != nullptr) {
    const float speed = parent_->playSpeed();
    if (speed != sh->fspeed.load()) {
      sh->fspeed = speed;
      if (athread_) athread_->Thread_Audio_ChangeRate(speed);
    }
  }

  if (!vp.iHasVideo) {
    if (!athread_) {
      // Subtitles alone: nothing reads, so read here to see the end.
      if (!sh->iEof && !packet_queues_full(sh)) read_and_route_packet(sh);
    }
    return {true, kAudioOnlyPoll};
  }
  if (ringFull()) {
    awaitingSlot_ = true;
    return {true, kRingFullWait};
  }

  DecoderPacket* pkt = video_packet_fetch();
  if (pkt == nullptr) {
    if (sh->iEof) {
      if (!drained_) {
        drained_ = !drainDecoder();
        return {};
      }
      return {true, atSpeed(kStarvedPoll)};
    }
    // The input stalls: keep showing the last picture, timed to the sound
    // heard once that has passed it. Never earlier than the picture: right
    // after a seek the sound can lag the pictures already queued, and an
    // older time would draw this one after them, out of order.
    const int64_t heard = sh->iAudioRefPts.load();
    if (sh->yuv_2_rgb.got_yuvframe && heard > lastPictureMs_ && !hidden(lastPictureMs_)) {
      lastPictureMs_ = heard;
      handOn(heard);
    }
    return {true, kStarvedPoll};
  }
  drained_ = false;
  decodePacket(pkt);
  inloop_ = 1;
  return {};
}

void ThreadVideo::noteEarlyEnd() {
  TAVDecoderShared* sh = ishared_;
  const TVideoProperties& vp = sh->iVideoProperties;
  if (vp.iDuration == 0 || isStream_) return;
  int64_t reached = 0;
  if (vp.iHasVideo && dthread_) reached = sh->display_pts;
  if (athread_) reached = std::max(reached, sh->iAudioRefPts.load());
  const int64_t played = reached - vp.iStartTime;
  if (played > 0 && played + kEarlyEndMs < vp.iDuration) sh->iRealDuration = static_cast<uint32_t>(played);
}

bool ThreadVideo::drainDecoder() {
  TAVDecoderShared* sh = ishared_;
  TAVDecoderContext* ctx = sh->iVideoProperties.AVDecoderHnd;
  // No packet: the decoder gives up the pictures it still holds.
  avdecoder_decode_video(ctx, nullptr, &sh->yuv_2_rgb);
  if (!sh->yuv_2_rgb.got_yuvframe) return false;
  const int64_t raw = ctx->video_frame->best_effort_timestamp;
  int64_t ms = lastPictureMs_;
  if (raw != AV_NOPTS_VALUE) avdecoder_pts_to_ms(ctx, raw, &ms, kAVDecoderVideo);
  lastPictureMs_ = ms;
  if (!hidden(ms)) handOn(ms);
  return true;
}

void ThreadVideo::decodePacket(DecoderPacket* pkt) {
  TAVDecoderShared* sh = ishared_;
  TAVDecoderContext* ctx = sh->iVideoProperties.AVDecoderHnd;
  const bool key = ((*pkt)->flags & AV_PKT_FLAG_KEY) != 0;
  if (sh->needfirstframekey) {
    if (!key) {
      avdecoder_packet_free(pkt);
      return;
    }
    sh->needfirstframekey = 0;
  }
  int64_t t = 0;
  avdecoder_packet_time_ms(ctx, pkt, &t, kAVDecoderVideo);

  const bool anchored = clockRuns();
  const int64_t clock = anchored ? av_clock_ms(sh, clock_->nowMs()) : 0;
  if (!anchored) {
    pkt->decodebframe = 1;
    pkt->deblockenabled = 1;
  } else {
    pkt->decodebframe = t > clock + mediaMs(kBFrameMarginMs) ? 1 : 0;
    pkt->deblockenabled = t > clock + mediaMs(kDeblockMarginMs) ? 1 : 0;
  }
  if (request_.useDeblock) pkt->deblockenabled = 1;
  if (sh->livestream) pkt->decodebframe = pkt->deblockenabled = 1;

  if (anchored && !key && t < sh->nearkeyts && clock + mediaMs(kDeblockMarginMs) >= sh->nearkeyts) {
    // Even the key frame ahead would be late: skip the group up to it and
    // show the newest picture the decoder still holds, unless that one is
    // too late itself: the pictures from the key frame on follow at once.
    video_queue_drop_before_key(sh);
    avdecoder_packet_free(pkt);
    if (avdecoder_export_next_picture(ctx, &sh->yuv_2_rgb) > 0 && sh->yuv_2_rgb.got_future && !tooLate(t, pictureMs_)) {
      handOn(t);
    }
    return;
  }

  const int64_t dts = (*pkt)->dts;
  avdecoder_decode_video(ctx, pkt, &sh->yuv_2_rgb);
  if (sh->yuv_2_rgb.got_yuvframe) {
    spendDecodeCost();
    // The picture's own time, else the packet's decoding time, else the
    // previous picture's.
    int64_t raw = (*pkt)->pts;
    if (raw == AV_NOPTS_VALUE) raw = dts;
    int64_t ms = lastPictureMs_;
    if (raw != AV_NOPTS_VALUE) avdecoder_pts_to_ms(ctx, raw, &ms, kAVDecoderVideo);
    const int64_t duration = ms - lastPictureMs_;
    lastPictureMs_ = ms;
    if (duration > 0) pictureMs_ = duration;
    // Whether it is late is known only now: decoding takes time.
    if (!hidden(ms) && !(clockRuns() && tooLate(ms, duration))) handOn(ms);
  }
  avdecoder_packet_free(pkt);
}

void ThreadVideo::spendDecodeCost() {
  if (!request_.decodeCost) return;
  // Under the lock, as a real decode is.
  const std::chrono::microseconds cost = request_.decodeCost(picturesDecoded_++);
  if (cost.count() > 0) pace_.sleepFor(cost, [this] { return stopRequested(); });
}

double ThreadVideo::mediaMs(double ms) const { return ms * av_clock_rate(ishared_); }

std::chrono::microseconds ThreadVideo::atSpeed(std::chrono::microseconds wait) const {
  const auto us = static_cast<int64_t>(static_cast<double>(wait.count()) / av_clock_rate(ishared_));
  return std::chrono::microseconds(std::max<int64_t>(us, 1000));
}

bool ThreadVideo::hidden(int64_t ms) {
  if (ms < hiddenUntilMs_) return true;
  hiddenUntilMs_ = kNotHiding;  // the target is reached: every picture counts again
  return false;
}

bool ThreadVideo::clockRuns() const {
  TAVDecoderShared* sh = ishared_;
  std::lock_guard sync(sh->Sync_Value_Lock);
  if (sh->VideoStartPlay != 0) return true;
  // The sound gave up waiting for a slow first picture and is heard: the
  // pictures already behind it are late too.
  return sh->iVideoProperties.iHasAudio != 0 && sh->isusing_sysplay == 0 && sh->AudioStartPlay == 1;
}

bool ThreadVideo::tooLate(int64_t ms, int64_t duration) {
  TAVDecoderShared* sh = ishared_;
  // A live stream's clock runs ahead in steps (see the display worker).
  if (sh->livestream != 0) return false;
  const int64_t now = clock_->nowMs();
  const int64_t own = duration > 0 ? std::clamp(duration, kLeastPictureMs, kMostPictureMs) : kMostPictureMs;
  if (2 * (av_clock_ms(sh, now) - ms) <= own) return false;
  // None handed on since the start: the time without a picture counts
  // from the first late one.
  if (lastHandedMs_ < 0) lastHandedMs_ = now;
  return now - lastHandedMs_ < kMostUnshownMs;
}

void ThreadVideo::handOn(int64_t ms) {
  Copy_YUV_ToBuf(static_cast<uint32_t>(ms));
  ++ishared_->decode_videobuf_index;
  lastHandedMs_ = clock_->nowMs();
  if (dthread_) dthread_->pictureHandedOn();
}

void ThreadVideo::Copy_YUV_ToBuf(uint32_t ms) {
  TAVDecoderShared* sh = ishared_;
  if (sh->sharedyuv == nullptr || sh->yuvnum <= 0) return;
  YUV_frame_info& slot = sh->sharedyuv[sh->decode_videobuf_index % sh->yuvnum];
  slot.pts = ms;
  const yuv2rgb& yuv = sh->yuv_2_rgb;
  const TAVDecoderContext* ctx = sh->iVideoProperties.AVDecoderHnd;
  const AVFrame* frame = ctx != nullptr && ctx->video_frame ? ctx->video_frame.get() : nullptr;
  const int W = sh->widthmod8;
  const int H = sh->heightmod2;
  const int fw = frame != nullptr && frame->width > 0 ? frame->width : static_cast<int>(yuv.width);
  const int fh = frame != nullptr && frame->height > 0 ? frame->height : static_cast<int>(yuv.height);
  if (yuv.ybuf == nullptr || fw <= 0 || fh <= 0) return;

  slot.halved = 0;
  if (is_plain_yuv420(yuv.pix_fmt)) {
    // The picture's own size and strides; a slot larger than the picture
    // keeps its grey margin.
    const int w = std::min(W, fw) & ~1;
    const int h = std::min(H, fh) & ~1;
    // A view showing pictures at half their size or less would halve each
    // one on its own thread, reading the whole picture again from another
    // processor's cache: halved here, with the copy, a quarter of it is
    // written and read.
    if (sh->halve_pictures.load() != 0 && w == W && h == H && W % 4 == 0 && H % 4 == 0) {
      plane_halve(yuv.ybuf, yuv.ylinesize, slot.y, W / 2, W / 2, H / 2);
      if (yuv.ubuf != nullptr) plane_halve(yuv.ubuf, yuv.uvlinesize, slot.u, W / 4, W / 4, H / 4);
      if (yuv.vbuf != nullptr) plane_halve(yuv.vbuf, yuv.uvlinesize, slot.v, W / 4, W / 4, H / 4);
      slot.halved = 1;
      return;
    }
    copy_plane(slot.y, W, yuv.ybuf, yuv.ylinesize, w, h);
    if (yuv.ubuf != nullptr) copy_plane(slot.u, W / 2, yuv.ubuf, yuv.uvlinesize, w / 2, h / 2);
    if (yuv.vbuf != nullptr) copy_plane(slot.v, W / 2, yuv.vbuf, yuv.uvlinesize, w / 2, h / 2);
    return;
  }
  // Any other layout or depth is converted to 8-bit 4:2:0 at the slot's size.
  SwsContext* sws = sws_getCachedContext(sws_.release(), fw, fh, static_cast<AVPixelFormat>(yuv.pix_fmt), W, H,
                                         AV_PIX_FMT_YUV420P, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
  sws_ = std::unique_ptr<SwsContext, void (*)(SwsContext*)>(sws, sws_freeContext);
  if (sws == nullptr || frame == nullptr) return;
  uint8_t* dst[4] = {slot.y, slot.u, slot.v, nullptr};
  const int dstStride[4] = {W, W / 2, W / 2, 0};
  // The planes exported with a next picture are the current frame's too.
  sws_scale(sws, frame->data, frame->linesize, 0, fh, dst, dstStride);
}

void ThreadVideo::Thread_Video_Start(int32_t ms) {
  std::lock_guard lock(status_.mutex());
  if (!opened_) return;  // not open yet: the loop starts itself once it is
  startAt(ms);
  waker_.wake();  // out of the wait while paused
}

void ThreadVideo::startAt(int32_t ms) {
  TAVDecoderShared* sh = ishared_;
  TVideoProperties& vp = sh->iVideoProperties;
  status_.set(WorkerStatus::kPaused);
  if (!vp.iHasAudio && !vp.iHasVideo && !vp.iHasSubTitle) return;
  // Quiet the other workers first: what follows resets state they use.
  if (dthread_) dthread_->Thread_Display_Pause();
  if (athread_) athread_->Thread_Audio_Flush();

  sh->seektime = ms;
  sh->display_pts = ms;
  sh->needfirstframekey = 0;
  bool seek = false;
  if (vp.iDuration != 0 && !isStream_) {
    if (static_cast<uint32_t>(sh->seektime) > vp.iDuration) sh->seektime = static_cast<int32_t>(vp.iDuration) - 100;
    // A fresh open from the start is there already. A seek would not
    // help, and in MPEG-TS it lands just after the first key frame, so
    // the pictures up to the next one (all of them, with one key frame)
    // would be lost.
    seek = opened_ || sh->seektime > 0;
    sh->needfirstframekey = 1;
  }
  avdecoder_flush(vp.AVDecoderHnd);
  if (vp.AVDecoderHnd != nullptr) vp.AVDecoderHnd->last_video_ts = 0;  // the VP8 time rule starts afresh
  if (TPcmEntry* entry = sh->iCurPcmBuf) pcm_entry_free(entry);
  sh->iCurPcmBuf = nullptr;
  if (athread_) athread_->resetPcmState();
  sh->iPcmDecodePos = 0;
  sh->iPcmRenderPos = kPcmRingMainBytes;
  sh->iPcmLastPos = kPcmRingMainBytes + 1;
  sh->iNeedNextAudioPacket = 1;
  sh->decode_videobuf_index = 0;
  sh->render_videobuf_index = 0;
  sh->yuv_2_rgb.got_yuvframe = 0;
  drained_ = false;
  drainedAtMs_ = 0;
  lastPictureMs_ = ms;
  lastHandedMs_ = -1;
  {
    std::lock_guard sync(sh->Sync_Value_Lock);
    sh->VideoStartPlay = 0;
    sh->AudioStartPlay = 0;
  }
  // Flushed, never re-created: the main thread's subtitle read may be
  // inside a queue operation.
  packet_queue_flush(&sh->iAudioPktQueue);
  packet_queue_flush(&sh->iVideoPktQueue);
  packet_queue_flush(&sh->iSubTitlePktQueue);
  pcm_queue_flush(&sh->iPcmQueue);
  sh->iEof = 0;
  sh->iPlayedToEnd = 0;
  sh->iRealDuration = 0;
  hiddenUntilMs_ = kNotHiding;
  sh->iSkipToMs = 0;
  // After everything is emptied: the seek queues what it reads.
  if (seek) seekTo(sh->seektime);
  if (vp.iHasVideo && dthread_) dthread_->Thread_Display_Start();
  if (vp.iHasAudio && athread_) athread_->Thread_Audio_Start();
  status_.set(WorkerStatus::kRunning);
}

void ThreadVideo::seekTo(int32_t ms) {
  TAVDecoderShared* sh = ishared_;
  const int64_t key = seek_to_key_frame(sh, ms);
  if (key < 0 || ms - key <= kMostReplayedMs) return;
  hiddenUntilMs_ = ms;
  sh->iSkipToMs = ms;
  audio_queue_drop_before(sh, ms);
}

void ThreadVideo::Thread_Video_Pause() {
  std::lock_guard lock(status_.mutex());
  if (!status_.setUnlessStopped(WorkerStatus::kPaused)) return;
  {
    std::lock_guard sync(ishared_->Sync_Value_Lock);
    ishared_->VideoStartPlay = 0;
  }
  if (dthread_) dthread_->Thread_Display_Pause();
  if (athread_) athread_->Thread_Audio_Pause();
  waker_.wake();
}

void ThreadVideo::Thread_Video_Continue() {
  std::lock_guard lock(status_.mutex());
  if (!status_.setUnlessStopped(WorkerStatus::kPaused)) return;
  if (dthread_) {
    {
      std::lock_guard sync(ishared_->Sync_Value_Lock);
      ishared_->VideoStartPlay = 0;
    }
    dthread_->Thread_Display_Start();
  }
  if (athread_) athread_->Thread_Audio_Start();
  status_.set(WorkerStatus::kRunning);
  waker_.wake();
}

void ThreadVideo::Thread_Video_Flush() {
  if (status_.stopped()) return;
  std::lock_guard lock(status_.mutex());
  status_.set(WorkerStatus::kPaused);
  if (dthread_) dthread_->Thread_Display_Pause();
  if (athread_) athread_->Thread_Audio_Flush();
  TAVDecoderShared* sh = ishared_;
  packet_queue_flush(&sh->iVideoPktQueue);
  packet_queue_flush(&sh->iAudioPktQueue);
  packet_queue_flush(&sh->iSubTitlePktQueue);
  if (TPcmEntry* entry = sh->iCurPcmBuf) pcm_entry_free(entry);
  sh->iCurPcmBuf = nullptr;
  pcm_queue_flush(&sh->iPcmQueue);
}

void ThreadVideo::Thread_Video_Stop() {
  if (ishared_ == nullptr || stopped_) return;
  stopped_ = true;
  // Announced before any lock is taken, so a pass, a blocking read, an open
  // or a wait for the main thread in progress ends.
  abort_->store(1);
  status_.announceStop();
  waker_.wake();
  ishared_->quit_outside = 1;
  // An open still waiting on its input ends once the library looks at the
  // abort, up to a tenth of a second later: not waited for, it ends alone.
  int32_t phase = kOpening;
  const bool leftOpen = openPhase_.compare_exchange_strong(phase, kLeftToFinish);
  if (!leftOpen && threadid_.joinable()) threadid_.join();

  TAVDecoderShared* sh = ishared_;
  std::lock_guard lock(status_.mutex());
  if (parent_ != nullptr) parent_->setIdleTimerDisabled(false);
  if (dthread_) {
    dthread_->Thread_Display_Stop();
    dthread_.reset();
  }
  if (sh->sharedyuv != nullptr) {
    call_on_main_unless_stopped(
        [this] {
          if (AvDecoderParent* parent = avlib_->videoParent()) parent->Opengl_Release_Yuvbuf_VC(avlib_);
        },
        [] { return false; });
  }
  if (athread_) {
    athread_->Thread_Audio_Stop();
    athread_.reset();
  }
  // The queues live as long as the record; only their packets go.
  packet_queue_flush(&sh->iVideoPktQueue);
  packet_queue_flush(&sh->iAudioPktQueue);
  packet_queue_flush(&sh->iSubTitlePktQueue);
  if (TPcmEntry* entry = sh->iCurPcmBuf) pcm_entry_free(entry);
  sh->iCurPcmBuf = nullptr;
  pcm_queue_flush(&sh->iPcmQueue);
  if (sh->iAudioPkt != nullptr) {
    avdecoder_packet_free(sh->iAudioPkt);
    sh->iAudioPkt = nullptr;
  }
  TAVDecoderContext* ctx = sh->iVideoProperties.AVDecoderHnd;
  if (ctx != nullptr) {
    avdecoder_close_video(ctx);
    avdecoder_close_audio(ctx);
    avdecoder_close(ctx, sh);
  }
  sh->iVideoProperties.AVDecoderHnd = nullptr;
  ishared_ = nullptr;
}
