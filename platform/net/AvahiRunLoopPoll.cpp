/*
 * Implements Avahi's AvahiPoll function table on the main run loop. Each descriptor watch wraps a
 * run-loop fd watcher, and each timeout wraps a run-loop timer. Both call back into Avahi with the
 * userdata it supplied. Frees are deferred by posting the delete to the loop, so an object freed
 * inside its own callback stays valid until that callback returns.
 */
#include "platform/net/AvahiRunLoopPoll.h"

#include <sys/time.h>

#include <chrono>
#include <memory>

#include "platform/base/FdWatch.h"
#include "platform/base/RunLoop.h"

// Avahi names these structs; their content is ours.
struct AvahiWatch {
  int fd = -1;
  AvahiWatchEvent events{};
  // Holds the events of the most recent dispatch, which watch_get_events reports, rather than the
  // requested mask.
  AvahiWatchEvent lastEvents{};
  AvahiWatchCallback callback = nullptr;
  void* userdata = nullptr;
  base::FdWatch watch;
};

struct AvahiTimeout {
  AvahiTimeoutCallback callback = nullptr;
  void* userdata = nullptr;
  std::shared_ptr<base::Timer> timer;
};

namespace net {
namespace {

// Only read and write interest is requested; error and hang-up are translated only on the way
// back, in fromRunLoop.
unsigned toRunLoop(AvahiWatchEvent e) {
  unsigned out = 0;
  if (e & AVAHI_WATCH_IN) out |= base::kFdReadable;
  if (e & AVAHI_WATCH_OUT) out |= base::kFdWritable;
  return out;
}

AvahiWatchEvent fromRunLoop(unsigned e) {
  int out = 0;
  if (e & base::kFdReadable) out |= AVAHI_WATCH_IN;
  if (e & base::kFdWritable) out |= AVAHI_WATCH_OUT;
  if (e & base::kFdError) out |= AVAHI_WATCH_ERR;
  if (e & base::kFdHangUp) out |= AVAHI_WATCH_HUP;
  return static_cast<AvahiWatchEvent>(out);
}

AvahiWatch* watchNew(const AvahiPoll*, int fd, AvahiWatchEvent event, AvahiWatchCallback callback, void* userdata) {
  auto* w = new AvahiWatch;
  w->fd = fd;
  w->events = event;
  w->callback = callback;
  w->userdata = userdata;
  // The watcher captures the raw pointer, so watchFree cancels it before the delete is posted.
  w->watch = base::RunLoop::main()->watchFd(fd, toRunLoop(event), [w](unsigned revents) {
    w->lastEvents = fromRunLoop(revents);
    w->callback(w, w->fd, w->lastEvents, w->userdata);
  });
  return w;
}

void watchUpdate(AvahiWatch* w, AvahiWatchEvent event) {
  w->events = event;
  w->watch.setEvents(toRunLoop(event));
}

AvahiWatchEvent watchGetEvents(AvahiWatch* w) { return w->lastEvents; }

void watchFree(AvahiWatch* w) {
  w->watch.cancel();
  // Avahi may free a watch from inside its own callback; the loop keeps the
  // callback alive while it runs, and the callback touches nothing after.
  if (base::RunLoop* loop = base::RunLoop::main()) {
    loop->post([w] { delete w; });
  } else {
    delete w;  // no loop left to call it back
  }
}

// Avahi passes an absolute wall-clock deadline, or null to disarm. Example: a deadline of 12.0 s
// with now at 11.5 s gives a delay of 500000 µs; a deadline already past fires at once.
void arm(AvahiTimeout* t, const struct timeval* tv) {
  if (t->timer) t->timer->invalidate();
  t->timer.reset();
  if (!tv) return;
  timeval now{};
  ::gettimeofday(&now, nullptr);
  const long long delayUs = (static_cast<long long>(tv->tv_sec) - now.tv_sec) * 1000000LL + (tv->tv_usec - now.tv_usec);
  t->timer = base::RunLoop::main()->scheduleTimer(std::chrono::microseconds(delayUs > 0 ? delayUs : 0), false,
                                                  [t](base::Timer&) { t->callback(t, t->userdata); });
}

AvahiTimeout* timeoutNew(const AvahiPoll*, const struct timeval* tv, AvahiTimeoutCallback callback, void* userdata) {
  auto* t = new AvahiTimeout;
  t->callback = callback;
  t->userdata = userdata;
  arm(t, tv);
  return t;
}

void timeoutUpdate(AvahiTimeout* t, const struct timeval* tv) { arm(t, tv); }

// The timer is invalidated first, so it cannot fire between now and the posted delete.
void timeoutFree(AvahiTimeout* t) {
  if (t->timer) t->timer->invalidate();
  if (base::RunLoop* loop = base::RunLoop::main()) {
    loop->post([t] { delete t; });
  } else {
    delete t;
  }
}

}  // namespace

AvahiRunLoopPoll::AvahiRunLoopPoll() {
  // The table is filled once here; Avahi receives it through poll().
  poll_.userdata = this;
  poll_.watch_new = &watchNew;
  poll_.watch_update = &watchUpdate;
  poll_.watch_get_events = &watchGetEvents;
  poll_.watch_free = &watchFree;
  poll_.timeout_new = &timeoutNew;
  poll_.timeout_update = &timeoutUpdate;
  poll_.timeout_free = &timeoutFree;
}

}  // namespace net
