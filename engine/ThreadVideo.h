#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <thread>

#include "engine/PlayRequest.h"
#include "engine/WorkerStatus.h"
#include "platform/base/PlayClock.h"

struct SwsContext;
class AvDecoderLib;
class AvDecoderParent;
class ThreadAudio;
class ThreadDisplay;
struct DecoderPacket;
struct TAVDecoderShared;

// The engine's master worker: opens the media, creates the display and
// audio workers, reads packets on demand, decodes video into the frame-slot
// ring with late-picture control, follows the playback speed and ends the
// play at the end of the input. Its control operations run on the main
// thread and drive the other two workers.
class ThreadVideo {
 public:
  static constexpr int32_t kFrameSlots = 4;

  ThreadVideo();
  ~ThreadVideo();
  ThreadVideo(const ThreadVideo&) = delete;
  ThreadVideo& operator=(const ThreadVideo&) = delete;

  // Keeps the player core and starts the thread, which opens the media and
  // starts at `seektime`.
  void Thread_Video_Init(AvDecoderLib* lib);
  // (Re)starts at `ms`: seek, flush everything, start the workers.
  void Thread_Video_Start(int32_t ms);
  void Thread_Video_Pause();
  void Thread_Video_Continue();
  // Empties every queue; stays paused.
  void Thread_Video_Flush();
  // Stops every worker, releases the frame slots and closes the media.
  void Thread_Video_Stop();
  // Copies the last decoded picture into the next frame slot with time `ms`.
  void Copy_YUV_ToBuf(uint32_t ms);

  int32_t status() const { return status_.load(); }
  // The media is open, the workers exist and the first start is done (the
  // subtitle read and the controls may go on).
  bool opened() const { return opened_.load(); }
  // The thread has finished.
  bool finished() const { return finished_.load(); }
  // The stop came while the media was still being opened and did not wait
  // for the open: the thread ends by itself once the abort reaches the
  // open, touching nothing shared; this object must live until finished().
  bool leftToFinish() const { return openPhase_.load() == kLeftToFinish; }
  ThreadDisplay* displayThread() const { return dthread_.get(); }
  ThreadAudio* audioThread() const { return athread_.get(); }

 private:
  void Thread_Video_Loop();
  // The start itself, under status_'s mutex.
  void startAt(int32_t ms);
  // Its seek: the video starts with the last key frame before `ms`; from
  // one far before it the start decodes forward to `ms` unseen.
  void seekTo(int32_t ms);
  // The picture at `ms` is decoded on the way to the start's target, not
  // shown; the first one that is not ends the hiding.
  bool hidden(int64_t ms);
  bool openMedia();
  // What a pass answers: whether to go on (no once the input is exhausted
  // and everything was shown), and how long to rest after it, outside the
  // lock, so a control from the main thread never waits out a rest.
  struct PassResult {
    bool goOn = true;
    std::chrono::microseconds rest{0};
  };
  PassResult videoPass();
  DecoderPacket* video_packet_fetch();
  // Every frame slot holds a picture the display has yet to show or drop.
  bool ringFull() const;
  void decodePacket(DecoderPacket* pkt);
  // The extra time request_.decodeCost gives the picture just decoded.
  void spendDecodeCost();
  bool drainDecoder();
  // At the end of the input: records how long the play really was when
  // that falls well short of the declared duration.
  void noteEarlyEnd();
  bool outputDone();
  void reportEnd(bool failedOpen);
  bool stopRequested() const;
  // `ms` of the monotonic clock in media time at the play's speed.
  double mediaMs(double ms) const;
  // A poll of `wait` at 1x, shortened as the speed makes pictures fall due
  // sooner.
  std::chrono::microseconds atSpeed(std::chrono::microseconds wait) const;
  // Pictures can be late: the display has started, or the sound has.
  bool clockRuns() const;
  // The picture at `ms`, `duration` after the one before it, is already
  // more than half its own time behind the clock: the display would drop it.
  bool tooLate(int64_t ms, int64_t duration);
  // Copies the decoded picture, at `ms`, into the next frame slot.
  void handOn(int64_t ms);

  AvDecoderLib* avlib_ = nullptr;
  TAVDecoderShared* ishared_ = nullptr;
  PlayRequest request_;
  // The play's clock (request_'s, else the real one) and this thread's
  // part in it; set by Thread_Video_Init before the thread starts.
  base::PlayClock* clock_ = &base::PlayClock::real();
  base::PlayClock::Worker pace_;
  // Wakes this thread's sleep; set with pace_, then only read.
  base::PlayClock::Waker waker_;
  // The thread waits for the display to free a slot: set by it in its
  // pass, cleared after the wait; read by the display's slot-freed call.
  std::atomic<bool> awaitingSlot_{false};
  AvDecoderParent* parent_ = nullptr;
  // The play this worker runs: its serial (set by Thread_Video_Init), which
  // its reports carry, and its own abort flag, raised once by the stop (main
  // thread) and read by this thread and by the input it opened.
  uint64_t serial_ = 0;
  const std::shared_ptr<std::atomic<int32_t>> abort_ = std::make_shared<std::atomic<int32_t>>(0);
  // Whether the open's result went into the shared record, or the stop left
  // the open to finish alone; decided once, by a compare-exchange from
  // kOpening, by this thread after the open or by the stop (main thread).
  enum OpenPhase : int32_t { kOpening, kPublished, kLeftToFinish };
  std::atomic<int32_t> openPhase_{kOpening};
  // What the open reads, copied by Thread_Video_Init: the shared record may
  // belong to the next play while an open left to finish still runs.
  std::string filename_;
  std::string httpHeaders_;  // a credential: never logged
  int32_t wantVideo_ = -1, wantAudio_ = -1, wantSubtitle_ = -1;
  bool stopped_ = false;  // main thread
  WorkerStatus status_{WorkerStatus::kStopped};
  std::atomic<bool> opened_{false};
  std::atomic<bool> finished_{false};
  std::atomic<int32_t> inloop_{0};
  std::unique_ptr<ThreadDisplay> dthread_;
  std::unique_ptr<ThreadAudio> athread_;
  std::thread threadid_;
  bool isStream_ = false;
  bool buffering_ = false;
  bool succeedPosted_ = false;
  bool drained_ = false;
  int64_t drainedAtMs_ = 0;
  int64_t lastPictureMs_ = 0;
  // The time from the picture decoded before the last one to the last one
  // (media ms; 0: none yet).
  int64_t pictureMs_ = 0;
  int64_t picturesDecoded_ = 0;  // for request_.decodeCost
  // When the last picture was handed to the display (the play's clock, ms;
  // -1: none since the start).
  int64_t lastHandedMs_ = -1;
  // Pictures before this time (ms) are not shown: set by a start (under
  // status_'s mutex), read and ended by this thread's passes.
  static constexpr int64_t kNotHiding = std::numeric_limits<int64_t>::min();
  int64_t hiddenUntilMs_ = kNotHiding;
  std::unique_ptr<SwsContext, void (*)(SwsContext*)> sws_{nullptr, nullptr};
};
