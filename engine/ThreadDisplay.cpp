#include "engine/ThreadDisplay.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "engine/AvClock.h"
#include "engine/AvDecoderLib.h"
#include "engine/AvDecoderParent.h"
#include "engine/TAVDecoderShared.h"

namespace {

// A picture handed on ends the wait on an empty ring; the bound only
// keeps a missed wake from holding the picture long.
constexpr auto kEmptyWait = std::chrono::milliseconds(100);
// Shortest and longest wait for a picture that is not yet due: waking
// exactly when it falls due keeps the pacing tight without spinning.
// The longest bounds how late a picture is for a change of the clock
// during the wait (a speed change, the sound's clock re-anchored); a
// control ends the wait at once.
constexpr int64_t kMinWaitUs = 100;
constexpr int64_t kMaxWaitUs = 40'000;
// No more pictures are drawn than the screen shows (a 120 Hz screen's
// refresh when the screen does not say): when they fall due faster than it
// refreshes (a high rate, a high speed), every k-th is drawn, the fewest
// that keep to the refresh, and the ones in between are dropped. Counted
// in pictures, not in time since a draw, so a draw that ran late never
// holds back the ones after it.
constexpr double kUnknownScreenRefreshUs = 8333;
// Pictures this much faster than the refresh are still each drawn: a 60 Hz
// screen's rate is not exact, nor are the pictures' times.
constexpr double kRefreshTolerance = 0.05;
// Longer gaps between pictures are not their rate (a stall, a seek).
constexpr int64_t kLongestPictureMs = 200;
// The longest a draw is expected to take: a screen stalled once (a window
// being moved) must not make every later picture start that much early.
constexpr int64_t kMaxDrawLeadUs = 50'000;
// The most a picture is drawn early for the thread's late waking.
constexpr int64_t kMaxOversleepUs = 4000;
// A picture is drawn at least this often, however late, so a machine too
// slow for the speed still shows some.
constexpr int64_t kMostUnshownUs = 200'000;
// How long a first picture waits for its sound to start.
constexpr int64_t kAudioAnchorWaitMs = 1000;

}  // namespace

ThreadDisplay::~ThreadDisplay() { Thread_Display_Stop(); }

void ThreadDisplay::Thread_Display_Init(AvDecoderLib* lib) {
  avlib_ = lib;
  ishared_ = lib->get_shareinfo();
  status_.set(WorkerStatus::kPaused);
  pace_ = clock_.enlist();
  waker_ = pace_.waker();
  threadid_ = std::thread([this] {
    pace_.bindThisThread();
    Thread_Display_Loop();
    pace_.retire();
  });
}

void ThreadDisplay::Thread_Display_Start() {
  {
    std::lock_guard lock(status_.mutex());
    status_.setUnlessStopped(WorkerStatus::kRunning);
    lastDrawEndUs_ = -1;
    ++controls_;
  }
  clock_.wakeSleepers();
}

void ThreadDisplay::Thread_Display_Pause() {
  {
    std::lock_guard lock(status_.mutex());
    status_.setUnlessStopped(WorkerStatus::kPaused);
    ++controls_;
    std::lock_guard sync(ishared_->Sync_Value_Lock);
    ishared_->VideoStartPlay = 0;
  }
  clock_.wakeSleepers();
}

void ThreadDisplay::Thread_Display_Stop() {
  status_.stop();
  clock_.wakeSleepers();
  if (threadid_.joinable()) threadid_.join();
}

