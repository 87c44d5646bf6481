/*
 * Keeps a mutex-guarded list of shared observer records and delivers each post to those whose name
 * matches, handing delivery to RunLoop::performOnMainThread and waiting for it. Removal both
 * erases a record and sets its removed flag, so a delivery that already holds the record skips it.
 */
#include "platform/base/NotificationCenter.h"

#include <algorithm>

#include "platform/base/RunLoop.h"

namespace base {

NotificationCenter& NotificationCenter::defaultCenter() {
  static NotificationCenter center;
  return center;
}

NotificationCenter::ObserverId NotificationCenter::addObserver(const void* owner, std::string name, Handler handler) {
  std::lock_guard lock(mutex_);
  // Ids count up from 1 under the lock, so each observer gets its own id to be removed by.
  const ObserverId id = nextId_++;
  observers_.push_back(std::make_shared<Observer>(Observer{id, owner, std::move(name), std::move(handler)}));
  return id;
}

void NotificationCenter::removeObserver(ObserverId id) {
  std::lock_guard lock(mutex_);
  std::erase_if(observers_, [&](const auto& o) {
    if (o->id != id) return false;
    // Set under the same mutex that deliver reads it under, because a delivery in progress may
    // still hold this record after it is erased.
    o->removed = true;
    return true;
  });
}

void NotificationCenter::removeObserver(const void* owner) {
  std::lock_guard lock(mutex_);
  std::erase_if(observers_, [&](const auto& o) {
    if (o->owner != owner) return false;
    o->removed = true;
    return true;
  });
}

void NotificationCenter::post(std::string name, std::any object) {
  post(Notification{std::move(name), std::move(object)});
}

void NotificationCenter::post(const Notification& notification) {
  // Waiting on the main thread runs inline there.
  RunLoop::performOnMainThread([&] { deliver(notification); }, true);
}

void NotificationCenter::deliver(const Notification& notification) {
  std::vector<std::shared_ptr<Observer>> matching;
  {
    std::lock_guard lock(mutex_);
    for (const auto& o : observers_)
      if (o->name.empty() || o->name == notification.name) matching.push_back(o);
  }
  // Handlers run unlocked so they may add or remove observers; one removed
  // by an earlier handler of this post is not called.
  for (const auto& o : matching) {
    bool removed;
    {
      std::lock_guard lock(mutex_);
      removed = o->removed;
    }
    if (!removed) o->handler(notification);
  }
}

}  // namespace base
