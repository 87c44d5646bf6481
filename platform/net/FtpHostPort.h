#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace net {

// An IPv4 address and port as the FTP data-connection commands carry them
// (RFC 959 PORT/PASV, RFC 1639 LPRT, RFC 2428 EPRT/EPSV). Numbers in host
// order; parsing rejects anything out of range rather than wrapping.
struct FtpHostPort {
  uint32_t address = 0;
  uint16_t port = 0;

  // "h1,h2,h3,h4,p1,p2".
  static std::optional<FtpHostPort> parsePort(std::string_view text);
  // "4,4,h1,h2,h3,h4,2,p1,p2" (IPv4 only).
  static std::optional<FtpHostPort> parseLprt(std::string_view text);
  // "<d>1<d>dotted<d>port<d>" with any printable delimiter (IPv4 only).
  static std::optional<FtpHostPort> parseEprt(std::string_view text);
  static std::optional<FtpHostPort> fromSockaddr(const sockaddr_storage& address);

  // "h1,h2,h3,h4,p1,p2", the PASV reply's numbers.
  std::string pasvText() const;
  std::string dotted() const;
  sockaddr_in sockaddr() const;
};

}  // namespace net
