#pragma once

#include <avahi-common/watch.h>

namespace net {

// Avahi's event-loop interface served by the main run loop: its descriptor
// watches become run-loop watchers and its timeouts run-loop timers, so the
// client's callbacks run on the main thread like the servers'.
class AvahiRunLoopPoll {
 public:
  AvahiRunLoopPoll();
  AvahiRunLoopPoll(const AvahiRunLoopPoll&) = delete;
  AvahiRunLoopPoll& operator=(const AvahiRunLoopPoll&) = delete;

  const AvahiPoll* poll() const { return &poll_; }

 private:
  AvahiPoll poll_{};
};

}  // namespace net
