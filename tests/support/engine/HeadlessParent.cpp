/*
 * Records the engine's calls on a screenless parent: drawToScreen, run by the display worker, can
 * wait out a set draw cost, stamps each draw with the play clock and the slot's pts, can hash the
 * luma plane and can delay that worker's next sleep. It then appends under mutex_ so draws()
 * copies a whole list from any thread, while slot set-up and release go to the frame-slot
 * functions and are counted.
 */
#include "tests/support/engine/HeadlessParent.h"

#include "engine/AvDecoderLib.h"
#include "engine/FrameSlots.h"
#include "engine/TAVDecoderShared.h"

HeadlessParent::HeadlessParent(AvDecoderLib* lib, const base::PlayClock& clock) : lib_(lib), clock_(clock) {}

void HeadlessParent::drawToScreen(int slot) {
  TAVDecoderShared* sh = lib_->get_shareinfo();
  if (const int64_t cost = drawCostUs_.load(); cost > 0) {
    // On the display worker's own clock; a stop of the play cuts it short.
    if (const base::PlayClock::Worker* pace = base::PlayClock::Worker::ofThisThread())
      pace->sleepFor(std::chrono::microseconds(cost), [sh] { return sh->quit_outside != 0; });
  }
  Draw draw;
  draw.atUs = clock_.nowUs();
  draw.pts = sh->sharedyuv[slot].pts;
  if (checksum_) {
    // FNV-1a over the luma plane.
    uint64_t h = 1469598103934665603ull;
    // Hashes widthmod8 × heightmod2 bytes of the slot's Y plane, for example 640 × 360 gives
    // 230400 bytes.
    const size_t bytes = static_cast<size_t>(sh->widthmod8) * static_cast<size_t>(sh->heightmod2);
    for (size_t i = 0; i < bytes; ++i) h = (h ^ sh->sharedyuv[slot].y[i]) * 1099511628211ull;
    draw.checksum = h;
  }
  // A previous draw is needed to know the gap: draws at 1000000 and 1040000 µs put the next
  // picture due at 1080000, and the worker's sleep past 1079000 is held up by holdUpLate_.
  if (nextHoldUp_ < holdUpsUs_.size() && draw.atUs >= holdUpsUs_[nextHoldUp_] && lastDrawUs_ >= 0) {
    ++nextHoldUp_;
    // The last sleep before the next picture falls due.
    const int64_t dueUs = draw.atUs + (draw.atUs - lastDrawUs_);
    if (const base::PlayClock::Worker* pace = base::PlayClock::Worker::ofThisThread())
      pace->holdUpSleepPast(dueUs - 1000, holdUpLate_);
  }
  lastDrawUs_ = draw.atUs;
  std::lock_guard lock(mutex_);
  draws_.push_back(draw);
}

void HeadlessParent::Opengl_Init_Yuvbuf_VC(AvDecoderLib* lib) {
  frame_slots_alloc(lib->get_shareinfo());
  ++allocations_;
}

void HeadlessParent::Opengl_Release_Yuvbuf_VC(AvDecoderLib* lib) {
  frame_slots_free(lib->get_shareinfo());
  ++releases_;
}

void HeadlessParent::StopPlayAndSwitchView() { ++stops_; }

void HeadlessParent::pausePlay() {
  ++pauses_;
  if (lib_->get_shareinfo()->iPlaying == 1) lib_->codec_pause();
}

std::vector<HeadlessParent::Draw> HeadlessParent::draws() const {
  std::lock_guard lock(mutex_);
  return draws_;
}
