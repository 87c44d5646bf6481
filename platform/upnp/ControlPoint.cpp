#include "platform/upnp/ControlPoint.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "platform/base/Logger.h"
#include "platform/base/UrlText.h"
#include "platform/upnp/DeviceDescription.h"
#include "platform/upnp/DeviceUrl.h"
#include "platform/upnp/HttpExchange.h"
#include "platform/upnp/SsdpMessage.h"

namespace upnp {

namespace {

constexpr base::Logger kLog("upnp/ssdp");
constexpr char kGroup[] = "239.255.255.250";
constexpr uint16_t kPort = 1900;
constexpr size_t kMaxDescription = 256 * 1024;
constexpr auto kDescriptionTimeout = std::chrono::milliseconds(3000);
constexpr auto kRetryFailedAfter = std::chrono::seconds(30);

base::UniqueFd udpSocket(uint16_t port, bool joinGroup) {
  base::UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) return fd;
  const int on = 1;
  setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (joinGroup) setsockopt(fd.get(), SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(port);
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return base::UniqueFd();
  if (joinGroup) {
    ip_mreq group{};
    inet_pton(AF_INET, kGroup, &group.imr_multiaddr);
    group.imr_interface.s_addr = htonl(INADDR_ANY);
    if (setsockopt(fd.get(), IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof group) != 0) return base::UniqueFd();
  } else {
    const unsigned char ttl = 2;
    setsockopt(fd.get(), IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
  }
  return fd;
}

}  // namespace

ControlPoint& ControlPoint::shared() {
  // Never destroyed: the thread runs until the process ends.
  static ControlPoint* point = new ControlPoint();
  return *point;
}

ControlPoint::ControlPoint()
    : notifyFd_(udpSocket(kPort, true)), searchFd_(udpSocket(0, false)), wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  listening_ = notifyFd_.valid();
  if (!listening_) kLog.warn("cannot listen for announcements on port %u; searching only", kPort);
  if (!searchFd_) kLog.error("no socket for searches: %s", strerror(errno));
  thread_ = std::thread([this] { run(); });
}

ControlPoint::~ControlPoint() {
  stopping_ = true;
  const uint64_t one = 1;
  if (::write(wakeFd_.get(), &one, sizeof one) < 0) kLog.warn("cannot wake the discovery thread");
  if (thread_.joinable()) thread_.join();
}

void ControlPoint::setUserAgent(const std::string& product, const std::string& os) {
  std::lock_guard lock(userAgentMutex_);
  userAgent_ = os + " UPnP/1.1 " + product;
}

void ControlPoint::search() {
  std::string text;
  {
    std::lock_guard lock(userAgentMutex_);
    text = SsdpMessage::search(userAgent_);
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(kPort);
  inet_pton(AF_INET, kGroup, &to.sin_addr);
  if (::sendto(searchFd_.get(), text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0)
    kLog.warn("search not sent: %s", strerror(errno));
}

void ControlPoint::run() {
  while (!stopping_) {
    pollfd fds[3] = {{wakeFd_.get(), POLLIN, 0}, {searchFd_.get(), POLLIN, 0}, {notifyFd_.get(), POLLIN, 0}};
    const int ready = ::poll(fds, 3, 1000);
    if (stopping_) break;
    if (ready > 0) {
      if (fds[1].revents & POLLIN) receive(searchFd_.get());
      if (fds[2].revents & POLLIN) receive(notifyFd_.get());
    }
    database_.expire(DeviceDatabase::Clock::now());
  }
}

void ControlPoint::receive(int fd) {
  char buffer[4096];
  for (int i = 0; i < 64 && !stopping_; ++i) {
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t got = ::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
    if (got <= 0) return;
    const auto message = SsdpMessage::parse(std::string_view(buffer, static_cast<size_t>(got)));
    if (!message) continue;
    char address[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &from.sin_addr, address, sizeof address);
    handle(*message, address);
  }
}

void ControlPoint::handle(const SsdpMessage& message, const std::string& from) {
  const std::string udn = message.udn();
  if (message.kind == SsdpMessage::Kind::ByeBye) {
    database_.remove(udn);
    return;
  }
  const auto expires = DeviceDatabase::Clock::now() + std::chrono::seconds(message.maxAge());
  if (database_.refresh(udn, message.header("location"), expires)) return;
  describe(message.header("location"), from, message.maxAge());
}

void ControlPoint::describe(const std::string& location, const std::string& from, int maxAge) {
  const auto now = DeviceDatabase::Clock::now();
  if (auto it = failed_.find(location); it != failed_.end()) {
    if (it->second > now) return;
    failed_.erase(it);
  }
  // A LOCATION is only ever read from the address that sent it: an answer
  // cannot make us fetch from a third party.
  if (!DeviceUrl::isAt(location, from)) {
    kLog.info("ignored a LOCATION away from its sender %s: %s", from.c_str(), base::url::withoutCredentials(location).c_str());
    failed_[location] = now + kRetryFailedAfter;
    return;
  }
  HttpExchange request;
  request.url = location;
  request.timeout = kDescriptionTimeout;
  request.maxBytes = kMaxDescription;
  const HttpExchange::Reply reply = request.perform();
  std::optional<Device> device = reply.ok() ? DeviceDescription::parse(reply.body, location, from) : std::nullopt;
  if (!device) {
    kLog.info("no device description at %s: %s", location.c_str(), reply.error.empty() ? "not a description" : reply.error.c_str());
    failed_[location] = now + kRetryFailedAfter;
    return;
  }
  kLog.debug("found %s (%s) at %s", device->friendlyName.c_str(), device->deviceType.c_str(), from.c_str());
  database_.add(std::make_shared<const Device>(std::move(*device)), now + std::chrono::seconds(maxAge));
}

}  // namespace upnp
