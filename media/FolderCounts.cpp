/*
 * Caches folder entry counts by inode and serves them only while the folder's device and both of
 * its times still match.
 */
#include "media/FolderCounts.h"

std::optional<FolderCounts::Counts> FolderCounts::find(const base::FileAttributes& folder) const {
  const auto kept = byInode_.find(folder.inode);
  if (kept == byInode_.end() || kept->second.device != folder.device || kept->second.changeDate != folder.changeDate ||
      kept->second.modificationDate != folder.modificationDate)
    return std::nullopt;
  return kept->second.counts;
}

void FolderCounts::remember(const base::FileAttributes& folder, Counts counts, Clock::time_point countStart) {
  // Example: the count started at 12:00:00.5 and the folder changed at 12:00:00.0, later than
  // 11:59:59.5, so nothing is kept.
  if (folder.changeDate > countStart - kSettleTime) {
    // Changed too recently: a change still to come may keep this time.
    byInode_.erase(folder.inode);
    return;
  }
  // When full, everything is dropped rather than choosing one entry to evict.
  if (byInode_.size() >= capacity_) byInode_.clear();
  byInode_[folder.inode] = {folder.device, folder.changeDate, folder.modificationDate, counts};
}
