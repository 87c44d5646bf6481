#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace upnp {

// Addresses a device gives us (its LOCATION, its service addresses). Only
// plain "http://" with no user name or password counts; everything else is
// refused so that nothing we fetch or log carries credentials or leaves
// the device that answered.
class DeviceUrl {
 public:
  // The host part in lower case ("192.168.1.4" of "http://192.168.1.4:8200/x",
  // "fe80::1" of "http://[fe80::1]/x"); nullopt
  // for anything that is not such an address.
  static std::optional<std::string> hostOf(std::string_view url);
  // Whether `url` is such an address and its host is exactly `address`.
  static bool isAt(std::string_view url, std::string_view address);
  // `ref` read against `base` (absolute, "/rooted" or relative to base's folder).
  static std::string resolve(std::string_view base, std::string_view ref);
};

}  // namespace upnp
