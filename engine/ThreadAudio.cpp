#include "engine/ThreadAudio.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

extern "C" {
#include <sonic.h>
}

#include "engine/AvClock.h"
#include "engine/AvDecoderLib.h"
#include "engine/AvDecoderParent.h"
#include "engine/NeonHelpers.h"
#include "engine/PacketQueue.h"
#include "engine/PacketRouting.h"
#include "engine/TAVDecoderContext.h"
#include "engine/TAVDecoderShared.h"
#include "engine/TPcmEntryQueue.h"
#include "platform/base/Logger.h"

namespace {

const base::Logger kLog("engine/audio");

constexpr auto kRoundPause = std::chrono::milliseconds(1);
constexpr auto kRoundPauseAtEof = std::chrono::milliseconds(2);
constexpr auto kPauseSettle = std::chrono::milliseconds(20);
// With the ring full or half a second queued there is no hurry: a longer
// rest saves wake-ups and leaves the output hundreds of milliseconds.
constexpr auto kNoRoomPause = std::chrono::milliseconds(40);
// Room for the decoded frames of common codecs as 16-bit stereo; the
// decode grows it for a larger frame.
constexpr size_t kDecodeBufBytes = 256 << 10;
// sonic skips or repeats whole pitch periods, so the speed it gives is not
// quite the one set (at 4x about 1.5 % faster): unsteered, the sound heard
// would drift from the media time counted for it, and from the pictures.
// After a read sonic holds up to two of its longest pitch periods of input
// (2/65 s); half of that is taken as held. What it has given out may stray
// that much from its input before the speed set is steered, by a share of
// kSonicSteerMs for each ms beyond, at most kSonicSteerMost: so a speed it
// keeps to (2x) is never disturbed.
constexpr double kSonicHeldMs = 1000.0 / 65;
constexpr double kSonicSteerFromMs = 1000.0 / 65;
constexpr double kSonicSteerMs = 200;
constexpr double kSonicSteerMost = 0.1;

sonicStream as_sonic(void* p) { return static_cast<sonicStream>(p); }

int16_t saturate16(double v) {
  if (v > 32767.0) return 32767;
  if (v < -32768.0) return -32768;
  return static_cast<int16_t>(v);
}

}  // namespace

ThreadAudio::~ThreadAudio() { Thread_Audio_Stop(); }

bool ThreadAudio::Thread_Audio_Init(AvDecoderLib* lib) {
  avlib_ = lib;
  ishared_ = lib->get_shareinfo();
  TAVDecoderShared* sh = ishared_;

  audio::AudioSession& session = audio::AudioSession::shared();
  session.initialize([](bool) {});
  self_ = std::make_shared<ThreadAudio*>(this);
  std::weak_ptr<ThreadAudio*> weak = self_;
  routeListener_ = session.addRouteChangeListener([weak](const base::Value::Dictionary& info) {
    if (auto self = weak.lock()) (*self)->audio_route_change_listener(info);
  });
  session.setCategory(audio::AudioSession::Category::MediaPlayback);
  session.setActive(true);

  sh->stopsonic = 0;
  status_.set(WorkerStatus::kStopped);
  channels_ = sh->iVideoProperties.iDecodeChannels == 1 ? 1 : 2;
  audio::StreamFormat format;
  format.sampleRate = static_cast<int>(sh->iVideoProperties.iSampleRate);
  format.channels = channels_;
  format.bitsPerChannel = 16;
  sh->bitsPerChannel = 16;
  sh->real_channel = channels_;
  sh->pcm_num_unit = kPcmEntryBytes;
  bytesPerSecond_ = format.bytesPerSecond();

  playQueue_ = audio::AudioQueue::newOutput(
      format, [this](audio::AudioQueue& q, audio::AudioQueueBuffer* b) { audio_queue_output_callback(q, b); });
  if (!playQueue_) {
    kLog.warn("no audio output for %d Hz, %d channels", format.sampleRate, format.channels);
    return false;
  }
  for (auto& buffer : playQueueBuffers_) buffer = playQueue_->allocateBuffer(kQueueBufferBytes);
  needsPrime_ = true;
  decodeBuf_.assign(kDecodeBufBytes, 0);
  sh->iFirst_Audio_Pcm = 1;
  // Created paused: the video worker's start resets the PCM state and then
  // starts this worker, so a start never races state left from before.
  status_.set(WorkerStatus::kPaused);
  pace_ = clock_.enlist();
  waker_ = pace_.waker();
  threadid_ = std::thread([this] {
    pace_.bindThisThread();
    Thread_Audio_Loop();
    pace_.retire();
  });
  return true;
}

