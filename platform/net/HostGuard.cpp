/*
 * Decides whether an HTTP request is addressed to this server and, for methods that change state,
 * whether it comes from one of the server's pages. Both checks end in isOwnAuthority. It splits
 * host from port and compares the lower-cased host, without its trailing dot, against the
 * connection's local address and the configured names. Only for a dotted IPv4 literal does it go
 * on to ask the machine's interfaces. acceptsSource first cuts the authority out of Origin or,
 * failing that, Referer.
 */
#include "platform/net/HostGuard.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <algorithm>
#include <charconv>
#include <memory>

#include "platform/base/StringUtil.h"

namespace net {
namespace {

// Byte-wise ASCII lowering; the unsigned char cast keeps tolower defined for bytes above 127.
std::string lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string withoutTrailingDot(std::string name) {
  if (!name.empty() && name.back() == '.') name.pop_back();
  return name;
}

}  // namespace

// Names are normalized once here so isOwnAuthority compares plain strings: "Box.Local." is stored
// as "box.local", and empty names are dropped.
HostGuard::HostGuard(uint16_t port, std::string localAddress, std::vector<std::string> names)
    : port_(port), localAddress_(std::move(localAddress)) {
  for (auto& n : names) {
    if (!n.empty()) names_.push_back(withoutTrailingDot(lowered(n)));
  }
}

std::vector<std::string> HostGuard::interfaceAddresses() {
  std::vector<std::string> out;
  ifaddrs* list = nullptr;
  // When the list cannot be read, no interface address is known, and only the names and the local
  // address can match.
  if (getifaddrs(&list) != 0) return out;
  // The owner frees the list on every return path.
  std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> owner(list, &freeifaddrs);
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    // Entries without an address and non-IPv4 families are skipped.
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN];
    if (inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr, text, sizeof text))
      out.emplace_back(text);
  }
  return out;
}

bool HostGuard::isOwnAuthority(std::string_view authority) const {
  // An IPv6 literal cannot be ours: the server listens on IPv4 only.
  if (authority.empty() || authority.front() == '[') return false;
  std::string_view host = authority;
  // Without a colon the port defaults to 80, so "box.local" alone matches only a server on port
  // 80.
  uint16_t port = 80;
  // rfind takes the last colon; IPv6 literals were refused above, so this colon separates the
  // port.
  if (const size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    const std::string_view digits = authority.substr(colon + 1);
    // The digits must be present, fit in uint16_t and fill the rest, so "host:", "host:8o" and
    // "host:70000" are all refused.
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) return false;
  }
  if (port != port_ || host.empty()) return false;
  const std::string name = withoutTrailingDot(lowered(host));
  // For example, "LOCALHOST.:8080" on a server at port 8080 becomes "localhost" and matches that
  // name.
  if (name == localAddress_ || std::find(names_.begin(), names_.end(), name) != names_.end()) return true;
  in_addr parsed{};
  if (inet_pton(AF_INET, name.c_str(), &parsed) != 1) return false;  // only a dotted address from here
  // Interfaces are read on each call, so an address the machine gains while running also matches.
  const auto addresses = interfaceAddresses();
  return std::find(addresses.begin(), addresses.end(), name) != addresses.end();
}

// Whitespace around the Host value is trimmed before parsing; a missing Host arrives as "" and is
// refused.
bool HostGuard::acceptsHost(std::string_view host) const { return isOwnAuthority(base::str::trim(host)); }

bool HostGuard::acceptsSource(const HttpRequest& request) const {
  // GET and HEAD pass without a source check.
  if (!changesState(request.method)) return true;
  std::optional<std::string> source = request.header("origin");
  bool isOrigin = true;
  if (!source) {
    source = request.header("referer");
    isOrigin = false;
  }
  if (!source) return true;
  const std::string_view text = base::str::trim(*source);
  constexpr std::string_view kScheme = "http://";
  if (text.size() <= kScheme.size() || !base::str::equalsIgnoringCase(text.substr(0, kScheme.size()), kScheme))
    return false;
  std::string_view authority = text.substr(kScheme.size());
  const size_t end = authority.find_first_of("/?#");
  if (end != std::string_view::npos) {
    if (isOrigin) return false;  // an origin is scheme and authority alone
    authority = authority.substr(0, end);
  }
  // A user name in front of the host is no part of a page's own address.
  if (authority.find('@') != std::string_view::npos) return false;
  return isOwnAuthority(authority);
}

}  // namespace net
