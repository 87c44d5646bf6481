/*
 * A watch handle holds a shared entry; cancelling clears the entry's atomic active flag before
 * dropping the share, and move-assignment cancels the target's own entry first.
 */
#include "platform/base/FdWatch.h"

namespace base {

FdWatch& FdWatch::operator=(FdWatch&& other) noexcept {
  if (this != &other) {
    cancel();
    entry_ = std::move(other.entry_);
  }
  return *this;
}

FdWatch::~FdWatch() { cancel(); }

void FdWatch::cancel() {
  if (entry_) entry_->active.store(false);
  entry_.reset();
}

bool FdWatch::active() const { return entry_ && entry_->active.load(); }

void FdWatch::setEvents(unsigned events) {
  if (entry_) entry_->events.store(events & (kFdReadable | kFdWritable));
}

}  // namespace base
