/*
 * Answers device facts from per-field overrides, falling back to the system or to fixed defaults
 * when a field is unset. Every field sits behind mutex_. Queries that reach the system read the
 * override under the lock and release it before calling sysconf or statvfs, or before reading
 * /proc/meminfo. The doubly optional disk and memory fields tell "not overridden" apart from
 * "overridden to fail".
 */
#include "platform/base/Device.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "platform/base/AtomicFile.h"
#include "platform/base/Bundle.h"
#include "platform/base/StringUtil.h"

namespace base {

Device& Device::current() {
  // A function-local static, built on first use and shared by the whole process.
  static Device device;
  return device;
}

Device::Kind Device::kind() const {
  std::lock_guard lock(mutex_);
  return kind_;
}

void Device::setKind(Kind kind) {
  std::lock_guard lock(mutex_);
  kind_ = kind;
}

int Device::scale() const {
  std::lock_guard lock(mutex_);
  return scale_;
}

void Device::setScale(int scale) {
  std::lock_guard lock(mutex_);
  // Zero and negative scales become 1.
  scale_ = scale < 1 ? 1 : scale;
}

Device::ScreenSize Device::screenSize() const {
  std::lock_guard lock(mutex_);
  if (screenSize_) return *screenSize_;
  // The defaults follow the kind at the time of the call, so setKind() changes them unless a size
  // was set.
  return kind_ == Kind::Pad ? ScreenSize{768, 1024} : ScreenSize{320, 480};
}

void Device::setScreenSize(std::optional<ScreenSize> size) {
  std::lock_guard lock(mutex_);
  screenSize_ = size;
}

int Device::processorCount() const {
  {
    std::lock_guard lock(mutex_);
    if (processorCount_) return *processorCount_;
  }
  const long count = ::sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf answers -1 when it cannot tell; that and 0 both become 1, and counts beyond the range
  // of int are clamped.
  if (count < 1) return 1;
  return count > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(count);
}

void Device::setProcessorCount(std::optional<int> count) {
  std::lock_guard lock(mutex_);
  processorCount_ = count;
}

std::vector<std::string> Device::languagesFromLocaleTags(const std::vector<std::string>& tags) {
  std::vector<std::string> out;
  out.reserve(tags.size());
  for (const std::string& tag : tags) {
    // Only these exact tags are mapped; "zh" or "zh-Hans-CN" pass through unchanged.
    if (tag == "zh-CN" || tag == "zh-SG")
      out.push_back("zh-Hans");
    else if (tag == "zh-TW" || tag == "zh-HK" || tag == "zh-MO")
      out.push_back("zh-Hant");
    else
      out.push_back(tag);
  }
  return out;
}

std::vector<std::string> Device::preferredLanguages() const {
  {
    std::lock_guard lock(mutex_);
    if (languages_) return *languages_;
  }
  // The environment's list always ends in "en".
  return languagesFromLocaleTags(Bundle::languagesFromEnvironment(Bundle::processEnvironment()));
}

void Device::setPreferredLanguages(std::optional<std::vector<std::string>> languages) {
  std::lock_guard lock(mutex_);
  languages_ = std::move(languages);
}

std::string Device::systemVersion() const {
  std::lock_guard lock(mutex_);
  return systemVersion_ ? *systemVersion_ : std::string(kDefaultSystemVersion);
}

void Device::setSystemVersion(std::optional<std::string> version) {
  std::lock_guard lock(mutex_);
  systemVersion_ = std::move(version);
}

std::optional<Device::DiskSizes> Device::diskSizes(const std::string& path) const {
  {
    std::lock_guard lock(mutex_);
    if (diskSizes_) return *diskSizes_;
  }
  struct statvfs fs {};
  int rc;
  do {
    rc = ::statvfs(path.c_str(), &fs);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return std::nullopt;
  // 64-bit throughout: block counts times block sizes overflow 32 bits on
  // any disk above 4 GiB.
  const std::uint64_t unit = fs.f_frsize ? fs.f_frsize : fs.f_bsize;
  return DiskSizes{static_cast<std::uint64_t>(fs.f_blocks) * unit, static_cast<std::uint64_t>(fs.f_bavail) * unit};
}

void Device::setDiskSizes(std::optional<std::optional<DiskSizes>> sizes) {
  std::lock_guard lock(mutex_);
  diskSizes_ = sizes;
}

std::optional<std::uint64_t> Device::parseMemFree(const std::string& meminfo) {
  static constexpr std::string_view kLabel = "MemFree:";
  size_t at = 0;
  while (at < meminfo.size()) {
    const size_t end = meminfo.find('\n', at);
    const std::string_view line(meminfo.data() + at, (end == std::string::npos ? meminfo.size() : end) - at);
    // The label must start a line, and the first such line decides even when its value is
    // unusable.
    if (line.substr(0, kLabel.size()) == kLabel) {
      std::string_view rest = str::trim(line.substr(kLabel.size()));
      // A sign or any non-digit after the spaces is rejected rather than read.
      if (rest.empty() || rest[0] < '0' || rest[0] > '9') return std::nullopt;
      const std::int64_t value = str::integerValue(rest);
      if (value < 0) return std::nullopt;
      const std::uint64_t kb = static_cast<std::uint64_t>(value);
      // Rejects counts whose byte value would overflow 64 bits; otherwise 123456 KiB becomes
      // 126418944 bytes.
      if (kb > std::numeric_limits<std::uint64_t>::max() / 1024) return std::nullopt;
      // The kernel writes "kB" and means KiB.
      return kb * 1024;
    }
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return std::nullopt;
}

std::optional<std::uint64_t> Device::freeMemoryBytes() const {
  {
    std::lock_guard lock(mutex_);
    if (freeMemory_) return *freeMemory_;
  }
  std::optional<std::string> text = readWholeFile("/proc/meminfo");
  if (!text) return std::nullopt;
  return parseMemFree(*text);
}

void Device::setFreeMemoryBytes(std::optional<std::optional<std::uint64_t>> bytes) {
  std::lock_guard lock(mutex_);
  freeMemory_ = bytes;
}

void Device::reset() {
  std::lock_guard lock(mutex_);
  // The same values as the member initializers.
  kind_ = Kind::Pad;
  scale_ = 1;
  screenSize_.reset();
  processorCount_.reset();
  languages_.reset();
  systemVersion_.reset();
  diskSizes_.reset();
  freeMemory_.reset();
}

}  // namespace base
