#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "engine/WorkerStatus.h"
#include "platform/audio/AudioQueue.h"
#include "platform/audio/AudioSession.h"
#include "platform/base/PlayClock.h"
#include "platform/base/Value.h"

class AvDecoderLib;
struct DecoderPacket;
struct TAVDecoderShared;

// The audio worker and its output. The worker decodes audio packets into
// the PCM ring in rounds, changes the speed through sonic when it is not
// 1.0, and cuts each round into PCM entries carrying their media time. The
// audio queue's callback plays the entries through the channel setting and
// the software gain, keeps the audio clock and anchors the picture clock at
// the moment the sound is heard.
class ThreadAudio {
 public:
  // Buffers of the audio queue.
  static constexpr int kQueueBuffers = 3;
  static constexpr uint32_t kQueueBufferBytes = 16384;
  // A round decodes at least this much, room permitting.
  static constexpr uint32_t kRoundBytes = 8192;
  // Size of the PCM entries a round is cut into.
  static constexpr int32_t kPcmEntryBytes = 8192;
  // sonic's input is fed in chunks of at most this many bytes.
  static constexpr uint32_t kSonicChunkBytes = 4096;
  // sonic's output is collected in a buffer of this size.
  static constexpr uint32_t kSonicBufferBytes = 921600;
  // Every this many filled buffers the clock re-anchors on the sound.
  static constexpr int32_t kReanchorEvery = 100;
  // Between those, a reading of when the sound is heard (now + what is
  // queued) can come late (this thread woke late, a device counts its
  // buffer whole) but never early: one this much earlier than the anchor
  // predicts shows the anchor was taken late, and it is taken again.
  static constexpr int64_t kEarlyReadingUs = 1500;
  // When this many readings in a row are all later than predicted, by
  // more than this and the output's grain, the sound itself fell behind
  // (the output ran dry): the anchor moves by the least of them. Later by
  // more than this but within the grain, kLateReadingsWithinGrain in a row
  // (a sixth of a second of buffers) tell the same.
  static constexpr int kLateReadings = 3;
  static constexpr int kLateReadingsWithinGrain = 4;
  static constexpr int64_t kLateSoundUs = 4000;
  static constexpr float kMaxGain = 10.0f;

  // How long a round of decoding takes on the clock on top of the real
  // decode (see PlayRequest::soundDecodeCost).
  using RoundCost = std::function<std::chrono::microseconds(int64_t round)>;

  // Paced on `clock`, which outlives the worker (the output callback reads
  // it for the time the sound is heard).
  explicit ThreadAudio(base::PlayClock& clock = base::PlayClock::real(), RoundCost roundCost = nullptr)
      : clock_(clock), roundCost_(std::move(roundCost)) {}
  ~ThreadAudio();
  ThreadAudio(const ThreadAudio&) = delete;
  ThreadAudio& operator=(const ThreadAudio&) = delete;

  // What the output calls, on its own thread, each time it anchors the
  // clock on the sound while the pictures have yet to start (they wait for
  // it). Before Thread_Audio_Init.
  void onSoundAnchored(std::function<void()> anchored) { soundAnchored_ = std::move(anchored); }
  // Sets up the session, the output queue and its buffers and starts the
  // worker, paused: Thread_Audio_Start makes it play. False when no output
  // could be opened.
  bool Thread_Audio_Init(AvDecoderLib* lib);
  // Plays (again). The queue is primed first when a flush emptied it.
  void Thread_Audio_Start();
  // Forgets the PCM and speed-change state of the previous position; only
  // while paused, before the Start of a new position.
  void resetPcmState();
  void Thread_Audio_Pause();
  // Pauses and drops the sound already queued for the output.
  void Thread_Audio_Flush();
  void Thread_Audio_ChangeRate(float speed);
  // Stops the output at once, disposes of it and joins the worker.
  void Thread_Audio_Stop();

  bool isHeadsetPluggedIn() const;
  int32_t status() const { return status_.load(); }
  // True once the output has played out everything decoded: it has filled
  // several buffers in a row with silence and no PCM waits.
  bool playedOut() const;

  // The output filter: channel setting and software gain from `source` (in
  // the ring) into `destination`, `n` bytes of 16-bit PCM with `channels`
  // channels.
  static void pcm_output_filter(uint8_t* destination, uint8_t* source, int32_t n, TAVDecoderShared* shared,
                                int32_t channels);

