/*
 * Listens for device orientation notifications on the default notification center for as long as
 * the rotator lives. Each one maps the device's current orientation to an interface orientation
 * and asks ViewController to turn the window to it. The device rotation lock and an Unknown
 * mapping each stop the attempt before ViewController is asked; the rest of the decision is left
 * to ViewController::rotateWindowToOrientation.
 */
#include "platform/ui/AutoRotator.h"

#include "platform/base/NotificationCenter.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace ui {

AutoRotator::AutoRotator(Window& window) : window_(window) {
  observer_ = base::NotificationCenter::defaultCenter().addObserver(
      this, Device::kOrientationDidChangeNotification,
      [this](const base::Notification&) { attemptRotationToDeviceOrientation(); });
}

// The registered lambda captures this, so the observer must be removed here or a later
// notification would run on a destroyed rotator.
AutoRotator::~AutoRotator() { base::NotificationCenter::defaultCenter().removeObserver(observer_); }

bool AutoRotator::attemptRotationToDeviceOrientation() {
  if (locked_) return false;
  const InterfaceOrientation target = interfaceOrientationForDevice(Device::currentDevice().orientation());
  if (target == InterfaceOrientation::Unknown) return false;
  return ViewController::rotateWindowToOrientation(window_, target);
}

InterfaceOrientation AutoRotator::interfaceOrientationForDevice(DeviceOrientation orientation) {
  switch (orientation) {
    case DeviceOrientation::Portrait:
      return InterfaceOrientation::Portrait;
    case DeviceOrientation::PortraitUpsideDown:
      return InterfaceOrientation::PortraitUpsideDown;
    case DeviceOrientation::LandscapeLeft:
      return InterfaceOrientation::LandscapeRight;
    case DeviceOrientation::LandscapeRight:
      return InterfaceOrientation::LandscapeLeft;
    default:
      return InterfaceOrientation::Unknown;
  }
}

DeviceOrientation AutoRotator::turned(DeviceOrientation o, bool clockwise) {
  // A quarter turn clockwise at a time, seen from the front: a device
  // turned to its right has its top where its right side was.
  constexpr DeviceOrientation ring[] = {DeviceOrientation::Portrait, DeviceOrientation::LandscapeRight,
                                        DeviceOrientation::PortraitUpsideDown, DeviceOrientation::LandscapeLeft};
  int at = 0;
  for (int i = 0; i < 4; ++i) {
    if (ring[i] == o) at = i;
  }
  // Adding 3 modulo 4 steps back one place: counter-clockwise from Portrait (0) gives (0 + 3) % 4
  // = 3, LandscapeLeft. An orientation not in the ring leaves at = 0, so it counts as Portrait.
  return ring[(at + (clockwise ? 1 : 3)) % 4];
}

}  // namespace ui