// The next buffer played sets the clock anchor again.
void ThreadAudio::dropClockAnchor(TAVDecoderShared* shared) {
  std::lock_guard sync(shared->Sync_Value_Lock);
  shared->AudioStartPlay = 0;
}

void ThreadAudio::prime() {
  silentFills_ = 0;
  for (auto* buffer : playQueueBuffers_) audio_queue_output_callback(*playQueue_, buffer);
  needsPrime_ = false;
}

void ThreadAudio::Thread_Audio_Start() {
  if (!playQueue_) return;
  std::lock_guard lock(status_.mutex());
  if (!status_.setUnlessStopped(WorkerStatus::kPaused)) return;
  dropClockAnchor(ishared_);
  startWaitSinceMs_ = -1;
  ishared_->iFirst_Audio_Pcm = 1;
  ishared_->AudioPktDecodedNum = 0;
  if (needsPrime_) prime();
  playQueue_->start();
  status_.set(WorkerStatus::kRunning);
  waker_.wake();  // out of the wait while paused
}

int64_t ThreadAudio::sinceStartWaitMs() {
  const int64_t now = clock_.nowMs();
  int64_t since = startWaitSinceMs_.load();
  if (since < 0) {
    startWaitSinceMs_ = now;
    since = now;
  }
  return now - since;
}

bool ThreadAudio::awaitingFirstPicture() {
  const TAVDecoderShared* sh = ishared_;
  const bool drawsVideo = sh->iVideoProperties.iHasVideo != 0 && sh->need_sw_video != 0 && sh->isusing_sysplay == 0;
  if (!drawsVideo || sh->decode_videobuf_index > 0) return false;
  return sinceStartWaitMs() < kFirstPictureWaitMs;
}

bool ThreadAudio::awaitingFirstSound() {
  return ishared_->iFirst_Audio_Pcm != 0 && sinceStartWaitMs() < kFirstSoundWaitMs;
}

bool ThreadAudio::awaitingStartLead() {
  const int64_t leadBytes = bytesPerSecond_ * kStartLeadMs / 1000;
  const int32_t leadEntries = int32_t(std::max<int64_t>(1, (leadBytes + kPcmEntryBytes - 1) / kPcmEntryBytes));
  return ishared_->iEof == 0 && pcm_queue_count(&ishared_->iPcmQueue) < leadEntries && awaitingFirstSound();
}

uint32_t ThreadAudio::startWaitFillBytes() const {
  return static_cast<uint32_t>(bytesPerSecond_ * kStartWaitFillMs / 1000);
}

void ThreadAudio::enqueueSilence(audio::AudioQueue& queue, audio::AudioQueueBuffer* buffer, uint32_t bytes) const {
  const uint32_t frameBytes = static_cast<uint32_t>(channels_) * 2;
  buffer->audioDataByteSize = std::clamp<uint32_t>(bytes / frameBytes * frameBytes, frameBytes,
                                                   buffer->audioDataBytesCapacity() / frameBytes * frameBytes);
  std::memset(buffer->audioData(), 0, buffer->audioDataByteSize);
  buffer->filler = true;
  queue.enqueueBuffer(buffer);
}