 private:
  void Thread_Audio_Loop();
  // One round; false when it wrote nothing (no room or no sound to be had).
  bool audio_decode_step();
  DecoderPacket* audio_packet_fetch();
  void audio_queue_output_callback(audio::AudioQueue& queue, audio::AudioQueueBuffer* buffer);
  void audio_route_change_listener(const base::Value::Dictionary& info);
  void releaseAudioPacket();
  void prime();
  static void dropClockAnchor(TAVDecoderShared* shared);
  // Keeps the clock anchor on the sound for a buffer with media time `pts`
  // heard from `heardUs` by the reading, `grainUs` the most the reading may
  // overstate it; under Sync_Value_Lock.
  void keepClockAnchor(int64_t pts, int64_t heardUs, int64_t grainUs);
  // Time since the output began waiting at the current start, ms.
  int64_t sinceStartWaitMs();
  // After a start, the sound waits (in silence) for the first picture to
  // be decoded, for a while: begun without it, the sound would lead the
  // picture by as long as the first decode takes.
  bool awaitingFirstPicture();
  // After a start, until its first sound is played (for a while): its PCM
  // is still being decoded.
  bool awaitingFirstSound();
  // After a start, until kStartLeadMs of sound is decoded (or the file's
  // end is read, or the wait is over): the first sound is held back so
  // that the decoding, slow at first, keeps ahead of the output.
  bool awaitingStartLead();
  // Enqueues `buffer` filled with `bytes` of silence, in whole frames, at
  // most its capacity.
  void enqueueSilence(audio::AudioQueue& queue, audio::AudioQueueBuffer* buffer, uint32_t bytes) const;
  // A silence of kStartWaitFillMs.
  uint32_t startWaitFillBytes() const;
  // Takes decoded or sped-up PCM waiting to go into the ring; false when
  // no more can be had now.
  bool refillCarry();
  // The speed sonic is set to: `speed`, steered so that what it has given
  // out keeps to what it was given.
  float steeredSonicSpeed(float speed) const;
  // Spends roundCost_ for the next round, outside the lock: a pause or a
  // stop from the main thread does not wait for it.
  void spendRoundCost();
  int64_t packetTimeMs(DecoderPacket* packet);

  base::PlayClock& clock_;
  // The worker thread's part in the clock: enlisted by Thread_Audio_Init,
  // retired by the thread as it ends.
  base::PlayClock::Worker pace_;
  // Wakes the worker's sleep; set with pace_, then only read.
  base::PlayClock::Waker waker_;
  // Set before the output starts, then only read (see onSoundAnchored).
  std::function<void()> soundAnchored_;
  const RoundCost roundCost_;
  int64_t roundsCosted_ = 0;  // the worker's own
  AvDecoderLib* avlib_ = nullptr;
  TAVDecoderShared* ishared_ = nullptr;
  WorkerStatus status_{WorkerStatus::kStopped};
  std::thread threadid_;
  std::unique_ptr<audio::AudioQueue> playQueue_;
  audio::AudioQueueBuffer* playQueueBuffers_[kQueueBuffers] = {};
  audio::AudioSession::ListenerId routeListener_ = 0;
  std::shared_ptr<ThreadAudio*> self_;  // the route listener's way back; cleared at stop
  int64_t bytesPerSecond_ = 0;
  int32_t channels_ = 2;
  bool needsPrime_ = true;
  std::atomic<int32_t> silentFills_{0};
  // The output callback's: how many readings in a row came late against
  // the anchor, and the least of their lateness, us.
  int lateReadings_ = 0;
  int64_t leastLateUs_ = 0;
  // When the output began waiting for the start's first picture and
  // sound (-1: not yet); reset by each start, then the output's own.
  std::atomic<int64_t> startWaitSinceMs_{-1};
  // How long the sound of a start waits for its first picture. A busy
  // machine can take a second for the first 1080p picture (its decoder's
  // threads start up, its buffers are new): begun sooner, the sound ran
  // ahead and the opening pictures were dropped until the decode caught
  // up, or shown far behind it. Waiting keeps picture and sound together
  // from the first; the bound is for a video stream that gives no picture
  // at all, which must not keep the sound silent for long.
  static constexpr int64_t kFirstPictureWaitMs = 3000;
  // Silences are this short while the start waits, so the sound starts
  // soon after what it waits for is ready: a whole buffer of silence would
  // hold it (and the first picture, which waits for it) up to a buffer
  // longer, for each buffer filled meanwhile.
  static constexpr int64_t kStartWaitFillMs = 5;
  // As long as the first picture waits for the sound; after that silences
  // are whole buffers again, waking the output less.
  static constexpr int64_t kFirstSoundWaitMs = 1000;
  // The sound decoded before the first is played. Started on its first
  // entry alone, a decode that is slow for its first rounds (a busy
  // machine) runs the output dry a moment later, and the gap is then
  // whole buffers of silence.
  static constexpr int64_t kStartLeadMs = 200;

  // Worker state, under status_'s mutex.
  std::vector<uint8_t> decodeBuf_;  // one decoded frame as 16-bit PCM; grows with the frames
  const uint8_t* carry_ = nullptr;  // PCM not yet in the ring: decodeBuf_ or the sonic buffer
  uint32_t carryBytes_ = 0;
  double carryPts_ = 0;      // media ms of the carry's first byte
  double sonicOutPts_ = 0;   // media ms of sonic's next output sample
  double sonicInEndMs_ = 0;  // media ms of the end of sonic's input
  bool sonicPtsValid_ = false;
  bool sonicFlushed_ = false;
  int64_t nextPieceMs_ = 0;  // where the following piece starts when a packet has no time
};
