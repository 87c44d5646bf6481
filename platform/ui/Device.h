#pragma once

#include <atomic>
#include <string>

#include "platform/base/Device.h"

namespace ui {

enum class DeviceOrientation {
  Unknown = 0,
  Portrait,
  PortraitUpsideDown,
  LandscapeLeft,
  LandscapeRight,
  FaceUp,
  FaceDown
};
enum class UserInterfaceIdiom { Phone = 0, Pad };

// The device the program runs as: its kind and how it is held. Nothing
// turns a desktop, so the orientation changes only when set (by tests or
// a rotate command); each change posts kOrientationDidChangeNotification.
class Device {
 public:
  static constexpr const char* kOrientationDidChangeNotification = "UIDeviceOrientationDidChangeNotification";

  static Device& currentDevice();

  // Any thread (the video view reads it while it draws).
  DeviceOrientation orientation() const { return orientation_.load(std::memory_order_relaxed); }
  // Main thread only.
  void setOrientation(DeviceOrientation orientation);
  // The kind comes from the program's device facts, the one place it is kept.
  UserInterfaceIdiom userInterfaceIdiom() const {
    return base::Device::current().kind() == base::Device::Kind::Pad ? UserInterfaceIdiom::Pad
                                                                     : UserInterfaceIdiom::Phone;
  }

  // Whether the orientation is one of the two landscape ones.
  static bool isLandscape(DeviceOrientation o) {
    return o == DeviceOrientation::LandscapeLeft || o == DeviceOrientation::LandscapeRight;
  }

 private:
  // Written by the main thread only (setOrientation); read by any thread.
  std::atomic<DeviceOrientation> orientation_{DeviceOrientation::Portrait};
};

}  // namespace ui
