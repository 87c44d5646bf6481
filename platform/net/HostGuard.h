#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/HttpRequest.h"

namespace net {

// Who may talk to the upload server, judged per request from its header.
//   - Host must name the server itself: one of its own IPv4 addresses (the
//     one the request came in on, or any of the machine's interfaces) or one
//     of its names ("localhost", the advertised ".local" name), with the
//     server's port (no port: 80). A site whose name was made to point here
//     (DNS rebinding) is refused, and with it everything it could read.
//   - A request that changes something (any method but GET and HEAD) that
//     says where it comes from must come from a page of the server itself:
//     Origin, or without it Referer, must be "http://" and such a host.
//     Origin "null" (a sandboxed or local page) is another site. A request
//     with neither (curl, scripts) is let through: browsers send Origin
//     with every such request.
class HostGuard {
 public:
  // localAddress: the server's address the connection came in on (dotted);
  // names: the server's host names, any letter case, trailing dot or not.
  HostGuard(uint16_t port, std::string localAddress, std::vector<std::string> names);

  bool acceptsHost(std::string_view host) const;
  bool acceptsSource(const HttpRequest& request) const;
  static bool changesState(std::string_view method) { return method != "GET" && method != "HEAD"; }

  // The machine's IPv4 interface addresses, dotted.
  static std::vector<std::string> interfaceAddresses();

 private:
  // "host[:port]" naming this server.
  bool isOwnAuthority(std::string_view authority) const;

  uint16_t port_;
  std::string localAddress_;
  std::vector<std::string> names_;  // lower-case, without a trailing dot
};

}  // namespace net
