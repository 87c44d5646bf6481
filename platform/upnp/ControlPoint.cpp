#include "platform/upnp/ControlPoint.h"

#include <arpa/inet.h>
#include <glib-unix.h>
#include <libgupnp/gupnp.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/base/Logger.h"
#include "platform/base/UniqueFd.h"
#include "platform/base/UrlText.h"
#include "platform/upnp/DeviceUrl.h"
#include "platform/upnp/HttpExchange.h"
#include "platform/upnp/PropertySet.h"
#include "platform/upnp/ReplyCap.h"

namespace upnp {

namespace {

constexpr base::Logger kLog("upnp/ssdp");
constexpr char kRootDevices[] = "upnp:rootdevice";
constexpr auto kSubscribeTimeout = std::chrono::milliseconds(3000);
constexpr unsigned kRenewEverySeconds = 60;
constexpr int kAskedTimeoutSeconds = 1800;
constexpr base::Logger kEventLog("upnp/gena");

// Our address on the interface that reaches `address` (no datagram is sent).
std::string localAddressFacing(const std::string& address) {
  base::UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(1900);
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

std::string taken(char* text) {
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

// An announcement or a search answer is only followed when every address
// it gives (LOCATION, and AL for the few that send one) is plain HTTP on
// the host that sent it, with no user name or password: otherwise GUPnP
// would fetch from a third party, or keep a password in a device's
// address. Runs before GUPnP's own handlers of the message, which it
// stops.
void screenMessage(GSSDPClient* client, const char* from, guint, gint, SoupMessageHeaders* headers, gpointer) {
  for (const char* name : {"Location", "AL"}) {
    const char* value = soup_message_headers_get_one(headers, name);
    if (!value) continue;
    std::string text(value);
    if (std::strcmp(name, "AL") == 0) {
      // "<url1><url2>": every one must pass.
      bool allHere = true;
      for (size_t open = text.find('<'); open != std::string::npos && allHere; open = text.find('<', open + 1)) {
        const size_t close = text.find('>', open);
        allHere = close != std::string::npos && DeviceUrl::isAt(text.substr(open + 1, close - open - 1), from);
      }
      if (allHere) continue;
    } else if (DeviceUrl::isAt(text, from)) {
      continue;
    }
    kLog.info("ignored an address away from its sender %s: %s", from, base::url::withoutCredentials(text).c_str());
    g_signal_stop_emission_by_name(client, "message-received");
    return;
  }
}

}  // namespace

ControlPoint& ControlPoint::shared() {
  // Never destroyed: the thread runs until the process ends.
  static ControlPoint* point = new ControlPoint();
  return *point;
}

ControlPoint::ControlPoint() : context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE)) {
  thread_ = std::thread([this] { run(); });
}

ControlPoint::~ControlPoint() {
  post([this] { g_main_loop_quit(loop_); });
  if (thread_.joinable()) thread_.join();
  g_main_loop_unref(loop_);
  g_main_context_unref(context_);
}

void ControlPoint::post(std::function<void()> task) {
  auto* heap = new std::function<void()>(std::move(task));
  g_main_context_invoke_full(
      context_, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void ControlPoint::run() {
  g_main_context_push_thread_default(context_);
  // Contexts for every interface and both IP families; the manager makes
  // and drops them as networks come and go.
  manager_ = gupnp_context_manager_create_full(GSSDP_UDA_VERSION_1_0, G_SOCKET_FAMILY_INVALID, 0);
  g_signal_connect(manager_, "context-unavailable",
                   G_CALLBACK(+[](GUPnPContextManager*, GUPnPContext* context, gpointer self) {
                     auto& contexts = static_cast<ControlPoint*>(self)->contexts_;
                     contexts.erase(std::remove(contexts.begin(), contexts.end(), context), contexts.end());
                   }),
                   this);
  g_signal_connect(manager_, "context-available",
                   G_CALLBACK(+[](GUPnPContextManager*, GUPnPContext* context, gpointer self) {
                     static_cast<ControlPoint*>(self)->contextAvailable(context);
                   }),
                   this);
  GSource* events = g_unix_fd_source_new(events_.fd(), G_IO_IN);
  g_source_set_callback(events,
                        // A descriptor source calls its callback with the descriptor and
                        // condition first; GLib's own cast.
                        G_SOURCE_FUNC(+[](gint, GIOCondition, gpointer self) -> gboolean {
                          static_cast<ControlPoint*>(self)->serveEvents();
                          return G_SOURCE_CONTINUE;
                        }),
                        this, nullptr);
  g_source_attach(events, context_);
  GSource* renewal = g_timeout_source_new_seconds(kRenewEverySeconds);
  g_source_set_callback(
      renewal,
      +[](gpointer self) -> gboolean {
        static_cast<ControlPoint*>(self)->renewSubscriptions(DeviceDatabase::Clock::now());
        return G_SOURCE_CONTINUE;
      },
      this, nullptr);
  g_source_attach(renewal, context_);

  g_main_loop_run(loop_);

  g_source_destroy(renewal);
  g_source_unref(renewal);
  g_source_destroy(events);
  g_source_unref(events);
  for (auto& [udn, proxies] : proxies_)
    for (auto* proxy : proxies) g_object_unref(proxy);
  proxies_.clear();
  g_object_unref(manager_);
  manager_ = nullptr;
  g_main_context_pop_thread_default(context_);
}

void ControlPoint::contextAvailable(GUPnPContext* context) {
  contexts_.push_back(context);
  // Connected before the control point exists, so it runs before the
  // control point's own handler and can stop a message from reaching it.
  g_signal_connect(context, "message-received", G_CALLBACK(&screenMessage), nullptr);
  // Devices are on the local network: a proxy the environment names is
  // never theirs.
  soup_session_set_proxy_resolver(gupnp_context_get_session(context), nullptr);
  ReplyCap::attach(gupnp_context_get_session(context));
  {
    std::lock_guard lock(userAgentMutex_);
    gssdp_client_set_server_id(GSSDP_CLIENT(context), userAgent_.c_str());
  }
  GUPnPControlPoint* point = gupnp_control_point_new(context, kRootDevices);
  g_signal_connect(point, "device-proxy-available",
                   G_CALLBACK(+[](GUPnPControlPoint*, GUPnPDeviceProxy* proxy, gpointer self) {
                     static_cast<ControlPoint*>(self)->deviceAvailable(proxy);
                   }),
                   this);
  g_signal_connect(point, "device-proxy-unavailable",
                   G_CALLBACK(+[](GUPnPControlPoint*, GUPnPDeviceProxy* proxy, gpointer self) {
                     static_cast<ControlPoint*>(self)->deviceUnavailable(proxy);
                   }),
                   this);
  gssdp_resource_browser_set_active(GSSDP_RESOURCE_BROWSER(point), TRUE);
  // The manager keeps the control point for as long as its network lasts.
  gupnp_context_manager_manage_control_point(manager_, point);
  g_object_unref(point);
  kLog.debug("searching on %s (%s)", gssdp_client_get_interface(GSSDP_CLIENT(context)),
             gssdp_client_get_host_ip(GSSDP_CLIENT(context)));
}

void ControlPoint::deviceAvailable(GUPnPDeviceProxy* proxy) {
  GUPnPDeviceInfo* info = GUPNP_DEVICE_INFO(proxy);
  const char* udn = gupnp_device_info_get_udn(info);
  const char* location = gupnp_device_info_get_location(info);
  const char* type = gupnp_device_info_get_device_type(info);
  const auto host = DeviceUrl::hostOf(location ? location : "");
  if (!udn || !type || !host) return;
  if (ReplyCap::wasCut(location)) {
    kLog.info("%s: its description was too long; not taken", udn);
    return;
  }
  auto& known = proxies_[udn];
  known.push_back(GUPNP_DEVICE_PROXY(g_object_ref(proxy)));
  if (known.size() > 1) return;  // the same device on another network

  Device device;
  device.friendlyName = taken(gupnp_device_info_get_friendly_name(info));
  device.deviceType = type;
  device.UDN = udn;
  device.location = location;
  device.address = *host;
  GList* services = gupnp_device_info_list_services(info);
  for (GList* item = services; item; item = item->next) {
    GUPnPServiceInfo* serviceInfo = GUPNP_SERVICE_INFO(item->data);
    Service service;
    const char* serviceType = gupnp_service_info_get_service_type(serviceInfo);
    service.serviceType = serviceType ? serviceType : "";
    service.controlURL = taken(gupnp_service_info_get_control_url(serviceInfo));
    service.eventSubURL = taken(gupnp_service_info_get_event_subscription_url(serviceInfo));
    service.SCPDURL = taken(gupnp_service_info_get_scpd_url(serviceInfo));
    // Nothing is ever sent to a service away from the device's own host.
    if (DeviceUrl::isAt(service.controlURL, device.address) && !service.serviceType.empty()) {
      if (!DeviceUrl::isAt(service.eventSubURL, device.address)) service.eventSubURL.clear();
      if (!DeviceUrl::isAt(service.SCPDURL, device.address)) service.SCPDURL.clear();
      device.services.push_back(std::move(service));
    }
  }
  g_list_free_full(services, g_object_unref);
  kLog.debug("found %s (%s) at %s", device.friendlyName.c_str(), device.deviceType.c_str(), device.address.c_str());
  database_.add(std::make_shared<const Device>(std::move(device)), DeviceDatabase::Clock::time_point::max());
}

void ControlPoint::deviceUnavailable(GUPnPDeviceProxy* proxy) {
  const char* udn = gupnp_device_info_get_udn(GUPNP_DEVICE_INFO(proxy));
  auto it = udn ? proxies_.find(udn) : proxies_.end();
  if (it == proxies_.end()) return;
  auto& known = it->second;
  for (auto p = known.begin(); p != known.end(); ++p) {
    if (*p != proxy) continue;
    g_object_unref(*p);
    known.erase(p);
    break;
  }
  if (!known.empty()) return;  // still reached on another network
  proxies_.erase(it);
  database_.remove(udn);
}

void ControlPoint::setUserAgent(const std::string& product, const std::string& os) {
  std::lock_guard lock(userAgentMutex_);
  userAgent_ = os + " UPnP/1.1 " + product;
}

void ControlPoint::search() {
  post([this] {
    if (!manager_) return;
    {
      std::lock_guard lock(userAgentMutex_);
      for (GUPnPContext* context : contexts_) gssdp_client_set_server_id(GSSDP_CLIENT(context), userAgent_.c_str());
    }
    gupnp_context_manager_rescan_control_points(manager_);
  });
}

GUPnPServiceProxy* ControlPoint::serviceProxy(const Device& device, std::string_view type) {
  auto it = proxies_.find(device.UDN);
  if (it == proxies_.end() || it->second.empty() || !device.service(type)) return nullptr;
  GUPnPServiceInfo* info =
      gupnp_device_info_get_service(GUPNP_DEVICE_INFO(it->second.front()), std::string(type).c_str());
  if (!info) return nullptr;
  // The description's own reading of the address (its URLBase) must agree
  // with what was checked.
  char* control = gupnp_service_info_get_control_url(info);
  const bool here = control && DeviceUrl::isAt(control, device.address);
  g_free(control);
  if (!here) g_object_unref(info);
  return here ? GUPNP_SERVICE_PROXY(info) : nullptr;
}

void ControlPoint::serveEvents() {
  events_.serve([this](const EventReceiver::Request& r) { return handleNotify(r); });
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
