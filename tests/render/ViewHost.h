#pragma once

#include <atomic>
#include <memory>

#include "engine/AvDecoderLib.h"
#include "render/EAGLViewHost.h"

namespace rendertest {

// The program around the video view as a test sets it up: a player core of
// its own, the screen-lock setting, and the orientations the view hands
// over. It is the current host for as long as it lives.
class ViewHost : public EAGLViewHost {
 public:
  ViewHost() { EAGLViewHost::setCurrent(this); }
  ~ViewHost() override { EAGLViewHost::setCurrent(nullptr); }
  ViewHost(const ViewHost&) = delete;
  ViewHost& operator=(const ViewHost&) = delete;

  AvDecoderLib* decoder() override { return core.get(); }
  bool useScreenLock() override { return screenLock.load(); }
  void setCurRotatation(int orientation) override {
    lastRotation = orientation;
    ++rotations;
  }

  std::shared_ptr<AvDecoderLib> core = std::make_shared<AvDecoderLib>();
  std::atomic<bool> screenLock{false};
  std::atomic<int> rotations{0};
  std::atomic<int> lastRotation{-1};
};

}  // namespace rendertest
