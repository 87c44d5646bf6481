#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "platform/base/UniqueFd.h"
#include "platform/upnp/DeviceDatabase.h"

namespace upnp {

struct SsdpMessage;

// Finds UPnP root devices on the local network. Its thread listens for
// announcements (239.255.255.250:1900) and for answers to its searches,
// reads each new device's description from the address that answered
// (nowhere else, capped in size and time) and keeps the device database;
// the database's observers are called on that thread.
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

 private:
  void run();
  void receive(int fd);
  void handle(const SsdpMessage& message, const std::string& from);
  void describe(const std::string& location, const std::string& from, int maxAge);

  DeviceDatabase database_;
  base::UniqueFd notifyFd_;  // bound to 1900, in the group
  base::UniqueFd searchFd_;  // sends searches, receives the answers
  base::UniqueFd wakeFd_;    // eventfd that ends the thread
  bool listening_ = false;
  std::mutex userAgentMutex_;  // guards userAgent_
  std::string userAgent_ = "Linux UPnP/1.1 Petrel/1.0";
  // Thread-only: locations whose description failed, not tried again until then.
  std::map<std::string, DeviceDatabase::Clock::time_point> failed_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace upnp
