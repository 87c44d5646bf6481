#pragma once

#include <string>

namespace upnp {

// One service of a device, its addresses made absolute and checked to
// point at the device's own address.
struct Service {
  std::string serviceType;
  std::string controlURL;
  std::string eventSubURL;
  std::string SCPDURL;
};

}  // namespace upnp
