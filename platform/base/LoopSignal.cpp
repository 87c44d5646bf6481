#include "platform/base/LoopSignal.h"

#include <unistd.h>

#include <algorithm>

#include "platform/base/RunLoop.h"

namespace base {

LoopSignal::LoopSignal(RunLoop& loop, std::function<void()> task)
    : hub_(loop.signalHub_), state_(std::make_shared<State>()) {
  state_->task = std::move(task);
  std::lock_guard lock(hub_->mutex);
  hub_->signals.push_back(state_);
}

LoopSignal::~LoopSignal() {
  state_->live = false;
  std::lock_guard lock(hub_->mutex);
  std::erase(hub_->signals, state_);
}

void LoopSignal::signal() {
  // Only the first signal of a burst needs to wake the loop.
  if (state_->raised.exchange(true)) return;
  std::lock_guard lock(hub_->mutex);
  hub_->raised = true;
  // Under the hub's lock: the loop closes the descriptor only under it.
  if (hub_->wakeFd >= 0) {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(hub_->wakeFd, &one, sizeof one);
  }
}

}  // namespace base
