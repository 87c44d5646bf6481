/*
 * Answers which IPv4 address this machine can be reached at. If a replacement function has been
 * set, its answer is used; otherwise the system's interface list is walked and the first IPv4
 * address of an interface that is up and not a loopback is returned as dotted text. A single mutex
 * guards the replaceable function.
 */
#include "platform/net/InterfaceAddress.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <memory>
#include <mutex>

namespace net {

namespace {

std::mutex sourceMutex;
InterfaceAddress::Source& source() {
  static InterfaceAddress::Source s;
  return s;
}

std::optional<std::string> fromSystem() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return std::nullopt;
  std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> owner(list, &freeifaddrs);
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
    if ((i->ifa_flags & IFF_LOOPBACK) || !(i->ifa_flags & IFF_UP)) continue;
    char text[INET_ADDRSTRLEN];
    const auto* in = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
    if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) return std::string(text);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> InterfaceAddress::firstNonLoopbackIPv4() {
  Source s;
  {
    std::lock_guard lock(sourceMutex);
    // The function is copied while the lock is held and called after the lock is released, so a
    // slow source holds no other caller up and may call setSource itself.
    s = source();
  }
  return s ? s() : fromSystem();
}

void InterfaceAddress::setSource(Source s) {
  std::lock_guard lock(sourceMutex);
  source() = std::move(s);
}

}  // namespace net
