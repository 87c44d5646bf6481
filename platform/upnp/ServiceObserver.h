#pragma once

#include <map>
#include <string>

namespace upnp {

struct Service;

// Told of a service's event notifications, on the control point's thread
// with the service's lock held: an observer must not add or remove
// observers of that service from inside the call.
class ServiceObserver {
 public:
  virtual ~ServiceObserver() = default;
  virtual void serviceEvent(const Service& service, const std::map<std::string, std::string>& changed) = 0;
};

}  // namespace upnp
