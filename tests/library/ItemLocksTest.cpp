// Folder locks over a real Documents folder and a real settings file: they
// hold wherever the library folder is put, keys written by earlier versions
// are still read, and a process killed in the middle of moving a locked
// folder never leaves it unlocked.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>

#include "app/DataHelper.h"
#include "media/ItemLocks.h"
#include "media/MediaFactory.h"
#include "media/MediaItem.h"
#include "library/VideoListViewController_IP.h"
#include "platform/base/AppPaths.h"
#include "tests/app/TestHome.h"
#include "tests/support/TempDir.h"

namespace {

// Where a child process asked to die: 0 never, 1 just before the file
// system's rename, 2 just after it. Set only in a forked child.
std::atomic<int> killAroundRename{0};

}  // namespace

// Every rename of the program passes through here: a child that asked for
// it dies as a kill -9 would, with nothing after the rename done.
extern "C" int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) noexcept {
  if (killAroundRename.load() == 1) ::raise(SIGKILL);
  const long result = ::syscall(SYS_renameat2, fromDir, from, toDir, to, flags);
  if (killAroundRename.load() == 2 && result == 0) ::raise(SIGKILL);
  return static_cast<int>(result);
}

namespace {

namespace fs = std::filesystem;

bool lockedWith(const std::string& path, const std::string& password) {
  MediaItem item;
  item.setMediaPath(path);
  return item.hasSetPrivate() && item.verifyPassword(password);
}

void lock(const std::string& path, const std::string& password) {
  MediaItem item;
  item.setMediaPath(path);
  item.setPassword(password);
}

TEST(ItemLocksTest, LocksHoldWhereverTheLibraryFolderIsPut) {
  testsupport::TestHome home;
  fs::create_directories(home.doc("Films/Kids"));
  lock(home.doc("Films"), "outer");
  lock(home.doc("Films/Kids"), "inner");

  // The whole home copied elsewhere, as a backup restored on another
  // machine or another data folder would have it.
  testsupport::TempDir elsewhere;
  fs::copy(fs::path(home.documents()).parent_path(), elsewhere.path(), fs::copy_options::recursive);
  const base::AppPaths moved = base::AppPaths::underHome(elsewhere.path());
  base::AppPaths::setCurrent(moved);
  base::UserDefaults movedDefaults(moved.defaultsFile());
  DataHelper::setUserDefaults(&movedDefaults);

  EXPECT_TRUE(lockedWith(moved.documents + "/Films", "outer"));
  EXPECT_TRUE(lockedWith(moved.documents + "/Films/Kids", "inner"));
  EXPECT_FALSE(lockedWith(moved.documents + "/Films", "inner"));
  MediaItem open;
  open.setMediaPath(moved.documents + "/Other");
  EXPECT_FALSE(open.hasSetPrivate());
  DataHelper::setUserDefaults(&home.defaults());
}

TEST(ItemLocksTest, KeysWrittenUnderAbsolutePathsAreStillReadAndFollowAMove) {
  testsupport::TestHome home;
  fs::create_directories(home.doc("Old/Inner"));
  // What an earlier version wrote: the hash under the absolute path.
  DataHelper::storeSecret(home.doc("Old"), "pw");
  DataHelper::storeSecret(home.doc("Old/Inner"), "in");
  EXPECT_TRUE(lockedWith(home.doc("Old"), "pw"));
  EXPECT_TRUE(ItemLocks::anyUnder(home.doc("Old")));

  MediaItem item;
  item.setMediaPath(home.doc("Old"));
  ASSERT_TRUE(VideoListViewController_IP::renameItem(item, "New"));
  EXPECT_TRUE(lockedWith(home.doc("New"), "pw"));
  EXPECT_TRUE(lockedWith(home.doc("New/Inner"), "in"));
  EXPECT_FALSE(ItemLocks::anyUnder(home.doc("Old")));

  // Removing a lock removes it whichever way it was written.
  DataHelper::storeSecret(home.doc("New/Inner"), "again");
  MediaItem inner;
  inner.setMediaPath(home.doc("New/Inner"));
  inner.removePassword();
  EXPECT_FALSE(inner.hasSetPrivate());
}

// A process killed around the rename of a locked folder (by the file list's
// rename or the move picker) leaves the folder locked wherever it is.
TEST(ItemLocksTest, AKillAroundTheRenameNeverLeavesTheFolderUnlocked) {
  struct Case {
    const char* name;
    std::function<void(const testsupport::TestHome&)> move;
    const char* movedTo;
  };
  const Case cases[] = {
      {"rename",
       [](const testsupport::TestHome& home) {
         MediaItem item;
         item.setMediaPath(home.doc("Outer"));
         VideoListViewController_IP::renameItem(item, "Renamed");
       },
       "Renamed"},
      {"picker",
       [](const testsupport::TestHome& home) {
         MediaFactory library;
         library.moveFile_to_deleteSource(home.doc("Outer"), home.doc("Target"), true);
       },
       "Target/Outer"},
  };
  for (const Case& c : cases) {
    for (int killAt : {1, 2, 0}) {
      SCOPED_TRACE(std::string(c.name) + " kill " + std::to_string(killAt));
      testsupport::TestHome home;
      fs::create_directories(home.doc("Outer/Vault"));
      fs::create_directories(home.doc("Target"));
      lock(home.doc("Outer"), "o");
      lock(home.doc("Outer/Vault"), "v");

      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        killAroundRename.store(killAt);
        c.move(home);
        ::_exit(0);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      EXPECT_EQ(killAt != 0, WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

      // What the next run reads from the settings file.
      const std::unique_ptr<base::UserDefaults> reread = home.reopenDefaults();
      DataHelper::setUserDefaults(reread.get());
      const bool moved = fs::exists(home.doc(c.movedTo));
      EXPECT_EQ(moved, killAt != 1);
      const std::string now = home.doc(moved ? c.movedTo : "Outer");
      EXPECT_TRUE(lockedWith(now, "o"));
      EXPECT_TRUE(lockedWith(now + "/Vault", "v"));
      if (killAt == 0) {
        EXPECT_FALSE(ItemLocks::anyUnder(home.doc("Outer")));
      }
      DataHelper::setUserDefaults(&home.defaults());
    }
  }
}

}  // namespace
