/*
 * Keeps the process-wide pointer to the shared instance and carries out termination in two steps.
 * terminate() records the exit code once under the mutex and posts the handler run to the loop. On
 * the loop's thread the handlers are swapped out, called outside the lock, and the loop is
 * stopped.
 */
#include "platform/base/Lifecycle.h"

#include <atomic>

#include "platform/base/RunLoop.h"

namespace base {
namespace {
std::atomic<Lifecycle*> gShared{nullptr};
}

Lifecycle::~Lifecycle() {
  Lifecycle* self = this;
  // Clears the shared pointer only if it still points at this instance, so destroying an instance
  // that was never made shared leaves the shared one in place.
  gShared.compare_exchange_strong(self, nullptr);
}

Lifecycle* Lifecycle::shared() { return gShared.load(); }

void Lifecycle::makeShared() { gShared.store(this); }

void Lifecycle::onWillTerminate(std::function<void()> handler) {
  std::lock_guard lock(mutex_);
  handlers_.push_back(std::move(handler));
}

void Lifecycle::terminate(int exitCode) {
  {
    std::lock_guard lock(mutex_);
    if (terminating_) return;
    terminating_ = true;
    exitCode_ = exitCode;
  }
  loop_.post([this] { runTermination(); });
}

void Lifecycle::runTermination() {
  std::vector<std::function<void()>> handlers;
  {
    std::lock_guard lock(mutex_);
    // Swapped out so the handlers run without the mutex held; a handler that calls isTerminating()
    // does not deadlock.
    handlers.swap(handlers_);
  }
  for (auto& h : handlers) h();
  loop_.stop();
}

bool Lifecycle::isTerminating() const {
  std::lock_guard lock(mutex_);
  return terminating_;
}

int Lifecycle::exitCode() const {
  std::lock_guard lock(mutex_);
  return exitCode_;
}

}  // namespace base
