#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace base {

// Facts about the machine the program pretends to be: a phone or a pad at a
// scale, its screen, processors, languages, system version, disk and memory.
//
// Each fact comes from the system (or from the device kind) until a setter
// overrides it; tests set every fact they depend on. Start-up sets the kind
// and the scale from the command line. Thread-safe.
class Device {
 public:
  enum class Kind { Phone, Pad };

  struct ScreenSize {
    double width = 0;  // points
    double height = 0;
    bool operator==(const ScreenSize&) const = default;
  };

  struct DiskSizes {
    std::uint64_t total = 0;  // bytes
    std::uint64_t free = 0;   // bytes an unprivileged user may still use
    bool operator==(const DiskSizes&) const = default;
  };

  // The system version reported when none is set: the newest the program
  // knows how to behave for.
  static constexpr const char* kDefaultSystemVersion = "7.0";

  static Device& current();

  Device() = default;
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  Kind kind() const;
  void setKind(Kind kind);
  int scale() const;
  void setScale(int scale);

  // Phone 320 x 480, pad 768 x 1024 points, portrait, unless set.
  ScreenSize screenSize() const;
  void setScreenSize(std::optional<ScreenSize> size);

  // Online processors; 1 when the system cannot tell.
  int processorCount() const;
  void setProcessorCount(std::optional<int> count);

  // Language tags, most preferred first, from the locale environment
  // (LANGUAGE, LC_ALL, LC_MESSAGES, LANG). Simplified Chinese regions
  // (zh_CN, zh_SG) read as "zh-Hans", traditional ones (zh_TW, zh_HK,
  // zh_MO) as "zh-Hant".
  std::vector<std::string> preferredLanguages() const;
  void setPreferredLanguages(std::optional<std::vector<std::string>> languages);

  std::string systemVersion() const;
  void setSystemVersion(std::optional<std::string> version);

  // Sizes of the file system holding path (statvfs); nullopt when it cannot
  // be read. A set value answers for every path; setting nullopt inside
  // the optional makes the query fail.
  std::optional<DiskSizes> diskSizes(const std::string& path) const;
  void setDiskSizes(std::optional<std::optional<DiskSizes>> sizes);

  // Free memory in bytes (MemFree of /proc/meminfo); nullopt when it cannot
  // be read. Overridden the same way as the disk sizes.
  std::optional<std::uint64_t> freeMemoryBytes() const;
  void setFreeMemoryBytes(std::optional<std::optional<std::uint64_t>> bytes);

  // Forgets every override and goes back to the system's answers, a pad at
  // scale 1.
  void reset();

  // Pure helpers, public for tests.
  static std::vector<std::string> languagesFromLocaleTags(const std::vector<std::string>& tags);
  // The MemFree line of a /proc/meminfo text, in bytes.
  static std::optional<std::uint64_t> parseMemFree(const std::string& meminfo);

 private:
  // mutex_ guards every field below: tests and start-up set the facts on the
  // main thread, workers read them (the core count, the languages).
  mutable std::mutex mutex_;
  Kind kind_ = Kind::Pad;
  int scale_ = 1;
  std::optional<ScreenSize> screenSize_;
  std::optional<int> processorCount_;
  std::optional<std::vector<std::string>> languages_;
  std::optional<std::string> systemVersion_;
  std::optional<std::optional<DiskSizes>> diskSizes_;
  std::optional<std::optional<std::uint64_t>> freeMemory_;
};

}  // namespace base
