/*
 * Keeps one service's observers in a vector behind a single mutex; every method takes it, and
 * notify holds it while calling each observer, so adding or removing waits for that round.
 */
#include "platform/upnp/ServiceEvents.h"

#include <algorithm>

namespace upnp {

bool ServiceEvents::isObserver(ServiceObserver* observer) const {
  std::lock_guard lock(mutex_);
  return std::find(observers_.begin(), observers_.end(), observer) != observers_.end();
}

void ServiceEvents::addObserver(ServiceObserver* observer) {
  std::lock_guard lock(mutex_);
  observers_.push_back(observer);
}

void ServiceEvents::removeObserver(ServiceObserver* observer) {
  std::lock_guard lock(mutex_);
  // Erases every entry of that observer: one added twice is held and told twice, but a single
  // removal drops both.
  std::erase(observers_, observer);
}

size_t ServiceEvents::observerCount() const {
  std::lock_guard lock(mutex_);
  return observers_.size();
}

void ServiceEvents::notify(const Service& service, const std::map<std::string, std::string>& changed) {
  std::lock_guard lock(mutex_);
  for (ServiceObserver* observer : observers_) observer->serviceEvent(service, changed);
}

}  // namespace upnp
