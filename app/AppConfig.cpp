/*
 * Static device queries read from base::Device and base::AppPaths, plus the way to the launched
 * AppHub and its player core. Each call reads the device afresh and clamps or defaults the value,
 * so callers get a usable number even when a reading fails. getCurrentInstance picks the hub
 * registered for the current device kind, and getDecoder goes through it.
 */
#include "app/AppConfig.h"

#include <cstdint>
#include <limits>

#include "app/AppHub.h"
#include "platform/base/AppPaths.h"
#include "platform/base/Device.h"
#include "platform/base/StringUtil.h"

bool AppConfig::isPad() { return base::Device::current().kind() == base::Device::Kind::Pad; }

int AppConfig::getNumberOfCores() {
  // A reported count of 0 or less becomes 1, so callers can divide by it or use it as a thread
  // count.
  const int count = base::Device::current().processorCount();
  return count < 1 ? 1 : count;
}

bool AppConfig::isChinese() {
  // An empty list answers false rather than reading front().
  const std::vector<std::string> languages = base::Device::current().preferredLanguages();
  return !languages.empty() && languages.front() == "zh-Hans";
}

bool AppConfig::islongface() {
  const base::Device::ScreenSize size = base::Device::current().screenSize();
  // Either orientation counts: 320 x 568 and 568 x 320 both answer true.
  return size.height == 568 || size.width == 568;
}

float AppConfig::getIOSVersion() { return base::str::floatValue(base::Device::current().systemVersion()); }

float AppConfig::getFreeDiskSpaceInBytes() {
  const auto sizes = base::Device::current().diskSizes(base::AppPaths::current().documents);
  // With no reading of the documents folder's file system, the answer is 0 instead of failing.
  return sizes ? static_cast<float>(sizes->free) : 0.0f;
}

float AppConfig::getTotalDiskSpaceInBytes() {
  const auto sizes = base::Device::current().diskSizes(base::AppPaths::current().documents);
  return sizes ? static_cast<float>(sizes->total) : 0.0f;
}

int AppConfig::getAvailableMemoryInKB() {
  const std::optional<std::uint64_t> bytes = base::Device::current().freeMemoryBytes();
  if (!bytes) return -1;
  // 64-bit arithmetic: a page count times the page size wraps in 32 bits
  // as soon as 4 GiB are free.
  const std::uint64_t kb = *bytes / 1024;
  // Clamping happens only above INT_MAX KiB; 3 GiB free gives 3221225472 / 1024 = 3145728.
  return kb > static_cast<std::uint64_t>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                          : static_cast<int>(kb);
}

// The pad flag picks which launch slot to read, so a hub registered under the other kind is not
// found here.
AppHub* AppConfig::getCurrentInstance() { return AppHub::launched(isPad()); }

AvDecoderLib* AppConfig::getDecoder() {
  AppHub* hub = getCurrentInstance();
  // A non-owning pointer: the hub's shared_ptr keeps the decoder alive while the hub holds it.
  return hub ? hub->avDecoder().get() : nullptr;
}
