#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/upnp/DeviceDatabase.h"

typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;
typedef struct _GUPnPContextManager GUPnPContextManager;
typedef struct _GUPnPContext GUPnPContext;
typedef struct _GUPnPControlPoint GUPnPControlPoint;
typedef struct _GUPnPDeviceProxy GUPnPDeviceProxy;
typedef struct _GUPnPServiceProxy GUPnPServiceProxy;
typedef struct _GError GError;
typedef struct _GValue GValue;
typedef struct _SoupServer SoupServer;
typedef struct _SoupSession SoupSession;
typedef struct _SoupMessage SoupMessage;
typedef struct _SoupServerMessage SoupServerMessage;

namespace upnp {

// Finds UPnP root devices on the local networks (every interface, IPv4 and
// IPv6) with the GUPnP control point, on a thread of its own that turns a
// GLib main context of its own. A device is only described when its
// LOCATION is on the host that sent the announcement and carries no user
// name or password; descriptions and answers are read up to a cap; a
// device seen on several networks is one entry (by UDN). The device
// database's observers are called on that thread. The same thread holds
// the event subscriptions (GUPnP renews them) and calls the services'
// observers with each service's lock held; a notification is only taken
// from the host of a device we subscribed to, well-formed and at most
// 64 KiB. Subscribing and unsubscribing are exchanges with a device, so
// they too happen on that thread: the caller (the screens, on the main
// thread) never waits for one.
class ControlPoint {
 public:
  // The process's control point, started on first use and running until
  // the process ends.
  static ControlPoint& shared();

  ControlPoint();
  ~ControlPoint();  // stops and joins the thread
  ControlPoint(const ControlPoint&) = delete;
  ControlPoint& operator=(const ControlPoint&) = delete;

  DeviceDatabase& deviceDatabase() { return database_; }
  // Later searches send USER-AGENT "<os> UPnP/1.1 <product>".
  void setUserAgent(const std::string& product, const std::string& os);
  // Searches again for root devices on every network. Any thread.
  void search();

  // The device's service of that type, or null. The first time a service
  // with an event address is asked for, a subscription to it is sent from
  // the control point's thread; this returns at once.
  const Service* service(const Device& device, std::string_view type);
  // Ends the service's subscription (its last observer went), from the
  // control point's thread after whatever was asked before; asking for the
  // service again subscribes anew.
  void unsubscribe(const Service& service);
  // The subscriptions held (asked for, or granted and not lost).
  size_t subscriptionCount() const;

  // Runs `task` on the control point's thread, after the tasks posted
  // before it. Any thread.
  void post(std::function<void()> task);
  // The proxy of the device's service of that type for calling its
  // actions (the caller owns a reference), or null when the device has gone
  // or the service's control address is not on the device's host. The
  // control point's thread only.
  GUPnPServiceProxy* serviceProxy(const Device& device, std::string_view type);

 private:
  void run();
  void runPosted();  // on the thread: runs what post() queued
  void contextAvailable(GUPnPContext* context);
  void deviceAvailable(GUPnPDeviceProxy* proxy);
  void deviceUnavailable(GUPnPDeviceProxy* proxy);
  void subscribe(const Service& service, const Device& device);
  void endSubscription(const ServiceEvents* events);
  static void subscriptionLost(GUPnPServiceProxy* proxy, GError* error, void* self);
  static void notified(GUPnPServiceProxy* proxy, const char* variable, GValue* value, void* listener);
  static void trackSubscription(SoupSession* session, SoupMessage* message, void* self);
  static void screenNotifyLength(SoupServerMessage* message, void* unused);
  static void screenNotify(SoupServer* server, SoupServerMessage* message, void* self);

  struct Listener {
    ControlPoint* point;
    Service service;
  };
  struct Subscription {
    Service service;
    std::string address;                 // the device's, the only sender of its notifications
    GUPnPServiceProxy* proxy = nullptr;  // a reference of ours
    Listener* listener = nullptr;        // the proxy's; freed when the proxy lets it go
  };

  DeviceDatabase database_;
  GMainContext* context_ = nullptr;  // the thread's own; set before the thread starts
  GMainLoop* loop_ = nullptr;
  GUPnPContextManager* manager_ = nullptr;  // thread-only
  std::vector<GUPnPContext*> contexts_;     // thread-only; the manager holds them
  // Thread-only: the proxies of each device by UDN, one per network that
  // reached it, each holding a reference.
  std::map<std::string, std::vector<GUPnPDeviceProxy*>> proxies_;
  std::mutex userAgentMutex_;  // guards userAgent_
  std::string userAgent_ = "Linux UPnP/1.1 Petrel/1.0";
  mutable std::mutex subscriptionsMutex_;  // guards subscriptions_; written on the thread only
  std::map<const ServiceEvents*, Subscription> subscriptions_;
  // Thread-only: the SIDs devices granted us, each with the address it was
  // granted at (whose host alone may send its notifications).
  std::map<std::string, std::string> sids_;
  // Tasks posted from any thread, run in order on the thread. They pass
  // through this queue rather than as GLib source data, so the hand-over
  // is ordered by a mutex the race checker sees.
  std::mutex postedMutex_;  // guards posted_
  std::deque<std::function<void()>> posted_;
  std::thread thread_;
};

}  // namespace upnp
