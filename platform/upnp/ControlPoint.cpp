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
#include "platform/upnp/PropertySet.h"
#include "platform/upnp/SsdpMessage.h"

namespace upnp {

namespace {

constexpr base::Logger kLog("upnp/ssdp");
constexpr char kGroup[] = "239.255.255.250";
constexpr uint16_t kPort = 1900;
constexpr size_t kMaxDescription = 256 * 1024;
constexpr auto kDescriptionTimeout = std::chrono::milliseconds(3000);
constexpr auto kRetryFailedAfter = std::chrono::seconds(30);
constexpr auto kSubscribeTimeout = std::chrono::milliseconds(3000);
constexpr auto kRenewEvery = std::chrono::seconds(60);
constexpr int kAskedTimeoutSeconds = 1800;
constexpr base::Logger kEventLog("upnp/gena");

// Our address on the interface that reaches `address` (no datagram is sent).
std::string localAddressFacing(const std::string& address) {
  base::UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(kPort);
  if (!fd || inet_pton(AF_INET, address.c_str(), &to.sin_addr) != 1 ||
      ::connect(fd.get(), reinterpret_cast<sockaddr*>(&to), sizeof to) != 0)
    return std::string();
  sockaddr_in local{};
  socklen_t length = sizeof local;
  if (::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&local), &length) != 0) return std::string();
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &local.sin_addr, text, sizeof text);
  return text;
}

// "Second-N" as N; anything else (even "infinite") as what we asked for.
int timeoutSeconds(const std::string& header) {
  constexpr std::string_view prefix = "Second-";
  if (header.size() <= prefix.size() || header.compare(0, prefix.size(), prefix) != 0) return kAskedTimeoutSeconds;
  int seconds = 0;
  for (char c : header.substr(prefix.size())) {
    if (c < '0' || c > '9' || seconds > 86400) return kAskedTimeoutSeconds;
    seconds = seconds * 10 + (c - '0');
  }
  return seconds > 0 ? seconds : kAskedTimeoutSeconds;
}

HttpExchange subscribeRequest(const std::string& url, std::vector<std::string> headers) {
  HttpExchange request;
  request.url = url;
  request.method = "SUBSCRIBE";
  request.headers = std::move(headers);
  request.headers.push_back("TIMEOUT: Second-" + std::to_string(kAskedTimeoutSeconds));
  request.timeout = kSubscribeTimeout;
  request.maxBytes = 16 * 1024;
  return request;
}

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
    : notifyFd_(udpSocket(kPort, true)),
      searchFd_(udpSocket(0, false)),
      wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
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

void ControlPoint::post(std::function<void()> task) {
  {
    std::lock_guard lock(tasksMutex_);
    tasks_.push_back(std::move(task));
  }
  const uint64_t one = 1;
  if (::write(wakeFd_.get(), &one, sizeof one) < 0) kLog.warn("cannot wake the control point's thread");
}

void ControlPoint::runTasks() {
  uint64_t count = 0;
  if (::read(wakeFd_.get(), &count, sizeof count) < 0 && errno != EAGAIN) kLog.warn("wake-up not read");
  std::vector<std::function<void()>> tasks;
  {
    std::lock_guard lock(tasksMutex_);
    tasks.swap(tasks_);
  }
  for (auto& task : tasks) {
    if (stopping_) return;
    task();
  }
}

void ControlPoint::run() {
  while (!stopping_) {
    pollfd fds[4] = {{wakeFd_.get(), POLLIN, 0},
                     {searchFd_.get(), POLLIN, 0},
                     {notifyFd_.get(), POLLIN, 0},
                     {events_.fd(), POLLIN, 0}};
    const int ready = ::poll(fds, 4, 1000);
    if (stopping_) break;
    if (ready > 0) {
      if (fds[0].revents & POLLIN) runTasks();
      if (fds[1].revents & POLLIN) receive(searchFd_.get());
      if (fds[2].revents & POLLIN) receive(notifyFd_.get());
      if (fds[3].revents & POLLIN) events_.serve([this](const EventReceiver::Request& r) { return handleNotify(r); });
    }
    const auto now = DeviceDatabase::Clock::now();
    database_.expire(now);
    if (now >= nextRenewal_) {
      renewSubscriptions(now);
      nextRenewal_ = now + kRenewEvery;
    }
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
    kLog.info("ignored a LOCATION away from its sender %s: %s", from.c_str(),
              base::url::withoutCredentials(location).c_str());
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
    kLog.info("no device description at %s: %s", location.c_str(),
              reply.error.empty() ? "not a description" : reply.error.c_str());
    failed_[location] = now + kRetryFailedAfter;
    return;
  }
  kLog.debug("found %s (%s) at %s", device->friendlyName.c_str(), device->deviceType.c_str(), from.c_str());
  database_.add(std::make_shared<const Device>(std::move(*device)), now + std::chrono::seconds(maxAge));
}

