#pragma once

#include <memory>
#include <string>

#include "platform/upnp/ServiceEvents.h"

namespace upnp {

// One service of a device, its addresses made absolute and checked to
// point at the device's own address. Copies share their event observers.
struct Service {
  std::string serviceType;
  std::string controlURL;
  std::string eventSubURL;
  std::string SCPDURL;
  std::shared_ptr<ServiceEvents> events = std::make_shared<ServiceEvents>();
};

}  // namespace upnp
