#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

#include "engine/WorkerStatus.h"
#include "platform/base/PlayClock.h"

class AvDecoderLib;
struct TAVDecoderShared;

// The display worker: shows the oldest filled frame slot once the clock has
// reached its time, no more often than the screen refreshes, dropping a
// picture when the next one is already due or when it follows the last one
// drawn sooner than the screen would show it, or when it would be on screen
// more than half a picture behind the clock above 1x (a whole one at 1x).
// A draw begins as long before the picture's time as the last draw took,
// so the picture is on screen when it falls due. It anchors the clock on
// the first picture after each start, pause or continue, unless the audio
// output already holds a valid anchor.
// Paced on the play's clock: a control ends its sleeps early, and a
// picture handed on ends its wait on an empty ring.
class ThreadDisplay {
 public:
  // Paced on `clock`, which outlives the worker.
  explicit ThreadDisplay(base::PlayClock& clock = base::PlayClock::real()) : clock_(clock) {}
  ~ThreadDisplay();
  ThreadDisplay(const ThreadDisplay&) = delete;
  ThreadDisplay& operator=(const ThreadDisplay&) = delete;

  // What the worker calls each time it frees a frame slot (shown or
  // dropped), on its own thread, under its lock: so the decoder waiting
  // for a slot goes on at once. Before Thread_Display_Init.
  void onSlotFreed(std::function<void()> freed) { slotFreed_ = std::move(freed); }
  // Keeps the player core and starts the thread, paused.
  void Thread_Display_Init(AvDecoderLib* lib);
  void Thread_Display_Start();
  // Pauses; the clock re-anchors on the next picture shown.
  void Thread_Display_Pause();
  // Ends the loop and joins its thread.
  void Thread_Display_Stop();

  // The decoder put a picture in the ring: a wait on the empty ring ends.
  // Any thread.
  void pictureHandedOn() {
    if (awaitingPicture_) waker_.wake();
  }

  // Ends this worker's wait; the first picture after a start waits for
  // the sound's anchor, whose maker calls it then. Any thread, once
  // Thread_Display_Init has run.
  base::PlayClock::Waker waker() const { return waker_; }

  int32_t status() const { return status_.load(); }

 private:
  void Thread_Display_Loop();
  // One pass under the worker's lock; answers how long to rest after it,
  // outside the lock, so a pause never waits out a rest.
  std::chrono::microseconds displayPass();
  // Frees the slot just shown or dropped.
  void freeSlot();
  // The picture after the one at `shown` is decoded and already due at
  // `clock`: the one at `shown` is late and is dropped, not drawn.
  bool nextPictureDue(int32_t shown, int64_t clock) const;
  // The picture at `pts` has waited past its time at `nowUs`, while the
  // screen was free (this worker woke late, or the decode handed it on
  // late), more than half a picture above 1x or a whole one at 1x and
  // below, and one was drawn lately enough that dropping it leaves no long
  // gap.
  bool tooFarBehind(int64_t pts, int64_t nowUs) const;
  // The monotonic time in which the play's clock runs on by `mediaMs`.
  int64_t wallUs(int64_t mediaMs) const;
  // Learns how late the wait for a picture ended, awake at `nowUs`.
  void noteOversleep(int64_t nowUs);
  // Anchors the clock for the first picture after a start, at `pts` drawn
  // at `now`, on the sound when there is sound; false while it waits for it.
  bool anchorClock(int64_t pts, int64_t now);
  // The picture at `shown`, whose time is `pts`, follows the last one drawn
  // closer than the screen's refresh allows at the speed; learns the time
  // between pictures.
  bool tooSoonAfterLastDraw(int32_t shown, int64_t pts);

  base::PlayClock& clock_;
  // This thread's part in the clock: enlisted by Thread_Display_Init,
  // retired by the thread as it ends.
  base::PlayClock::Worker pace_;
  // Wakes this thread's sleep; set by Thread_Display_Init before the
  // thread starts, then only read.
  base::PlayClock::Waker waker_;
  // Set before the thread starts, then only read (see onSlotFreed).
  std::function<void()> slotFreed_;
  // The thread waits on an empty ring for the next picture: set by it in
  // its pass, cleared after the wait; read by pictureHandedOn.
  std::atomic<bool> awaitingPicture_{false};
  // The first picture waits for the sound's anchor (AudioStartPlay): set
  // by the thread in its pass, cleared after the wait; read by its wait.
  std::atomic<bool> awaitingSound_{false};
  AvDecoderLib* avlib_ = nullptr;
  TAVDecoderShared* ishared_ = nullptr;
  // When the picture began waiting for the sound's anchor (0: not waiting).
  // Display thread only.
  int64_t anchorWaitSinceMs_ = 0;
  // How long the last draw took (on the play's clock), and the media time
  // between two pictures. Display thread only.
  int64_t drawLeadUs_ = 0;
  // When the last draw ended (-1: none since the start); under status_'s
  // mutex.
  int64_t lastDrawEndUs_ = -1;
  // When the wait for a picture should end (0: not waiting for one), and
  // how late such waits end, on average.
  int64_t wakeAtUs_ = 0;
  int64_t oversleepUs_ = 0;
  double pictureMs_ = 40;
  WorkerStatus status_{WorkerStatus::kPaused};
  // Pauses and starts so far: counted under the status word's mutex,
  // watched by the thread's wait for a picture, which one ends.
  std::atomic<int64_t> controls_{0};
  std::thread threadid_;
};