const Service* ControlPoint::service(const Device& device, std::string_view type) {
  const Service* found = device.service(type);
  if (found && !found->eventSubURL.empty() && !found->events->subscribeAsked.exchange(true))
    post([this, service = *found, address = device.address] { subscribe(service, address); });
  return found;
}

void ControlPoint::subscribe(const Service& service, const std::string& address) {
  const std::string local = localAddressFacing(address);
  if (local.empty() || events_.port() == 0) {
    kEventLog.warn("no way for events from %s to reach us", address.c_str());
    return;
  }
  const auto reply = subscribeRequest(service.eventSubURL,
                                      {"CALLBACK: <http://" + local + ":" + std::to_string(events_.port()) + "/Event>",
                                       "NT: upnp:event"})
                         .perform();
  const auto sid = reply.headers.find("sid");
  if (!reply.ok() || sid == reply.headers.end() || sid->second.empty()) {
    kEventLog.info("subscription to %s refused: %s", service.eventSubURL.c_str(),
                   reply.error.empty() ? std::to_string(reply.status).c_str() : reply.error.c_str());
    return;
  }
  Subscription subscription;
  subscription.service = service;
  subscription.address = address;
  subscription.timeoutSeconds = timeoutSeconds(reply.headers.count("timeout") ? reply.headers.at("timeout") : "");
  subscription.since = DeviceDatabase::Clock::now();
  subscription.expires = subscription.since + std::chrono::seconds(subscription.timeoutSeconds);
  std::lock_guard lock(subscriptionsMutex_);
  subscriptions_[sid->second] = std::move(subscription);
}

void ControlPoint::unsubscribe(const Service& service) {
  service.events->subscribeAsked = false;
  post([this, service] { endSubscriptions(service); });
}

void ControlPoint::endSubscriptions(const Service& service) {
  std::vector<std::string> sids;
  {
    std::lock_guard lock(subscriptionsMutex_);
    std::erase_if(subscriptions_, [&](const auto& entry) {
      if (entry.second.service.events != service.events) return false;
      sids.push_back(entry.first);
      return true;
    });
  }
  for (const auto& sid : sids) {
    HttpExchange request;
    request.url = service.eventSubURL;
    request.method = "UNSUBSCRIBE";
    request.headers = {"SID: " + sid};
    request.timeout = kSubscribeTimeout;
    request.maxBytes = 16 * 1024;
    if (!request.perform().ok()) kEventLog.debug("%s not unsubscribed; it runs out by itself", sid.c_str());
  }
}

size_t ControlPoint::subscriptionCount() const {
  std::lock_guard lock(subscriptionsMutex_);
  return subscriptions_.size();
}

void ControlPoint::renewSubscriptions(DeviceDatabase::Clock::time_point now) {
  std::map<std::string, Subscription> due;
  {
    std::lock_guard lock(subscriptionsMutex_);
    std::erase_if(subscriptions_, [now](const auto& entry) { return entry.second.expires <= now; });
    for (const auto& [sid, subscription] : subscriptions_)
      if (now - subscription.since >= std::chrono::seconds(subscription.timeoutSeconds) / 2)
        due.emplace(sid, subscription);
  }
  for (auto& [sid, subscription] : due) {
    const auto reply = subscribeRequest(subscription.service.eventSubURL, {"SID: " + sid}).perform();
    std::lock_guard lock(subscriptionsMutex_);
    auto it = subscriptions_.find(sid);
    if (it == subscriptions_.end()) continue;
    if (!reply.ok()) {
      kEventLog.info("subscription %s not renewed; dropped", sid.c_str());
      subscriptions_.erase(it);
      continue;
    }
    it->second.timeoutSeconds = timeoutSeconds(reply.headers.count("timeout") ? reply.headers.at("timeout") : "");
    it->second.since = now;
    it->second.expires = now + std::chrono::seconds(it->second.timeoutSeconds);
  }
}

int ControlPoint::handleNotify(const EventReceiver::Request& request) {
  if (request.method != "NOTIFY" || request.path != "/Event") return 400;
  if (request.header("nt") != "upnp:event" || request.header("nts") != "upnp:propchange") return 412;
  std::optional<Service> service;
  {
    std::lock_guard lock(subscriptionsMutex_);
    auto it = subscriptions_.find(request.header("sid"));
    // Only the subscribed device may speak for its subscription.
    if (it != subscriptions_.end() && it->second.address == request.from &&
        it->second.expires > DeviceDatabase::Clock::now())
      service = it->second.service;
  }
  if (!service) {
    kEventLog.info("event from %s for no subscription of ours", request.from.c_str());
    return 412;
  }
  const auto changed = PropertySet::parse(request.body);
  if (!changed) {
    kEventLog.info("unreadable event from %s", request.from.c_str());
    return 400;
  }
  service->events->notify(*service, *changed);
  return 200;
}

}  // namespace upnp
