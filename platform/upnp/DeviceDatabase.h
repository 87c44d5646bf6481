#pragma once

#include <chrono>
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
  using Clock = std::chrono::steady_clock;

  std::vector<std::shared_ptr<const Device>> rootDevices() const;
  size_t count() const;
  bool contains(const std::string& udn) const;

  // After removeObserver returns, the observer is never called again (a
  // call in progress has ended).
  void addObserver(DeviceDatabaseObserver* observer);
  void removeObserver(DeviceDatabaseObserver* observer);

  // A device found: added at the end, or put in place of the one with its
  // UDN. Either way it lives until `expires`.
  void add(std::shared_ptr<const Device> device, Clock::time_point expires);
  // An announcement of a known device, by its UDN or its description's
  // address (embedded devices announce their own UDN); false when unknown.
  bool refresh(const std::string& udn, const std::string& location, Clock::time_point expires);
  void remove(const std::string& udn);
  // Drops the devices whose announcements have run out by `now`.
  void expire(Clock::time_point now);

 private:
  struct Entry {
    std::shared_ptr<const Device> device;
    Clock::time_point expires;
  };
  template <class Change>
  void change(Change&& apply);

  mutable std::mutex mutex_;  // guards entries_
  std::vector<Entry> entries_;
  std::mutex observersMutex_;  // guards observers_; held while observers are told
  std::vector<DeviceDatabaseObserver*> observers_;
};

}  // namespace upnp
