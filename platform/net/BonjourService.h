#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <avahi-client/client.h>
#include <avahi-client/publish.h>

namespace net {

class AvahiRunLoopPoll;

// One DNS-SD service published through the Avahi daemon from the main run
// loop. A daemon that is not running is logged once per process and never
// an error: the service appears when the daemon does. A name taken on the
// network is replaced by Avahi's next alternative.
class BonjourService {
 public:
  // type: "_http._tcp." (a trailing dot is allowed); domain "local." or
  // empty for the default; name empty for the host name.
  BonjourService(std::string domain, std::string type, std::string name, uint16_t port);
  ~BonjourService();  // withdraws the service
  BonjourService(const BonjourService&) = delete;
  BonjourService& operator=(const BonjourService&) = delete;

  void publish();
  bool isPublished() const { return published_; }
  const std::string& name() const { return name_; }
  // The host name the daemon advertises for this machine ("box.local"),
  // "" while no daemon is reached.
  std::string hostName() const;

 private:
  static void clientChanged(AvahiClient* client, AvahiClientState state, void* self);
  static void groupChanged(AvahiEntryGroup* group, AvahiEntryGroupState state, void* self);
  void addService(AvahiClient* client);

  std::string domain_, type_, name_;
  uint16_t port_;
  std::unique_ptr<AvahiRunLoopPoll> poll_;
  AvahiClient* client_ = nullptr;
  AvahiEntryGroup* group_ = nullptr;
  bool published_ = false;
};

}  // namespace net
