#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace upnp {

// One SSDP datagram: an announcement ("NOTIFY * HTTP/1.1") or an answer
// to a search ("HTTP/1.1 200 OK"), headers by lower-case name.
struct SsdpMessage {
  enum class Kind { Alive, ByeBye, SearchReply };
  Kind kind = Kind::Alive;
  std::map<std::string, std::string> headers;

  std::string header(const std::string& lowerName) const;
  // The device's UDN: USN up to "::" ("uuid:x::upnp:rootdevice" -> "uuid:x").
  std::string udn() const;
  // CACHE-CONTROL max-age in seconds, clamped to [30, 86400]; 1800 when absent.
  int maxAge() const;

  // nullopt for anything that is neither an announcement nor a search answer.
  static std::optional<SsdpMessage> parse(std::string_view datagram);
  // The search the control point sends.
  static std::string search(const std::string& userAgent);
};

}  // namespace upnp
