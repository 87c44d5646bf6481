/*
 * Tests a cache of per-folder counts that is keyed by a folder's attributes. remember stores a
 * folder's counts together with the time its count began, and find returns them only while the
 * device, inode, change time and modification time all still match, and only if the count began at
 * least the settle time after the folder's change. Each case starts from one fixed folder and
 * alters a single detail, so each condition is checked on its own. Replacement by a newer count
 * and the capacity bound are checked as well.
 */
#include "media/FolderCounts.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace std::chrono_literals;
using Clock = FolderCounts::Clock;

// A fixed change time, so each count start is an exact offset from it and no real clock takes
// part.
const Clock::time_point kChanged = Clock::time_point(1'700'000'000s);

// The modification time is set 30 s before the change time, so a case can move either date without
// also moving the other.
base::FileAttributes folderAttributes() {
  base::FileAttributes a;
  a.type = base::FileType::Directory;
  a.device = 2049;
  a.inode = 77;
  a.changeDate = kChanged;
  a.modificationDate = kChanged - 30s;
  return a;
}

}  // namespace

// Counts come back only for the same folder, unchanged since, and only when
// its last change was settled before the count began.
TEST(FolderCounts, ServedOnlyForAnUnchangedFolderCountedWellAfterItsLastChange) {
  // countStartAfterChange is added to kChanged to give the count's start, later alters the
  // attributes seen at lookup, and served says whether find must still answer.
  struct Case {
    const char* what;
    Clock::duration countStartAfterChange;
    std::function<void(base::FileAttributes&)> later;
    bool served;
  };
  // At exactly kSettleTime after the change the count is served, but 500 ms, 0 s or -2 s are not.
  // A 1 ns later change time, a 1 s earlier modification time, or another device or inode is each
  // enough to miss.
  const Case cases[] = {
      {"unchanged, counted 5 s after its change", 5s, [](base::FileAttributes&) {}, true},
      {"unchanged, counted just past the settle time", FolderCounts::kSettleTime, [](base::FileAttributes&) {}, true},
      {"counted 0.5 s after its change", 500ms, [](base::FileAttributes&) {}, false},
      {"counted in the tick of its change", 0s, [](base::FileAttributes&) {}, false},
      {"changed at a time its count began before", -2s, [](base::FileAttributes&) {}, false},
      {"changed since (change time)", 5s, [](base::FileAttributes& a) { a.changeDate += 1ns; }, false},
      {"modification time set back since", 5s, [](base::FileAttributes& a) { a.modificationDate -= 1s; }, false},
      {"another device's folder of that inode", 5s, [](base::FileAttributes& a) { ++a.device; }, false},
      {"another folder", 5s, [](base::FileAttributes& a) { ++a.inode; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FolderCounts counts;
    const base::FileAttributes counted = folderAttributes();
    // Counts are {folders, others} = {3, 40}. For the first case the count starts at kChanged + 5
    // s.
    counts.remember(counted, {3, 40}, kChanged + c.countStartAfterChange);
    // A copy of the counted attributes, changed by the case, stands for the folder as it looks
    // when it is found again.
    base::FileAttributes now = counted;
    c.later(now);
    const std::optional<FolderCounts::Counts> found = counts.find(now);
    ASSERT_EQ(found.has_value(), c.served);
    if (found) {
      EXPECT_EQ(found->folders, 3);
      EXPECT_EQ(found->others, 40);
    }
  }
}

TEST(FolderCounts, ANewerCountReplacesTheOldAndAnUnsettledOneDropsIt) {
  FolderCounts counts;
  base::FileAttributes folder = folderAttributes();
  counts.remember(folder, {1, 1}, kChanged + 5s);
  // The same attributes are remembered again, so the {1, 1} entry is replaced by {2, 9} and no
  // second entry is added.
  counts.remember(folder, {2, 9}, kChanged + 6s);
  ASSERT_TRUE(counts.find(folder));
  EXPECT_EQ(counts.find(folder)->others, 9);
  // Counted again right after a change: nothing is kept for the folder.
  folder.changeDate = kChanged + 10s;
  // The count begins in the very tick of the new change time, so remember drops the folder's entry
  // instead of keeping the older {2, 9}, and size falls to 0.
  counts.remember(folder, {2, 10}, kChanged + 10s);
  EXPECT_FALSE(counts.find(folder));
  EXPECT_EQ(counts.size(), 0u);
}

TEST(FolderCounts, KeepsAtMostItsCapacity) {
  // With capacity 4, nine different inodes must evict older entries, yet the entry just stored
  // must stay findable each time.
  FolderCounts counts(4);
  base::FileAttributes folder = folderAttributes();
  for (std::uint64_t inode = 1; inode <= 9; ++inode) {
    folder.inode = inode;
    counts.remember(folder, {0, static_cast<int>(inode)}, kChanged + 5s);
    EXPECT_LE(counts.size(), 4u);
    ASSERT_TRUE(counts.find(folder));  // the newest is always kept
    EXPECT_EQ(counts.find(folder)->others, static_cast<int>(inode));
  }
}
