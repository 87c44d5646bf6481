/*
 * Implements the shared audio session. Every setter and getter takes the one mutex. A route change
 * copies the listener list under that lock, then calls the copies on the main thread with the lock
 * released, so a listener may add or remove listeners without blocking on the mutex.
 */
#include "platform/audio/AudioSession.h"

#include <algorithm>

#include "platform/base/RunLoop.h"

namespace audio {

AudioSession& AudioSession::shared() {
  // Built on first use; C++ makes that first construction thread-safe, so every caller gets the
  // same instance.
  static AudioSession session;
  return session;
}

void AudioSession::initialize(InterruptionListener interruption) {
  std::lock_guard lock(mutex_);
  interruption_ = std::move(interruption);
}

void AudioSession::setCategory(Category category) {
  std::lock_guard lock(mutex_);
  category_ = category;
}

AudioSession::Category AudioSession::category() const {
  std::lock_guard lock(mutex_);
  return category_;
}

void AudioSession::setActive(bool active) {
  std::lock_guard lock(mutex_);
  active_ = active;
}

bool AudioSession::isActive() const {
  std::lock_guard lock(mutex_);
  return active_;
}

AudioSession::ListenerId AudioSession::addRouteChangeListener(RouteChangeListener listener) {
  std::lock_guard lock(mutex_);
  listeners_.emplace_back(nextId_, std::move(listener));
  // Ids start at 1 and rise by one for each listener added, so a returned id is never handed out
  // twice.
  return nextId_++;
}

void AudioSession::removeRouteChangeListener(ListenerId id) {
  std::lock_guard lock(mutex_);
  // Removes every entry with this id; an unknown or already removed id changes nothing.
  std::erase_if(listeners_, [&](const auto& l) { return l.first == id; });
}

void AudioSession::routeChanged(int64_t reason, const std::string& oldRoute) {
  // The dictionary is built on the caller's thread and captured by value, so the task owns its own
  // copy.
  const base::Value::Dictionary info{{"OutputDeviceDidChange_Reason", base::Value(reason)},
                                     {"OutputDeviceDidChange_OldRoute", base::Value(oldRoute)}};
  base::RunLoop::performOnMainThread(
      [this, info] {
        // Copies the listeners so none runs under the lock; an add or remove made during delivery
        // counts from the next change.
        std::vector<RouteChangeListener> listeners;
        {
          std::lock_guard lock(mutex_);
          for (const auto& l : listeners_) listeners.push_back(l.second);
        }
        for (const auto& l : listeners) l(info);
      },
      true);
}

}  // namespace audio