void ThreadDisplay::Thread_Display_Loop() {
  pthread_setname_np(pthread_self(), "petrel-display");
  ishared_->lastflashtime = 0;
  ishared_->lastflashpts = -1;
  for (;;) {
    if (status_.paused()) {
      pace_.sleepFor(WorkerStatus::kPausedWait, [this] { return !status_.paused(); });
      continue;
    }
    int64_t controls = 0;
    int32_t handed = 0;
    const auto rest = status_.passIfRunning([this, &controls, &handed] {
      controls = controls_;
      handed = ishared_->decode_videobuf_index;
      return displayPass();
    });
    if (status_.stopped()) return;
    // A pause, a start (a seek) or a stop meanwhile ends the wait, and so
    // do a picture handed on while the ring was empty and the sound's start
    // the first picture waits for.
    if (rest && rest->count() > 0)
      pace_.sleepFor(*rest, [this, controls, handed] {
        return controls_ != controls || status_.stopped() ||
               (awaitingPicture_ && ishared_->decode_videobuf_index != handed) ||
               (awaitingSound_ && ishared_->AudioStartPlay != 0);
      });
    awaitingPicture_ = false;
    awaitingSound_ = false;
  }
}

std::chrono::microseconds ThreadDisplay::displayPass() {
  TAVDecoderShared* sh = ishared_;
  const int32_t shown = sh->render_videobuf_index;
  if (sh->decode_videobuf_index <= shown || sh->sharedyuv == nullptr || sh->yuvnum <= 0) {
    awaitingPicture_ = true;
    return kEmptyWait;
  }
  const int32_t slot = shown % sh->yuvnum;
  const int64_t f = sh->sharedyuv[slot].pts;
  const int64_t nowUs = clock_.nowUs();
  if (!anchorClock(f, nowUs / 1000)) {
    awaitingSound_ = true;
    return std::chrono::milliseconds(kAudioAnchorWaitMs - (nowUs / 1000 - anchorWaitSinceMs_));
  }
  // The media time when a draw begun now is on screen.
  const int64_t onScreen = av_clock_ms(sh, (nowUs + drawLeadUs_) / 1000);
  noteOversleep(nowUs);
  if (f > onScreen) {
    // Waking takes longer than asked, by about oversleepUs_: a picture due
    // within that is drawn now, any other is woken for that much early.
    const int64_t aheadUs = wallUs(f - onScreen);
    if (aheadUs > oversleepUs_) {
      const int64_t waitUs = std::clamp<int64_t>(aheadUs - oversleepUs_, kMinWaitUs, kMaxWaitUs);
      wakeAtUs_ = nowUs + waitUs;
      return std::chrono::microseconds(waitUs);
    }
  }
  if (nextPictureDue(shown, onScreen) || tooFarBehind(f, nowUs)) {
    // Drawing this one would only put the picture further behind the sound.
    freeSlot();
    return std::chrono::microseconds(0);
  }
  if (tooSoonAfterLastDraw(shown, f)) {
    freeSlot();
    return std::chrono::microseconds(0);
  }
  sh->lastflashtime = nowUs / 1000;
  sh->lastflashpts = f;
  sh->display_pts = f;
  if (AvDecoderParent* parent = avlib_->videoParent()) {
    parent->drawToScreen(slot);
    drawLeadUs_ = std::clamp<int64_t>(clock_.nowUs() - nowUs, 0, kMaxDrawLeadUs);
  }
  lastDrawEndUs_ = clock_.nowUs();
  freeSlot();
  return std::chrono::microseconds(0);
}

void ThreadDisplay::freeSlot() {
  ++ishared_->render_videobuf_index;
  if (slotFreed_) slotFreed_();
}

int64_t ThreadDisplay::wallUs(int64_t mediaMs) const {
  return static_cast<int64_t>(static_cast<double>(mediaMs) * 1000.0 / av_clock_rate(ishared_));
}

void ThreadDisplay::noteOversleep(int64_t nowUs) {
  if (wakeAtUs_ == 0) return;
  const int64_t over = std::clamp<int64_t>(nowUs - wakeAtUs_, 0, kMaxOversleepUs);
  oversleepUs_ += (over - oversleepUs_) / 8;
  wakeAtUs_ = 0;
}