void ThreadAudio::resetPcmState() {
  std::lock_guard lock(status_.mutex());
  releaseAudioPacket();
  carry_ = nullptr;
  carryBytes_ = 0;
  carryPts_ = 0;
  sonicPtsValid_ = false;
  sonicInEndMs_ = 0;
  sonicFlushed_ = false;
  nextPieceMs_ = 0;
  silentFills_ = 0;
  if (ishared_->sstream != nullptr) {
    // Drop what the speed change still held from the old position.
    sonicStream s = as_sonic(ishared_->sstream);
    sonicFlushStream(s);
    std::vector<short> sink(4096);
    while (sonicReadShortFromStream(s, sink.data(), static_cast<int>(sink.size()) / channels_) > 0) {
    }
  }
}

void ThreadAudio::Thread_Audio_Pause() {
  if (!playQueue_) return;
  std::lock_guard lock(status_.mutex());
  if (!status_.setUnlessStopped(WorkerStatus::kPaused)) return;
  dropClockAnchor(ishared_);
  // On the controlling thread, under the lock: a settle, not pacing, so it
  // stays real on any clock.
  std::this_thread::sleep_for(kPauseSettle);
  playQueue_->pause();
}

void ThreadAudio::Thread_Audio_Flush() {
  if (!playQueue_) return;
  std::lock_guard lock(status_.mutex());
  if (!status_.setUnlessStopped(WorkerStatus::kPaused)) return;
  dropClockAnchor(ishared_);
  // Stopping drops the buffers still queued (flushing linear PCM would
  // keep them); they are primed afresh on the next start.
  playQueue_->stop();
  needsPrime_ = true;
}

void ThreadAudio::Thread_Audio_ChangeRate(float speed) { ishared_->fspeed = speed; }

void ThreadAudio::Thread_Audio_Stop() {
  if (!playQueue_ && !threadid_.joinable()) return;
  status_.stop();
  waker_.wake();
  if (ishared_ != nullptr) ishared_->stopsonic = 1;
  if (playQueue_) {
    playQueue_->stop();
    playQueue_->dispose();
  }
  if (threadid_.joinable()) threadid_.join();
  playQueue_.reset();
  if (routeListener_ != 0) {
    audio::AudioSession::shared().removeRouteChangeListener(routeListener_);
    routeListener_ = 0;
  }
  self_.reset();
  std::lock_guard lock(status_.mutex());
  releaseAudioPacket();
}

bool ThreadAudio::isHeadsetPluggedIn() const {
  return audio::AudioSession::shared().currentRoute().find("Head") != std::string::npos;
}

bool ThreadAudio::playedOut() const {
  return silentFills_.load() >= kQueueBuffers && pcm_queue_count(&ishared_->iPcmQueue) == 0 &&
         ishared_->iCurPcmBuf.load() == nullptr;
}

void ThreadAudio::releaseAudioPacket() {
  if (ishared_ == nullptr || ishared_->iAudioPkt == nullptr) return;
  avdecoder_packet_free(ishared_->iAudioPkt);
  ishared_->iAudioPkt = nullptr;
  ishared_->iNeedNextAudioPacket = 1;
}

void ThreadAudio::Thread_Audio_Loop() {
  pthread_setname_np(pthread_self(), "petrel-audio");
  TAVDecoderShared* sh = ishared_;
  std::unique_ptr<std::remove_pointer_t<sonicStream>, void (*)(sonicStream)> sonic(
      sonicCreateStream(static_cast<int>(sh->iVideoProperties.iSampleRate), channels_), sonicDestroyStream);
  std::vector<uint8_t> sonicBuf(kSonicBufferBytes);
  {
    std::lock_guard lock(status_.mutex());
    sh->sstream = sonic.get();
    sh->sonicbufbase = sonicBuf.data();
    sh->sonicbufsize = static_cast<int32_t>(kSonicBufferBytes);
  }
  const auto stopped = [this] { return status_.stopped(); };
  for (;;) {
    if (status_.paused()) {
      pace_.sleepFor(WorkerStatus::kPausedWait, [this] { return !status_.paused(); });
      continue;
    }
    // Rests are taken outside the lock, so a pause or flush from the main
    // thread waits for one decode step at most.
    pace_.sleepFor(sh->iEof ? kRoundPauseAtEof : kRoundPause, stopped);
    spendRoundCost();
    const auto idle = status_.passIfRunning([&] {
      // With half a second or more waiting to be played there is no hurry
      // for the next round either.
      return !audio_decode_step() || int64_t(pcm_queue_count(&sh->iPcmQueue)) * kPcmEntryBytes > bytesPerSecond_ / 2;
    });
    if (status_.stopped()) break;
    if (idle.value_or(false)) pace_.sleepFor(kNoRoomPause, stopped);
  }
  std::lock_guard lock(status_.mutex());
  sh->sstream = nullptr;
  sh->sonicbufbase = nullptr;
  sh->sonicbufsize = 0;
}

