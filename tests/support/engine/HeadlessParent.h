#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/AvDecoderParent.h"
#include "platform/base/PlayClock.h"

// A player screen with no screen: keeps the frame slots in memory and
// records what the engine asks of it (each picture drawn with its time,
// the reports on the main thread). Used by the tests and the headless
// harness.
class HeadlessParent : public AvDecoderParent {
 public:
  struct Draw {
    int64_t pts = 0;        // the slot's time, ms
    int64_t atUs = 0;       // time of the draw on the parent's clock
    uint64_t checksum = 0;  // of the slot's Y plane, when pictures are checked
  };

  // Draws are timed on `clock` (the play's), which outlives the parent.
  explicit HeadlessParent(AvDecoderLib* lib, const base::PlayClock& clock = base::PlayClock::real());

  void drawToScreen(int slot) override;
  void Opengl_Init_Yuvbuf_VC(AvDecoderLib* lib) override;
  void Opengl_Release_Yuvbuf_VC(AvDecoderLib* lib) override;
  void StopPlayAndSwitchView() override;
  void loadStreamMediaStart() override { ++loadStarts_; }
  void loadStreamMediaSucceed() override { ++loadSucceeds_; }
  void fillMediaInfo() override { ++fills_; }
  // Pauses the engine as the player screen does (when it is running).
  void pausePlay() override;

  void streamSizeKnown(int width, int height) override {
    streamWidth_ = width;
    streamHeight_ = height;
  }
  float playSpeed() const override { return speed_.load(); }
  int screenRefreshHz() const override { return refreshHz_.load(); }
  bool loadingViewIsHidden() const override { return true; }

  void setPlaySpeed(float speed) { speed_ = speed; }
  // A screen that takes `cost` of the play's clock to show each picture
  // (the draw is timed when it is on screen).
  void setDrawCost(std::chrono::microseconds cost) { drawCostUs_ = cost.count(); }
  void setScreenRefreshHz(int hz) { refreshHz_ = hz; }
  // A busy machine wakes the display worker late: after the first draw at
  // or past each of `atUs` (the play's clock, ascending), the wait for the
  // next picture ends `late` after it falls due (taken to fall due as long
  // after the draw as the draw came after the one before). Before the play.
  void setDisplayHoldUps(std::vector<int64_t> atUs, std::chrono::microseconds late) {
    holdUpsUs_ = std::move(atUs);
    holdUpLate_ = late;
  }
  // Checksums every drawn picture (costs a pass over the Y plane).
  void setChecksumPictures(bool on) { checksum_ = on; }

  std::vector<Draw> draws() const;
  int stopReports() const { return stops_.load(); }
  int pauseRequests() const { return pauses_.load(); }
  int fills() const { return fills_.load(); }
  int loadStarts() const { return loadStarts_.load(); }
  int slotAllocations() const { return allocations_.load(); }
  int slotReleases() const { return releases_.load(); }
  // The size a stream reported at its open (0 before).
  int streamWidth() const { return streamWidth_.load(); }
  int streamHeight() const { return streamHeight_.load(); }

 private:
  AvDecoderLib* lib_;
  const base::PlayClock& clock_;
  std::atomic<int> streamWidth_{0}, streamHeight_{0};
  std::atomic<float> speed_{1.0f};
  std::atomic<int64_t> drawCostUs_{0};
  std::atomic<int> refreshHz_{0};
  std::atomic<bool> checksum_{false};
  // Set before the play, then read and advanced by the display worker only.
  std::vector<int64_t> holdUpsUs_;
  size_t nextHoldUp_ = 0;
  int64_t lastDrawUs_ = -1;
  std::chrono::microseconds holdUpLate_{0};
  mutable std::mutex mutex_;
  std::vector<Draw> draws_;
  std::atomic<int> stops_{0}, pauses_{0}, fills_{0}, loadStarts_{0}, loadSucceeds_{0};
  std::atomic<int> allocations_{0}, releases_{0};
};
