/*
 * Holds the root devices behind a mutex and hands out copies of their shared pointers, so a reader
 * keeps its devices whatever changes later. Every add or remove goes through change(), which holds
 * the observers' lock throughout, tells each observer the count before, edits the entries under
 * their own lock, then tells the count after. Observers run without the entries' lock, so they can
 * read the database.
 */
#include "platform/upnp/DeviceDatabase.h"

#include <algorithm>

namespace upnp {

std::vector<std::shared_ptr<const Device>> DeviceDatabase::rootDevices() const {
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<const Device>> devices;
  devices.reserve(entries_.size());
  for (const auto& entry : entries_) devices.push_back(entry.device);
  return devices;
}

size_t DeviceDatabase::count() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

bool DeviceDatabase::contains(const std::string& udn) const {
  std::lock_guard lock(mutex_);
  return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.device->UDN == udn; });
}

void DeviceDatabase::addObserver(DeviceDatabaseObserver* observer) {
  std::lock_guard lock(observersMutex_);
  // Adding an observer already listed does nothing, so it is told once per change.
  if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end()) observers_.push_back(observer);
}

void DeviceDatabase::removeObserver(DeviceDatabaseObserver* observer) {
  std::lock_guard lock(observersMutex_);
  observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

// `apply` changes entries_ under the list's lock; observers hear of it
// before and after, without that lock.
template <class Change>
void DeviceDatabase::change(Change&& apply) {
  std::lock_guard observersLock(observersMutex_);
  // count() takes mutex_ itself, so it runs outside the entries' lock below.
  const size_t before = count();
  for (auto* observer : observers_) observer->rootDevicesWillChange(before);
  {
    std::lock_guard lock(mutex_);
    apply();
  }
  const size_t after = count();
  for (auto* observer : observers_) observer->rootDevicesDidChange(after);
}

void DeviceDatabase::add(std::shared_ptr<const Device> device) {
  if (!device) return;
  change([&] {
    for (auto& entry : entries_) {
      // A known UDN replaces its entry in place, keeping its position; observers still hear equal
      // counts, such as 3 and 3.
      if (entry.device->UDN == device->UDN) {
        entry = Entry{std::move(device)};
        return;
      }
    }
    entries_.push_back(Entry{std::move(device)});
  });
}

void DeviceDatabase::remove(const std::string& udn) {
  // An unknown UDN returns here, so observers hear nothing.
  if (!contains(udn)) return;
  change([&] {
    entries_.erase(
        std::remove_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.device->UDN == udn; }),
        entries_.end());
  });
}

}  // namespace upnp
