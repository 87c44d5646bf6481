/*
 * Publishes one DNS-SD service through an Avahi client driven by AvahiRunLoopPoll. publish()
 * creates the client. clientChanged adds the service once the daemon runs and resets the group
 * when the host name changes. groupChanged tracks the outcome and, on a collision, switches to
 * Avahi's alternative name and adds the service again. published_ is set when the group is
 * established and cleared on a client collision, re-registration or failure.
 */
#include "platform/net/BonjourService.h"

#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>

#include <atomic>

#include "platform/base/Logger.h"
#include "platform/net/AvahiRunLoopPoll.h"

namespace net {
namespace {

const base::Logger kLog("net/bonjour");

// A machine without the daemon would otherwise say so at every switch-on.
std::atomic<bool> toldNoDaemon{false};

void tellNoDaemonOnce(const char* why) {
  if (!toldNoDaemon.exchange(true)) kLog.warn("Bonjour publishing unavailable (%s); serving without it", why);
}

std::string withoutTrailingDot(std::string s) {
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

}  // namespace

BonjourService::BonjourService(std::string domain, std::string type, std::string name, uint16_t port)
    : domain_(withoutTrailingDot(std::move(domain))),
      type_(withoutTrailingDot(std::move(type))),
      name_(std::move(name)),
      port_(port) {}

// The client is freed in the body while poll_ still exists, because members are destroyed only
// after the body runs.
BonjourService::~BonjourService() {
  // Freeing the client frees its groups and withdraws the service.
  if (client_) avahi_client_free(client_);
}

void BonjourService::publish() {
  // Repeated calls are no-ops once a client exists.
  if (client_) return;
  poll_ = std::make_unique<AvahiRunLoopPoll>();
  int error = 0;
  // NO_FAIL: with no daemon the client waits for one instead of failing.
  client_ = avahi_client_new(poll_->poll(), AVAHI_CLIENT_NO_FAIL, &BonjourService::clientChanged, this, &error);
  // Creation can still fail; client_ then stays null, and a later publish() tries again.
  if (!client_) tellNoDaemonOnce(avahi_strerror(error));
}

void BonjourService::clientChanged(AvahiClient* client, AvahiClientState state, void* self) {
  auto* service = static_cast<BonjourService*>(self);
  switch (state) {
    case AVAHI_CLIENT_S_RUNNING:
      service->addService(client);
      break;
    case AVAHI_CLIENT_CONNECTING:
      tellNoDaemonOnce("the daemon is not running");
      break;
    case AVAHI_CLIENT_S_COLLISION:
    case AVAHI_CLIENT_S_REGISTERING:
      // The host name changes; the group is registered again once running.
      if (service->group_) avahi_entry_group_reset(service->group_);
      service->published_ = false;
      break;
    case AVAHI_CLIENT_FAILURE:
      tellNoDaemonOnce(avahi_strerror(avahi_client_errno(client)));
      service->published_ = false;
      break;
  }
}

void BonjourService::addService(AvahiClient* client) {
  if (name_.empty()) {
    const char* host = avahi_client_get_host_name(client);
    name_ = host ? host : "Petrel";
  }
  if (!group_) group_ = avahi_entry_group_new(client, &BonjourService::groupChanged, this);
  if (!group_) {
    kLog.warn("cannot make a Bonjour entry group: %s", avahi_strerror(avahi_client_errno(client)));
    return;
  }
  // A group that already holds the entry is left alone, so repeated RUNNING callbacks do not add
  // it twice.
  if (!avahi_entry_group_is_empty(group_)) return;
  const int r = avahi_entry_group_add_service(
      group_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0), name_.c_str(), type_.c_str(),
      domain_.empty() || domain_ == "local" ? nullptr : domain_.c_str(), nullptr, port_, nullptr);
  // A collision at add time takes the next alternative name, resets the group and retries by
  // recursion until the add no longer collides.
  if (r == AVAHI_ERR_COLLISION) {
    char* next = avahi_alternative_service_name(name_.c_str());
    name_ = next;
    avahi_free(next);
    avahi_entry_group_reset(group_);
    addService(client);
    return;
  }
  if (r < 0 || avahi_entry_group_commit(group_) < 0) {
    kLog.warn("cannot publish %s as %s: %s", type_.c_str(), name_.c_str(), avahi_strerror(r));
  }
}

void BonjourService::groupChanged(AvahiEntryGroup* group, AvahiEntryGroupState state, void* self) {
  auto* service = static_cast<BonjourService*>(self);
  switch (state) {
    // Only this state makes isPublished() true.
    case AVAHI_ENTRY_GROUP_ESTABLISHED:
      service->published_ = true;
      kLog.info("published %s as \"%s\" on port %u", service->type_.c_str(), service->name_.c_str(),
                static_cast<unsigned>(service->port_));
      break;
    // A collision found on the network renames the service and adds it again to the now empty
    // group.
    case AVAHI_ENTRY_GROUP_COLLISION: {
      char* next = avahi_alternative_service_name(service->name_.c_str());
      service->name_ = next;
      avahi_free(next);
      avahi_entry_group_reset(group);
      service->addService(avahi_entry_group_get_client(group));
      break;
    }
    case AVAHI_ENTRY_GROUP_FAILURE:
      kLog.warn("Bonjour publishing failed: %s",
                avahi_strerror(avahi_client_errno(avahi_entry_group_get_client(group))));
      break;
    default:
      break;
  }
}

std::string BonjourService::hostName() const {
  // Empty unless the client is running; the result is the daemon's host name with its domain.
  if (!client_ || avahi_client_get_state(client_) != AVAHI_CLIENT_S_RUNNING) return {};
  const char* name = avahi_client_get_host_name_fqdn(client_);
  return name ? name : "";
}

}  // namespace net
