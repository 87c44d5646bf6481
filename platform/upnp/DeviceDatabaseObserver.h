#pragma once

#include <cstddef>

namespace upnp {

// Told around every change of the root-device list, on the control point's
// thread, with the list's own lock free. Must not block: an observer that
// shows the list posts its reload to its own thread and reads a snapshot
// there.
class DeviceDatabaseObserver {
 public:
  virtual ~DeviceDatabaseObserver() = default;
  virtual void rootDevicesWillChange(size_t count) = 0;
  virtual void rootDevicesDidChange(size_t count) = 0;
};

}  // namespace upnp