void ThreadAudio::spendRoundCost() {
  if (!roundCost_) return;
  const std::chrono::microseconds cost = roundCost_(roundsCosted_++);
  if (cost.count() > 0) pace_.sleepFor(cost, [this] { return status_.stopped(); });
}

DecoderPacket* ThreadAudio::audio_packet_fetch() {
  TAVDecoderShared* sh = ishared_;
  while (packet_queue_count(&sh->iAudioPktQueue) < sh->iMaxAudioPacketNum && !packet_queues_full(sh)) {
    if (read_and_route_packet(sh) < 0) break;
  }
  return packet_queue_get(&sh->iAudioPktQueue);
}

int64_t ThreadAudio::packetTimeMs(DecoderPacket* packet) {
  // The presentation time, else the decoding time, else where the previous
  // piece ended.
  const AVPacket* pkt = packet->pkt.get();
  const int64_t raw = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
  if (raw == AV_NOPTS_VALUE) return nextPieceMs_;
  int64_t ms = 0;
  avdecoder_pts_to_ms(ishared_->iVideoProperties.AVDecoderHnd, raw, &ms, kAVDecoderAudio);
  return ms;
}

bool ThreadAudio::refillCarry() {
  TAVDecoderShared* sh = ishared_;
  sonicStream sonic = as_sonic(sh->sstream);
  const int32_t frameBytes = channels_ * 2;
  const float speed = sh->fspeed;

  // Sped-up sound sonic already holds comes first.
  if (sonic != nullptr && sonicSamplesAvailable(sonic) > 0) {
    const int maxSamples = static_cast<int>(kSonicBufferBytes) / frameBytes;
    const int got = sonicReadShortFromStream(sonic, reinterpret_cast<short*>(sh->sonicbufbase), maxSamples);
    if (got > 0) {
      carry_ = sh->sonicbufbase;
      carryBytes_ = static_cast<uint32_t>(got * frameBytes);
      carryPts_ = sonicOutPts_;
      sonicOutPts_ += static_cast<double>(got) * 1000.0 / sh->iVideoProperties.iSampleRate * speed;
      return true;
    }
  }

  for (;;) {
    if (sh->iNeedNextAudioPacket) {
      DecoderPacket* pkt = audio_packet_fetch();
      if (pkt == nullptr) {
        if (sh->iEof && sonic != nullptr && speed != 1.0f && !sonicFlushed_) {
          // The input is over: let sonic give up its tail.
          sonicFlushed_ = true;
          sonicFlushStream(sonic);
          return refillCarry();
        }
        return false;
      }
      sh->iAudioPkt = pkt;
      sh->iNeedNextAudioPacket = 0;
      sh->iPktDecodedPcm = 0;
      sh->pktdatasave = (*pkt)->data;
    }
    DecoderPacket* pkt = sh->iAudioPkt;
    if (pkt == nullptr) {
      sh->iNeedNextAudioPacket = 1;
      continue;
    }
    const int64_t pieceMs = packetTimeMs(pkt) + static_cast<int64_t>(sh->iPktDecodedPcm) * 1000 / bytesPerSecond_;
    // A packet before the start of the media (an encoder's priming) is
    // decoded all the same, so the decoder is warm for the first sound;
    // what it gives before time 0 is not played.
    const int ret = avdecoder_decode_audio(sh->iVideoProperties.AVDecoderHnd, pkt, &decodeBuf_, &sh->s);
    const int32_t outsize = sh->s.outsize;
    sh->iPktDecodedPcm += outsize;
    if (ret < 0 || sh->s.usedbytes > 0) releaseAudioPacket();
    if (outsize <= 0) continue;
    nextPieceMs_ = pieceMs + static_cast<int64_t>(outsize) * 1000 / bytesPerSecond_;
    const int32_t early = pieceMs < 0 ? static_cast<int32_t>(std::min<int64_t>(
                                            outsize, -pieceMs * bytesPerSecond_ / 1000 / frameBytes * frameBytes))
                                      : 0;
    if (early == outsize) continue;
    const uint8_t* pcm = decodeBuf_.data() + early;
    const int32_t bytes = outsize - early;
    const double pts = static_cast<double>(pieceMs) + static_cast<double>(early) * 1000.0 / bytesPerSecond_;

    if (speed != 1.0f && sonic != nullptr) {
      sonicFlushed_ = false;
      if (!sonicPtsValid_) {
        sonicOutPts_ = pts;
        sonicInEndMs_ = pts + kSonicHeldMs;
        sonicPtsValid_ = true;
      }
      sonicSetSpeed(sonic, steeredSonicSpeed(speed));
      sonicInEndMs_ = pts + static_cast<double>(bytes) * 1000.0 / static_cast<double>(bytesPerSecond_);
      for (int32_t off = 0; off < bytes; off += static_cast<int32_t>(kSonicChunkBytes)) {
        const int32_t chunk = std::min<int32_t>(static_cast<int32_t>(kSonicChunkBytes), bytes - off);
        // sonic copies the samples; it only lacks const in its signature.
        sonicWriteShortToStream(sonic, reinterpret_cast<short*>(const_cast<uint8_t*>(pcm + off)), chunk / frameBytes);
      }
      return refillCarry();
    }
    sonicPtsValid_ = false;
    carry_ = pcm;
    carryBytes_ = static_cast<uint32_t>(bytes);
    carryPts_ = pts;
    return true;
  }
}

