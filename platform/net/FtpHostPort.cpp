/*
 * Converts between the text forms of FTP address commands and a host-order IPv4 address and port.
 * PORT and LPRT both use byteList, which accepts only comma-separated decimals 0..255 with spaces
 * allowed around them. They also share fromBytes, which packs four address bytes and two port
 * bytes. EPRT is split on its own delimiter and read with inet_pton. fromSockaddr accepts IPv4 and
 * IPv4-mapped IPv6 addresses; pasvText, dotted and sockaddr write the value back out.
 */
#include "platform/net/FtpHostPort.h"

#include <arpa/inet.h>

#include <charconv>
#include <vector>

namespace net {

namespace {

// Comma-separated decimal numbers, each 0..255; nullopt on anything else.
std::optional<std::vector<unsigned>> byteList(std::string_view text) {
  std::vector<unsigned> out;
  size_t pos = 0;
  while (true) {
    size_t end = text.find(',', pos);
    std::string_view item = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    unsigned value = 0;
    auto [p, ec] = std::from_chars(item.data(), item.data() + item.size(), value);
    // The whole item must be consumed, so "1a", "-1", "" and "256" are all rejected.
    if (item.empty() || ec != std::errc() || p != item.data() + item.size() || value > 255) return std::nullopt;
    out.push_back(value);
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }
  return out;
}

FtpHostPort fromBytes(const unsigned* h, const unsigned* p) {
  FtpHostPort hp;
  // Bytes 192,168,1,2 give 0xC0A80102; port bytes 4,1 give 4*256+1 = 1025.
  hp.address = (h[0] << 24) | (h[1] << 16) | (h[2] << 8) | h[3];
  hp.port = static_cast<uint16_t>((p[0] << 8) | p[1]);
  return hp;
}

}  // namespace

std::optional<FtpHostPort> FtpHostPort::parsePort(std::string_view text) {
  auto bytes = byteList(text);
  if (!bytes || bytes->size() != 6) return std::nullopt;
  // The first four numbers are the address and the last two the port.
  return fromBytes(bytes->data(), bytes->data() + 4);
}

std::optional<FtpHostPort> FtpHostPort::parseLprt(std::string_view text) {
  auto bytes = byteList(text);
  if (!bytes || bytes->size() != 9) return std::nullopt;
  const auto& b = *bytes;
  // Family 4 and address length 4 come first, then four address bytes at 2..5, port length 2 at 6,
  // and the port bytes at 7..8.
  if (b[0] != 4 || b[1] != 4 || b[6] != 2) return std::nullopt;
  return fromBytes(b.data() + 2, b.data() + 7);
}

std::optional<FtpHostPort> FtpHostPort::parseEprt(std::string_view text) {
  if (text.size() < 4) return std::nullopt;
  const char d = text.front();
  if (d < 33 || d > 126 || text.back() != d) return std::nullopt;
  std::vector<std::string_view> fields;
  size_t pos = 1;
  while (pos < text.size()) {
    size_t end = text.find(d, pos);
    fields.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  // "1" is EPRT's IPv4 family.
  if (fields.size() != 3 || fields[0] != "1") return std::nullopt;
  const std::string host(fields[1]);
  in_addr addr{};
  if (inet_pton(AF_INET, host.c_str(), &addr) != 1) return std::nullopt;
  unsigned port = 0;
  auto [p, ec] = std::from_chars(fields[2].data(), fields[2].data() + fields[2].size(), port);
  if (fields[2].empty() || ec != std::errc() || p != fields[2].data() + fields[2].size() || port == 0 || port > 65535)
    return std::nullopt;
  // inet_pton yields network order; ntohl turns it into host order.
  return FtpHostPort{ntohl(addr.s_addr), static_cast<uint16_t>(port)};
}

std::optional<FtpHostPort> FtpHostPort::fromSockaddr(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET) {
    const auto& in = reinterpret_cast<const sockaddr_in&>(address);
    return FtpHostPort{ntohl(in.sin_addr.s_addr), ntohs(in.sin_port)};
  }
  if (address.ss_family == AF_INET6) {
    // An IPv4 peer seen through a dual-stack socket.
    const auto& in6 = reinterpret_cast<const sockaddr_in6&>(address);
    // A plain IPv6 peer yields nullopt.
    if (!IN6_IS_ADDR_V4MAPPED(&in6.sin6_addr)) return std::nullopt;
    // The last four bytes of a mapped address are the IPv4 address.
    const uint8_t* b = in6.sin6_addr.s6_addr + 12;
    return FtpHostPort{(uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3],
                       ntohs(in6.sin6_port)};
  }
  return std::nullopt;
}

std::string FtpHostPort::pasvText() const {
  // Address 0x0A000005 with port 50123 gives "10,0,0,5,195,203", since 195*256+203 = 50123.
  return std::to_string(address >> 24) + "," + std::to_string((address >> 16) & 255) + "," +
         std::to_string((address >> 8) & 255) + "," + std::to_string(address & 255) + "," + std::to_string(port >> 8) +
         "," + std::to_string(port & 255);
}

std::string FtpHostPort::dotted() const {
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 255) + "." +
         std::to_string((address >> 8) & 255) + "." + std::to_string(address & 255);
}

sockaddr_in FtpHostPort::sockaddr() const {
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_addr.s_addr = htonl(address);
  in.sin_port = htons(port);
  return in;
}

}  // namespace net
