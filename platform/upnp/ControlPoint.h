#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "platform/base/UniqueFd.h"
#include "platform/upnp/DeviceDatabase.h"
#include "platform/upnp/EventReceiver.h"

namespace upnp {

struct SsdpMessage;

// Finds UPnP root devices on the local network. Its thread listens for
// announcements (239.255.255.250:1900) and for answers to its searches,
// reads each new device's description from the address that answered
// (nowhere else, capped in size and time) and keeps the device database;
// the database's observers are called on that thread. The same thread
// receives event notifications (HTTP on a port of its own) and calls the
// services' observers with each service's lock held. Subscribing and
// unsubscribing are exchanges with a device, so they too happen on that
// thread: the caller (the screens, on the main thread) never waits for one.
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
  // Sends one M-SEARCH for all devices. Any thread.
  void search();
  // Whether the announcement socket could join the group (another program
  // may hold port 1900 without sharing it); searches work regardless.
  bool listening() const { return listening_; }

  // The device's service of that type, or null. The first time a service
  // with an event address is asked for, a subscription to it is sent from
  // the control point's thread; this returns at once.
  const Service* service(const Device& device, std::string_view type);
  // Ends the service's subscription (its last observer went), from the
  // control point's thread after whatever was asked before; asking for the
  // service again subscribes anew.
  void unsubscribe(const Service& service);
  uint16_t eventPort() const { return events_.port(); }
  // Renews the subscriptions past half their time-out and drops expired
  // or refused ones. The thread calls it every minute.
  void renewSubscriptions(DeviceDatabase::Clock::time_point now);
  size_t subscriptionCount() const;

 private:
  void run();
  // Runs `task` on the thread, after the tasks posted before it.
  void post(std::function<void()> task);
  void runTasks();
  void receive(int fd);
  void handle(const SsdpMessage& message, const std::string& from);
  void describe(const std::string& location, const std::string& from, int maxAge);
  void subscribe(const Service& service, const std::string& address);
  void endSubscriptions(const Service& service);
  int handleNotify(const EventReceiver::Request& request);

  struct Subscription {
    Service service;
    std::string address;  // the device's, the only sender of its notifications
    int timeoutSeconds = 0;
    DeviceDatabase::Clock::time_point since;
    DeviceDatabase::Clock::time_point expires;
  };

  DeviceDatabase database_;
  base::UniqueFd notifyFd_;  // bound to 1900, in the group
  base::UniqueFd searchFd_;  // sends searches, receives the answers
  base::UniqueFd wakeFd_;    // eventfd that wakes the thread for its tasks or its end
  bool listening_ = false;
  std::mutex userAgentMutex_;  // guards userAgent_
  std::string userAgent_ = "Linux UPnP/1.1 Petrel/1.0";
  // Thread-only: locations whose description failed, not tried again until then.
  std::map<std::string, DeviceDatabase::Clock::time_point> failed_;
  EventReceiver events_;
  mutable std::mutex subscriptionsMutex_;              // guards subscriptions_
  std::map<std::string, Subscription> subscriptions_;  // by SID
  DeviceDatabase::Clock::time_point nextRenewal_;      // thread-only
  std::mutex tasksMutex_;                              // guards tasks_
  std::vector<std::function<void()>> tasks_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace upnp
