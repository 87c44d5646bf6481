#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/upnp/ServiceObserver.h"

namespace upnp {

struct Service;

// The observers of one service's events, guarded by the service's own
// lock. Shared by every copy of the service, so a device kept by a screen
// and the control point's subscription reach the same observers.
class ServiceEvents {
 public:
  bool isObserver(ServiceObserver* observer) const;
  void addObserver(ServiceObserver* observer);
  // After it returns the observer is never called again (a call in
  // progress has ended).
  void removeObserver(ServiceObserver* observer);
  size_t observerCount() const;
  // Calls every observer with the lock held.
  void notify(const Service& service, const std::map<std::string, std::string>& changed);

  // Set once, by whoever subscribes first.
  std::atomic<bool> subscribeAsked{false};

 private:
  mutable std::mutex mutex_;  // the service's lock: guards observers_, held while they are told
  std::vector<ServiceObserver*> observers_;
};

}  // namespace upnp
