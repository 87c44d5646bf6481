#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/upnp/Device.h"

namespace upnp {

// Reads a root device's description. Services whose addresses lead away
// from the device's own address are left out. nullopt when the bytes are
// not a description or name no device type and UDN.
class DeviceDescription {
 public:
  static std::optional<Device> parse(std::string_view bytes, const std::string& location, const std::string& address);
};

}  // namespace upnp