float ThreadAudio::steeredSonicSpeed(float speed) const {
  const sonicStream sonic = as_sonic(ishared_->sstream);
  const double outputMs =
      static_cast<double>(sonicSamplesAvailable(sonic)) * 1000.0 / ishared_->iVideoProperties.iSampleRate * speed;
  // How far the sound given out (and still to read), counted at `speed`,
  // is behind the input consumed, in media ms: positive when sonic went
  // faster than set, so it is set slower.
  const double behindMs = (sonicInEndMs_ - kSonicHeldMs) - (sonicOutPts_ + outputMs);
  const double beyond = std::max(0.0, std::fabs(behindMs) - kSonicSteerFromMs);
  const double steer = std::min(beyond / kSonicSteerMs, kSonicSteerMost) * (behindMs > 0 ? 1 : -1);
  return static_cast<float>(speed * (1.0 - steer));
}

bool ThreadAudio::audio_decode_step() {
  TAVDecoderShared* sh = ishared_;
  uint32_t d = sh->iPcmDecodePos;
  const uint32_t r = sh->iPcmRenderPos;
  if (d >= kPcmRingMainBytes) {
    sh->iPcmLastPos = d;
    d = 0;
    sh->iPcmDecodePos = 0;
  }
  if (!(d > r || r - d > kPcmRingSpareBytes)) return false;
  // Writes stay below the render position, or below the ring's end when
  // the writer is ahead of it in the current lap.
  const uint32_t room = d > r ? kPcmRingBytes - d : r - d;
  uint8_t* const start = sh->iPcmBufBase + d;
  uint32_t written = 0;
  double roundPts = -1;
  const float speed = sh->fspeed;

  while (written < kRoundBytes && written < room) {
    if (carryBytes_ == 0 && !refillCarry()) break;
    const uint32_t n = std::min(carryBytes_, room - written);
    std::memcpy(start + written, carry_, n);
    if (roundPts < 0) roundPts = carryPts_;
    carry_ += n;
    carryBytes_ -= n;
    carryPts_ += static_cast<double>(n) * 1000.0 / static_cast<double>(bytesPerSecond_) * speed;
    written += n;
  }
  if (written == 0) return false;
  sh->iPcmDecodePos = d + written;

  // Cut into entries; the media time of an offset in the round runs at the
  // speed the round was made at.
  uint32_t offset = 0;
  while (offset < written) {
    const uint32_t remain = written - offset;
    const uint32_t size = remain >= 2 * static_cast<uint32_t>(kPcmEntryBytes) ? kPcmEntryBytes : remain;
    TPcmEntry* entry = pcm_entry_alloc();
    if (entry == nullptr) break;
    entry->buf = start + offset;
    entry->size = static_cast<int32_t>(size);
    entry->used = 0;
    entry->pts = static_cast<int64_t>(roundPts + static_cast<double>(offset) * 1000.0 /
                                                     static_cast<double>(bytesPerSecond_) * speed);
    if (pcm_queue_put(&sh->iPcmQueue, entry) < 0) pcm_entry_free(entry);
    offset += size;
  }
  return true;
}

