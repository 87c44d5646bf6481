#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>

#include "platform/base/FileManager.h"

// The entry counts of folders the library listed before, by inode, so a
// rescan of a folder of folders need not open and read each one again.
//
// Any change to a folder's entries changes its change time, so counts are
// served only while the folder's device, inode, change and modification
// times are still what they were. A change time is written from a clock
// that can lag the real time by a tick; two changes within one tick leave
// the same time. Counts are therefore kept only for a folder whose change
// time was already settleTime old when its count began: any later change
// gets a later time. Not thread-safe; the owner says which thread uses it.
class FolderCounts {
 public:
  using Counts = base::FileManager::EntryCounts;
  using Clock = std::chrono::system_clock;

  // A clock tick is at most 10 ms on any kernel; a second leaves room for
  // a clock slewed or stepped by small amounts.
  static constexpr std::chrono::seconds kSettleTime{1};

  // Forgets everything once capacity folders are kept.
  explicit FolderCounts(size_t capacity = 100000) : capacity_(capacity) {}

  // The counts of a folder with these attributes (from a listing made
  // now), if it has not changed since they were taken.
  std::optional<Counts> find(const base::FileAttributes& folder) const;
  // Keeps counts read from the folder starting at countStart (a time taken
  // before it was opened) after its attributes were taken.
  void remember(const base::FileAttributes& folder, Counts counts, Clock::time_point countStart);

  size_t size() const { return byInode_.size(); }

 private:
  struct Kept {
    std::uint64_t device;
    Clock::time_point changeDate, modificationDate;
    Counts counts;
  };
  size_t capacity_;
  std::unordered_map<std::uint64_t, Kept> byInode_;
};