bool ThreadDisplay::nextPictureDue(int32_t shown, int64_t clock) const {
  TAVDecoderShared* sh = ishared_;
  // A live stream's clock is the sound being filled, which runs ahead in
  // steps: against it every picture would seem late.
  if (sh->livestream != 0 || sh->decode_videobuf_index <= shown + 1) return false;
  return sh->sharedyuv[(shown + 1) % sh->yuvnum].pts <= clock;
}

bool ThreadDisplay::tooFarBehind(int64_t pts, int64_t nowUs) const {
  TAVDecoderShared* sh = ishared_;
  // A live stream's clock runs ahead in steps, as above.
  if (sh->livestream != 0 || lastDrawEndUs_ < 0 || nowUs - lastDrawEndUs_ >= kMostUnshownUs) return false;
  // Counted from when the picture fell due or the screen was free again,
  // whichever came later: a screen slower than the pictures makes them late
  // however many are dropped, and the next-picture rule keeps to it.
  const int64_t dueUs = nowUs - wallUs(av_clock_ms(sh, nowUs / 1000) - pts);
  const int64_t lateUs = nowUs - std::max(dueUs, lastDrawEndUs_);
  // Above 1x more pictures fall due than are needed: one half a picture
  // late gives way. At 1x every picture counts: one is dropped only when
  // a whole picture behind, when leaving it out costs no more than
  // showing it.
  const double rate = av_clock_rate(sh);
  const double allowedMs = rate > 1.0 ? pictureMs_ / 2 : pictureMs_;
  return static_cast<double>(lateUs) / 1000.0 * rate > allowedMs;
}

bool ThreadDisplay::tooSoonAfterLastDraw(int32_t shown, int64_t pts) {
  TAVDecoderShared* sh = ishared_;
  if (sh->decode_videobuf_index > shown + 1) {
    const int64_t gap = sh->sharedyuv[(shown + 1) % sh->yuvnum].pts - pts;
    // Averaged: times in whole ms make a 30 fps clip's gaps 33 and 34 ms.
    if (gap > 0 && gap <= kLongestPictureMs) pictureMs_ += (static_cast<double>(gap) - pictureMs_) / 8;
  }
  // The first picture, or one after a jump back, is never too soon.
  const int64_t sinceDrawn = pts - sh->lastflashpts;
  if (sh->lastflashpts < 0 || sinceDrawn <= 0) return false;
  const AvDecoderParent* parent = avlib_->videoParent();
  const int hz = parent != nullptr ? parent->screenRefreshHz() : 0;
  const double refreshUs = hz > 0 ? 1e6 / hz : kUnknownScreenRefreshUs;
  const double pictureUs = pictureMs_ * 1000.0 / av_clock_rate(sh);
  const double every = std::max(1.0, std::ceil(refreshUs / pictureUs - kRefreshTolerance));
  return static_cast<double>(sinceDrawn) < (every - 0.5) * pictureMs_;
}

bool ThreadDisplay::anchorClock(int64_t pts, int64_t now) {
  TAVDecoderShared* sh = ishared_;
  std::lock_guard sync(sh->Sync_Value_Lock);
  if (sh->VideoStartPlay != 0) return true;
  // A running audio anchor says when the sound is heard; replacing it with
  // this picture's own time would put the picture ahead of the sound by
  // whatever audio is still queued. Until the sound starts (the output may
  // still be playing silence it was primed with) the first picture waits,
  // for a while: sound that never comes must not hold the picture back.
  const bool withSound = sh->iVideoProperties.iHasAudio != 0 && sh->isusing_sysplay == 0;
  const bool audioAnchored = withSound && sh->AudioStartPlay == 1;
  if (!audioAnchored) {
    if (withSound) {
      if (anchorWaitSinceMs_ == 0) anchorWaitSinceMs_ = now;
      if (now - anchorWaitSinceMs_ < kAudioAnchorWaitMs) return false;
    }
    sh->AvSyncTime = static_cast<uint64_t>(now);
    sh->AvSyncPts = pts;
  }
  anchorWaitSinceMs_ = 0;
  sh->VideoStartPlay = 1;
  return true;
}
