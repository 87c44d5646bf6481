#pragma once

#include <cstdint>

#include "platform/ui/Application.h"
#include "platform/ui/Device.h"

namespace ui {

class Window;

// Turns a window's interface as the device turns, as a phone does: every
// device orientation change becomes a rotation of the window to the
// matching interface orientation, made only when the visible controller
// allows it (its own rotation lock, its supported orientations) and the
// device's rotation lock is off. A turn refused then is not remembered:
// attemptRotationToDeviceOrientation() catches up once the lock is gone.
// Main thread only.
class AutoRotator {
 public:
  explicit AutoRotator(Window& window);
  ~AutoRotator();
  AutoRotator(const AutoRotator&) = delete;
  AutoRotator& operator=(const AutoRotator&) = delete;

  // The device's rotation lock (the user's, for every screen).
  bool isRotationLocked() const { return locked_; }
  void setRotationLocked(bool locked) { locked_ = locked; }

  // Turns the interface to the device's orientation when allowed; answers
  // whether it turned.
  bool attemptRotationToDeviceOrientation();

  // The interface orientation that shows content upright on a device held
  // so; Unknown for face up, face down and unknown (no turn). A device
  // turned to its left shows the interface turned to the right.
  static InterfaceOrientation interfaceOrientationForDevice(DeviceOrientation orientation);
  // The device turned a quarter clockwise (or counter-clockwise) from `o`;
  // face up, face down and unknown count as portrait.
  static DeviceOrientation turned(DeviceOrientation o, bool clockwise);

 private:
  Window& window_;
  bool locked_ = false;
  uint64_t observer_ = 0;
};

}  // namespace ui
