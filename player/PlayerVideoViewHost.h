#pragma once

#include "render/EAGLViewHost.h"

// The video view's questions answered for the player screen: the player
// core of the launched hub, the screen-lock setting, and (on a phone) where
// a draw's orientation goes. Safe on the display worker: it reads only the
// settings and the hub's atomics.
class PlayerVideoViewHost : public EAGLViewHost {
 public:
  AvDecoderLib* decoder() override;
  bool useScreenLock() override;
  void setCurRotatation(int orientation) override;

  // Makes the one host every video view asks (EAGLViewHost::setCurrent).
  static void install();
};
