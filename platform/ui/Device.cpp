#include "platform/ui/Device.h"

#include "platform/base/NotificationCenter.h"

namespace ui {

Device& Device::currentDevice() {
  static Device device;
  return device;
}

void Device::setOrientation(DeviceOrientation orientation) {
  if (orientation == orientation_) return;
  orientation_ = orientation;
  base::NotificationCenter::defaultCenter().post(kOrientationDidChangeNotification, this);
}

}  // namespace ui
