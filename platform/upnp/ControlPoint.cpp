#include "platform/upnp/ControlPoint.h"

#include <libgupnp/gupnp.h>
#include <libsoup/soup.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/base/Logger.h"
#include "platform/base/UrlText.h"
#include "platform/upnp/DeviceUrl.h"
#include "platform/upnp/PropertySet.h"
#include "platform/upnp/ReplyCap.h"

namespace upnp {

namespace {

constexpr base::Logger kLog("upnp/ssdp");
constexpr char kRootDevices[] = "upnp:rootdevice";
constexpr base::Logger kEventLog("upnp/gena");
// An event notification's body; a bigger one is refused.
constexpr size_t kMaxEvent = 64 * 1024;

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
  {
    std::lock_guard lock(postedMutex_);
    posted_.push_back(std::move(task));
  }
  g_main_context_invoke_full(
      context_, G_PRIORITY_DEFAULT,
      [](gpointer self) -> gboolean {
        static_cast<ControlPoint*>(self)->runPosted();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

void ControlPoint::runPosted() {
  std::deque<std::function<void()>> tasks;
  {
    std::lock_guard lock(postedMutex_);
    tasks.swap(posted_);
  }
  for (auto& task : tasks) task();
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
  g_main_loop_run(loop_);

  std::vector<const ServiceEvents*> subscribed;
  {
    std::lock_guard lock(subscriptionsMutex_);
    for (const auto& entry : subscriptions_) subscribed.push_back(entry.first);
  }
  for (const auto* events : subscribed) endSubscription(events);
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
  g_signal_connect(gupnp_context_get_session(context), "request-queued", G_CALLBACK(&ControlPoint::trackSubscription),
                   this);
  g_signal_connect(gupnp_context_get_server(context), "request-started",
                   G_CALLBACK(+[](SoupServer*, SoupServerMessage* message, gpointer) {
                     g_signal_connect(message, "got-headers", G_CALLBACK(&ControlPoint::screenNotifyLength), nullptr);
                   }),
                   nullptr);
  g_signal_connect(gupnp_context_get_server(context), "request-read", G_CALLBACK(&ControlPoint::screenNotify), this);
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
  database_.add(std::make_shared<const Device>(std::move(device)));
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

const Service* ControlPoint::service(const Device& device, std::string_view type) {
  const Service* found = device.service(type);
  if (found && !found->eventSubURL.empty() && !found->events->subscribeAsked.exchange(true))
    post([this, service = *found, device] { subscribe(service, device); });
  return found;
}

void ControlPoint::subscribe(const Service& service, const Device& device) {
  GUPnPServiceProxy* proxy = serviceProxy(device, service.serviceType);
  char* events = proxy ? gupnp_service_info_get_event_subscription_url(GUPNP_SERVICE_INFO(proxy)) : nullptr;
  const bool here = events && DeviceUrl::isAt(events, device.address);
  g_free(events);
  if (!here) {
    kEventLog.info("no events from %s: gone, or its event address is elsewhere", device.friendlyName.c_str());
    if (proxy) g_object_unref(proxy);
    return;
  }
  auto* listener = new Listener{this, service};
  gupnp_service_proxy_add_raw_notify(proxy, &ControlPoint::notified, listener,
                                     [](gpointer data) { delete static_cast<Listener*>(data); });
  g_signal_connect(proxy, "subscription-lost", G_CALLBACK(&ControlPoint::subscriptionLost), this);
  {
    std::lock_guard lock(subscriptionsMutex_);
    auto& subscription = subscriptions_[service.events.get()];
    if (subscription.proxy) g_object_unref(subscription.proxy);
    subscription = Subscription{service, device.address, proxy, listener};
  }
  // GUPnP sends SUBSCRIBE, renews before the device's time-out runs out and
  // reports a renewal the device refuses as a lost subscription.
  gupnp_service_proxy_set_subscribed(proxy, TRUE);
}

void ControlPoint::unsubscribe(const Service& service) {
  service.events->subscribeAsked = false;
  post([this, events = service.events] { endSubscription(events.get()); });
}

void ControlPoint::endSubscription(const ServiceEvents* events) {
  GUPnPServiceProxy* proxy = nullptr;
  Listener* listener = nullptr;
  {
    std::lock_guard lock(subscriptionsMutex_);
    auto it = subscriptions_.find(events);
    if (it == subscriptions_.end()) return;
    proxy = it->second.proxy;
    listener = it->second.listener;
    subscriptions_.erase(it);
  }
  g_signal_handlers_disconnect_by_data(proxy, this);
  gupnp_service_proxy_remove_raw_notify(proxy, &ControlPoint::notified, listener);
  // Sends UNSUBSCRIBE.
  gupnp_service_proxy_set_subscribed(proxy, FALSE);
  g_object_unref(proxy);
}

void ControlPoint::subscriptionLost(GUPnPServiceProxy* proxy, GError* error, gpointer self) {
  auto* point = static_cast<ControlPoint*>(self);
  const ServiceEvents* lost = nullptr;
  {
    std::lock_guard lock(point->subscriptionsMutex_);
    for (const auto& [events, subscription] : point->subscriptions_)
      if (subscription.proxy == proxy) lost = events;
  }
  kEventLog.info("a subscription ended: %s", error ? error->message : "no reason given");
  if (lost) point->endSubscription(lost);
}

size_t ControlPoint::subscriptionCount() const {
  std::lock_guard lock(subscriptionsMutex_);
  return subscriptions_.size();
}

void ControlPoint::notified(GUPnPServiceProxy*, const char*, GValue* value, gpointer data) {
  auto* listener = static_cast<Listener*>(data);
  auto* doc = static_cast<xmlDoc*>(g_value_get_pointer(value));
  // Read again as our own property sets are read (LastChange unpacked);
  // what GUPnP took was checked before it reached GUPnP (screenNotify).
  xmlChar* text = nullptr;
  int length = 0;
  if (doc) xmlDocDumpMemory(doc, &text, &length);
  const auto changed =
      text ? PropertySet::parse(std::string_view(reinterpret_cast<const char*>(text), static_cast<size_t>(length)))
           : std::nullopt;
  xmlFree(text);
  if (changed) listener->service.events->notify(listener->service, *changed);
}

void ControlPoint::trackSubscription(SoupSession*, SoupMessage* message, gpointer self) {
  const char* method = soup_message_get_method(message);
  const bool subscribe = std::strcmp(method, "SUBSCRIBE") == 0;
  if (!subscribe && std::strcmp(method, "UNSUBSCRIBE") != 0) return;
  auto* point = static_cast<ControlPoint*>(self);
  if (!subscribe) {
    if (const char* sid = soup_message_headers_get_one(soup_message_get_request_headers(message), "SID"))
      point->sids_.erase(sid);
    return;
  }
  g_signal_connect(message, "got-headers", G_CALLBACK(+[](SoupMessage* answered, gpointer self) {
                     auto* point = static_cast<ControlPoint*>(self);
                     const char* asked =
                         soup_message_headers_get_one(soup_message_get_request_headers(answered), "SID");
                     const char* sid = soup_message_headers_get_one(soup_message_get_response_headers(answered), "SID");
                     if (!SOUP_STATUS_IS_SUCCESSFUL(soup_message_get_status(answered)) || !sid) {
                       if (asked) point->sids_.erase(asked);  // a renewal refused
                       return;
                     }
                     char* uri = g_uri_to_string(soup_message_get_uri(answered));
                     point->sids_[sid] = uri ? uri : "";
                     g_free(uri);
                   }),
                   self);
}

void ControlPoint::screenNotifyLength(SoupServerMessage* message, gpointer) {
  if (std::strcmp(soup_server_message_get_method(message), "NOTIFY") != 0) return;
  SoupMessageHeaders* headers = soup_server_message_get_request_headers(message);
  if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH &&
      static_cast<size_t>(soup_message_headers_get_content_length(headers)) <= kMaxEvent)
    return;
  // Answered at its headers, and the connection taken from the server and
  // closed: a body too long (or of no stated length) is not read at all.
  // Taken once the server's own handling of the headers has returned.
  kEventLog.info("event of %lld bytes refused",
                 static_cast<long long>(soup_message_headers_get_content_length(headers)));
  // The client may hang up, or the server finish the message, before the
  // idle source runs; the message then has no connection left to take, and
  // taking it would read freed state. Both happen on this thread, so a mark
  // set by their signals is all the idle callback needs to look at.
  static constexpr char kGone[] = "petrel-connection-gone";
  const auto markGone =
      +[](SoupServerMessage* gone, gpointer) { g_object_set_data(G_OBJECT(gone), kGone, GINT_TO_POINTER(1)); };
  g_signal_connect(message, "disconnected", G_CALLBACK(markGone), nullptr);
  g_signal_connect(message, "finished", G_CALLBACK(markGone), nullptr);
  GSource* refuse = g_idle_source_new();
  g_source_set_callback(
      refuse,
      +[](gpointer data) -> gboolean {
        if (g_object_get_data(G_OBJECT(data), kGone)) return G_SOURCE_REMOVE;
        GIOStream* stream = soup_server_message_steal_connection(SOUP_SERVER_MESSAGE(data));
        if (!stream) return G_SOURCE_REMOVE;
        static constexpr char kRefused[] = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        g_output_stream_write_all(g_io_stream_get_output_stream(stream), kRefused, sizeof kRefused - 1, nullptr,
                                  nullptr, nullptr);
        g_io_stream_close(stream, nullptr, nullptr);
        g_object_unref(stream);
        return G_SOURCE_REMOVE;
      },
      g_object_ref(message), g_object_unref);
  g_source_attach(refuse, g_main_context_get_thread_default());
  g_source_unref(refuse);
}

void ControlPoint::screenNotify(SoupServer*, SoupServerMessage* message, gpointer self) {
  if (std::strcmp(soup_server_message_get_method(message), "NOTIFY") != 0) return;
  auto* point = static_cast<ControlPoint*>(self);
  SoupMessageHeaders* headers = soup_server_message_get_request_headers(message);
  const char* from = soup_server_message_get_remote_host(message);
  const char* nt = soup_message_headers_get_one(headers, "NT");
  const char* nts = soup_message_headers_get_one(headers, "NTS");
  const char* sid = soup_message_headers_get_one(headers, "SID");
  const auto granted = sid ? point->sids_.find(sid) : point->sids_.end();
  // Only the device that granted the subscription speaks for it.
  const bool fromDevice = granted != point->sids_.end() && from && DeviceUrl::isAt(granted->second, from);
  SoupMessageBody* body = soup_server_message_get_request_body(message);
  guint status = 0;
  if (!fromDevice || !nt || std::strcmp(nt, "upnp:event") != 0 || !nts || std::strcmp(nts, "upnp:propchange") != 0)
    status = SOUP_STATUS_PRECONDITION_FAILED;
  else if (!body || static_cast<size_t>(body->length) > kMaxEvent ||
           !PropertySet::parse(std::string_view(body->data, static_cast<size_t>(body->length))))
    status = SOUP_STATUS_BAD_REQUEST;
  if (status == 0) return;
  kEventLog.info("event from %s refused (%u)", from ? from : "?", status);
  // A status set here answers the request: GUPnP never sees it.
  soup_server_message_set_status(message, status, nullptr);
}

}  // namespace upnp
