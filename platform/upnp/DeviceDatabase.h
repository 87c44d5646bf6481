#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/upnp/Device.h"
#include "platform/upnp/DeviceDatabaseObserver.h"

namespace upnp {

// The root devices the control point knows, in the order they were found.
// Written by the control point's thread; read by any thread as a snapshot
// of shared devices, so a device that leaves stays whole for whoever still
// holds it.
class DeviceDatabase {
 public:
  std::vector<std::shared_ptr<const Device>> rootDevices() const;
  size_t count() const;
  bool contains(const std::string& udn) const;

  // After removeObserver returns, the observer is never called again (a
  // call in progress has ended).
  void addObserver(DeviceDatabaseObserver* observer);
  void removeObserver(DeviceDatabaseObserver* observer);

  // A device found: added at the end, or put in place of the one with its
  // UDN.
  void add(std::shared_ptr<const Device> device);
  // A device gone (said goodbye, or its announcements ran out).
  void remove(const std::string& udn);

 private:
  struct Entry {
    std::shared_ptr<const Device> device;
  };
  template <class Change>
  void change(Change&& apply);

  mutable std::mutex mutex_;  // guards entries_
  std::vector<Entry> entries_;
  std::mutex observersMutex_;  // guards observers_; held while observers are told
  std::vector<DeviceDatabaseObserver*> observers_;
};

}  // namespace upnp
