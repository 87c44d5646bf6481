#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/upnp/Service.h"

namespace upnp {

inline constexpr char kMediaServerType[] = "urn:schemas-upnp-org:device:MediaServer:1";
inline constexpr char kMediaRendererType[] = "urn:schemas-upnp-org:device:MediaRenderer:1";
inline constexpr char kContentDirectoryType[] = "urn:schemas-upnp-org:service:ContentDirectory:1";
inline constexpr char kAVTransportType[] = "urn:schemas-upnp-org:service:AVTransport:1";

// A root device as its description tells it. Never changed once it is in
// the device database, so any thread may read one it holds.
struct Device {
  std::string friendlyName;
  std::string deviceType;
  std::string UDN;
  std::string location;  // where the description was read
  std::string address;   // the IPv4 address that answered for it
  std::vector<Service> services;

  const Service* service(std::string_view type) const {
    for (const auto& s : services)
      if (s.serviceType == type) return &s;
    return nullptr;
  }
};

}  // namespace upnp
