#include "platform/web/MainContextPump.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include "platform/base/Logger.h"
#include "platform/base/RunLoop.h"

namespace web {
namespace {

const base::Logger kLog("web/glib");

unsigned runLoopEvents(gushort events) {
  unsigned out = 0;
  if (events & (G_IO_IN | G_IO_PRI)) out |= base::kFdReadable;
  if (events & G_IO_OUT) out |= base::kFdWritable;
  return out;
}

}  // namespace

std::shared_ptr<MainContextPump> MainContextPump::shared() {
  // A test makes a new main loop for each case: the pump of an earlier
  // loop (whose watchers went with it) is never handed out again.
  static std::weak_ptr<MainContextPump> current;
  static uint64_t generation = 0;
  auto pump = current.lock();
  if (pump && generation == base::RunLoop::mainGeneration()) return pump;
  pump.reset();
  pump = std::shared_ptr<MainContextPump>(new MainContextPump());
  current = pump;
  generation = base::RunLoop::mainGeneration();
  return pump;
}

MainContextPump::MainContextPump() : context_(g_main_context_default()) {
  acquired_ = g_main_context_acquire(context_);
  if (!acquired_) kLog.error("GLib's default main context belongs to another thread; it is not turned here");
  timerFd_ = base::UniqueFd(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC));
  if (!timerFd_ || !acquired_ || !base::RunLoop::main()) return;
  timerWatch_ = base::RunLoop::main()->watchFd(timerFd_.get(), base::kFdReadable, [this](unsigned) {
    uint64_t expirations = 0;
    if (::read(timerFd_.get(), &expirations, sizeof expirations) < 0) {
      // Nothing to take: the timer was re-armed meanwhile.
    }
    schedule();
  });
  prepareAndWatch();
}

MainContextPump::~MainContextPump() {
  *alive_ = false;
  watches_.clear();
  timerWatch_.cancel();
  if (acquired_) g_main_context_release(context_);
}

void MainContextPump::schedule() {
  if (scheduled_ || !base::RunLoop::main()) return;
  scheduled_ = true;
  // A task, not inline: a watcher's own callback must not replace it.
  base::RunLoop::main()->post([this, alive = alive_] {
    if (*alive) iterate();
  });
}

void MainContextPump::iterate() {
  scheduled_ = false;
  if (iterating_ || !prepared_) return;  // a dispatch that turned the run loop again
  iterating_ = true;
  for (auto& fd : fds_) fd.revents = 0;
  g_poll(fds_.data(), static_cast<guint>(fds_.size()), 0);
  if (g_main_context_check(context_, maxPriority_, fds_.data(), static_cast<gint>(fds_.size())))
    g_main_context_dispatch(context_);
  prepared_ = false;
  iterating_ = false;
  prepareAndWatch();
}

void MainContextPump::prepareAndWatch() {
  g_main_context_prepare(context_, &maxPriority_);
  int timeoutMs = -1;
  fds_.resize(std::max<size_t>(fds_.size(), 8));
  for (;;) {
    const gint n =
        g_main_context_query(context_, maxPriority_, &timeoutMs, fds_.data(), static_cast<gint>(fds_.size()));
    if (static_cast<size_t>(n) <= fds_.size()) {
      fds_.resize(static_cast<size_t>(n));
      break;
    }
    fds_.resize(static_cast<size_t>(n));
  }
  prepared_ = true;

  std::map<int, unsigned> wanted;  // one descriptor may be polled by several sources
  for (const GPollFD& fd : fds_) wanted[fd.fd] |= runLoopEvents(fd.events);
  std::map<int, std::pair<unsigned, base::FdWatch>> kept;
  for (const auto& [fd, events] : wanted) {
    auto old = watches_.find(fd);
    if (old != watches_.end() && old->second.first == events) {
      kept.emplace(fd, std::move(old->second));
      continue;
    }
    auto watcher = base::RunLoop::main()->watchFd(fd, events, [this](unsigned) { schedule(); });
    kept.emplace(fd, std::make_pair(events, std::move(watcher)));
  }
  watches_ = std::move(kept);  // watchers of descriptors GLib no longer polls stop here
  armTimer(timeoutMs);
}

void MainContextPump::armTimer(int timeoutMs) {
  if (timeoutMs == 0) {
    schedule();
    return;
  }
  itimerspec spec{};
  if (timeoutMs > 0) {
    spec.it_value.tv_sec = timeoutMs / 1000;
    spec.it_value.tv_nsec = static_cast<long>(timeoutMs % 1000) * 1000000L;
  }
  timerfd_settime(timerFd_.get(), 0, &spec, nullptr);
}

}  // namespace web