void ThreadAudio::audio_queue_output_callback(audio::AudioQueue& queue, audio::AudioQueueBuffer* buffer) {
  TAVDecoderShared* sh = ishared_;
  if (awaitingFirstPicture()) {
    enqueueSilence(queue, buffer, startWaitFillBytes());
    return;
  }
  TPcmEntry* entry = sh->iCurPcmBuf;
  if (entry == nullptr && !awaitingStartLead()) {
    entry = pcm_queue_get(&sh->iPcmQueue);
    sh->iCurPcmBuf = entry;
  }
  if (entry == nullptr) {
    dropClockAnchor(sh);
    // Before the first sound of a start the PCM is still being decoded (a
    // picture ready first waits for it): a short silence, as for the picture.
    enqueueSilence(queue, buffer, awaitingFirstSound() ? startWaitFillBytes() : buffer->audioDataBytesCapacity());
    ++silentFills_;
    return;
  }
  silentFills_ = 0;
  sh->iPcmRenderPos = static_cast<uint32_t>(entry->buf - sh->iPcmBufBase);
  // This buffer is heard once everything queued ahead of it has been.
  const int64_t aheadUs = static_cast<int64_t>(queue.queuedBytes()) * 1'000'000 / bytesPerSecond_;
  const int64_t grainUs = static_cast<int64_t>(queue.queuedGrainBytes()) * 1'000'000 / bytesPerSecond_;
  const int64_t now = clock_.nowUs();
  bool picturesWait = false;
  {
    std::lock_guard sync(sh->Sync_Value_Lock);
    sh->AudioPktDecodedNum.fetch_add(1);
    if (sh->AudioPktDecodedNum % kReanchorEvery == 0) sh->AudioStartPlay = 0;
    picturesWait = sh->VideoStartPlay == 0 && sh->isusing_sysplay == 0;
    if (picturesWait) sh->AudioStartPlay = 0;
    keepClockAnchor(entry->pts, now + aheadUs, grainUs);
  }
  if (picturesWait && soundAnchored_) soundAnchored_();
  sh->iAudioRefPts = entry->pts;
  sh->iFirst_Audio_Pcm = 0;

  int32_t n = entry->size - entry->used;
  if (n >= static_cast<int32_t>(kQueueBufferBytes)) n = kPcmEntryBytes;
  pcm_output_filter(buffer->audioData(), entry->buf + entry->used, n, sh, channels_);
  entry->used += n;
  buffer->audioDataByteSize = static_cast<uint32_t>(n);
  buffer->filler = false;
  if (entry->used >= entry->size) {
    pcm_entry_free(entry);
    sh->iCurPcmBuf = nullptr;
  }
  queue.enqueueBuffer(buffer);
}

