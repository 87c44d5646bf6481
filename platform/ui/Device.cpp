#include "platform/ui/Device.h"

#include "platform/base/NotificationCenter.h"

namespace ui {

Device& Device::currentDevice() {
  static Device device;
  return device;
}

void Device::setOrientation(DeviceOrientation orientation) {
  // The only writer, so the check and the store need no lock.
  if (orientation == orientation_.load(std::memory_order_relaxed)) return;
  orientation_.store(orientation, std::memory_order_relaxed);
  base::NotificationCenter::defaultCenter().post(kOrientationDidChangeNotification, this);
}

}  // namespace ui
