#pragma once

#include <functional>
#include <optional>
#include <string>

namespace net {

// The address a person types into another machine to reach this one: the
// first IPv4 address of an interface that is up and not a loopback, in the
// system's interface order.
class InterfaceAddress {
 public:
  InterfaceAddress() = delete;

  using Source = std::function<std::optional<std::string>()>;

  // Dotted decimal, or nullopt when there is none.
  static std::optional<std::string> firstNonLoopbackIPv4();
  // Replaces the system as the answer's source; an empty function goes back
  // to the system. For tests.
  static void setSource(Source source);
};

}  // namespace net