void ThreadAudio::keepClockAnchor(int64_t pts, int64_t heardUs, int64_t grainUs) {
  TAVDecoderShared* sh = ishared_;
  if (sh->AudioStartPlay != 0) {
    const double predictedUs = static_cast<double>(sh->AvSyncTime) * 1000.0 +
                               static_cast<double>(pts - sh->AvSyncPts) * 1000.0 / av_clock_rate(sh);
    const auto strayUs = static_cast<int64_t>(static_cast<double>(heardUs) - predictedUs);
    if (strayUs < -kEarlyReadingUs) {
      sh->AudioStartPlay = 0;
    } else if (strayUs <= kLateSoundUs) {
      lateReadings_ = 0;
    } else {
      leastLateUs_ = lateReadings_ == 0 ? strayUs : std::min(leastLateUs_, strayUs);
      ++lateReadings_;
      // Beyond the grain a few readings tell; within it a late reading may
      // be this thread's own late waking, so it takes a longer run of them,
      // in which one on time would have broken the run.
      const int needed = leastLateUs_ > kLateSoundUs + grainUs ? kLateReadings : kLateReadingsWithinGrain;
      if (lateReadings_ >= needed) {
        sh->AvSyncTime += static_cast<uint64_t>(leastLateUs_ / 1000);
        lateReadings_ = 0;
      }
    }
  }
  if (sh->AudioStartPlay == 0) {
    sh->AudioStartPlay = 1;
    sh->AvSyncPts = pts;
    sh->AvSyncTime = static_cast<uint64_t>(heardUs / 1000);
    lateReadings_ = 0;
  }
}

void ThreadAudio::pcm_output_filter(uint8_t* destination, uint8_t* source, int32_t n, TAVDecoderShared* shared,
                                    int32_t channels) {
  float volume = shared->fvolume;
  if (volume > 1.0f) {
    if (volume > kMaxGain) {
      volume = kMaxGain;
      shared->fvolume = volume;
    }
    shared->shifhtvalue = static_cast<int32_t>(volume * 2048.0f);
  }
  const int32_t blocks = n / 64;
  const int32_t tail = n % 64;
  const int32_t setting = shared->audio_lr_channel;
  if (setting == 3) {
    std::memset(destination, 0, static_cast<size_t>(n));
    return;
  }
  // Left or right on both sides means nothing for mono output.
  if ((setting == 1 || setting == 2) && channels == 2) {
    const int direction = setting == 1 ? 0 : 1;
    copy_channel_lr(source, blocks, 16, direction);
    auto* frames = reinterpret_cast<int16_t*>(source + blocks * 64);
    for (int32_t i = 0; i + 1 < tail / 2; i += 2) {
      if (direction == 0)
        frames[i + 1] = frames[i];
      else
        frames[i] = frames[i + 1];
    }
  }
  if (volume > 1.0f) {
    amplify_volume(source, blocks, 16, shared->shifhtvalue, destination);
    const auto* in = reinterpret_cast<const int16_t*>(source + blocks * 64);
    auto* out = reinterpret_cast<int16_t*>(destination + blocks * 64);
    for (int32_t i = 0; i < tail / 2; ++i) out[i] = saturate16(std::trunc(static_cast<double>(volume) * in[i]));
  } else {
    std::memcpy(destination, source, static_cast<size_t>(n));
  }
}

void ThreadAudio::audio_route_change_listener(const base::Value::Dictionary& info) {
  const auto it = info.find("OutputDeviceDidChange_Reason");
  if (it == info.end()) return;
  const auto reason = it->second.asInteger();
  if (!reason || *reason != audio::AudioSession::kReasonOldDeviceUnavailable) return;
  if (AvDecoderParent* parent = avlib_->videoParent()) parent->pausePlay();
}
