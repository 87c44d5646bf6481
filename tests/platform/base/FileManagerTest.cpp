/*
 * Tests FileManager on real files in a temporary folder: listing, attributes, existence checks,
 * folder creation, moving, copying, removal, file system sizes and the backup-exclusion extended
 * attribute. The makeTree/expectTree pair builds a tree with set modes, nanosecond times and
 * relative, absolute and dangling links, then checks that a copy or move reproduced it exactly
 * with links still links. Constructing a FileManager with a rename function that always fails with
 * EINVAL or EXDEV drives the code paths taken when the no-replace rename is unsupported or the
 * move crosses file systems. Errors are checked through FileError codes, which are errno values.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/FileManager.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

using base::FileError;
using base::FileManager;
using base::FileType;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// Distinct fixed times let expectTree tell the file's time from the folder's, and neither matches
// the time when the test runs.
constexpr time_t kFileTime = 1'000'000'000;
constexpr time_t kFolderTime = 1'100'000'000;

// Sets both access and modification time. AT_SYMLINK_NOFOLLOW makes a link get its own times
// rather than its target's.
void setTimes(const std::string& path, time_t seconds, long nanoseconds = 0) {
  const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// lstat describes a link itself. On failure the zeroed struct is returned after the expectation
// records the failure.
struct stat lstatOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st;
}

bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

bool isLink(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// readlink does not add a terminating NUL, so the returned length builds the string. Anything that
// is not a readable link gives an empty string.
std::string linkTarget(const std::string& path) {
  char buf[4096];
  ssize_t n = readlink(path.c_str(), buf, sizeof buf);
  return n < 0 ? std::string() : std::string(buf, size_t(n));
}

void makeLink(const std::string& target, const std::string& path) {
  ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0) << path;
}

void makeFolder(const std::string& path, mode_t mode = 0755) {
  ASSERT_EQ(mkdir(path.c_str(), mode), 0) << path;
  // mkdir's mode is reduced by the umask, so chmod sets the exact bits that expectTree later
  // compares.
  ASSERT_EQ(chmod(path.c_str(), mode), 0);  // whatever the umask
}

// A unix socket file: a kind of item copying cannot reproduce.
void makeSocket(const std::string& path) {
  // bind creates the socket file on disk, and that file remains after close. The path must fit
  // sun_path together with the NUL that memcpy copies.
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof addr.sun_path);
  memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << strerror(errno);
  close(fd);
}

// root/tree holding a file, a folder with a file, links (relative, absolute
// to root/outside, dangling), with set modes and times; root/outside holds
// what the absolute link points to.
class FileManagerTest : public ::testing::Test {
 protected:
  // Creates dir/outside itself, so makeTree can run only once per test. The times of sub are set
  // last because creating deep.txt inside sub would change its modification time.
  void makeTree(const std::string& tree) {
    makeFolder(dir.file("outside"));
    writeFile(dir.file("outside/keep.txt"), "keep");
    makeFolder(tree);
    writeFile(tree + "/file.txt", "file");
    ASSERT_EQ(chmod((tree + "/file.txt").c_str(), 0751), 0);
    setTimes(tree + "/file.txt", kFileTime, 123456789);
    makeFolder(tree + "/sub", 0750);
    writeFile(tree + "/sub/deep.txt", "deep");
    makeLink("file.txt", tree + "/rel");
    makeLink(dir.file("outside"), tree + "/abs");
    makeLink("missing", tree + "/dangling");
    setTimes(tree + "/sub", kFolderTime);
  }

  // What makeTree made, checked at a copy's or move's destination.
  void expectTree(const std::string& tree) {
    // Compares the file's mtime down to the nanosecond but the folder's only to the second. Links
    // are compared by target text, so a relative link must stay relative and an absolute one must
    // still name the original outside folder.
    EXPECT_EQ(readFile(tree + "/file.txt"), "file");
    EXPECT_EQ(readFile(tree + "/sub/deep.txt"), "deep");
    EXPECT_EQ(lstatOf(tree + "/file.txt").st_mode & 07777, 0751u);
    EXPECT_EQ(lstatOf(tree + "/file.txt").st_mtim.tv_sec, kFileTime);
    EXPECT_EQ(lstatOf(tree + "/file.txt").st_mtim.tv_nsec, 123456789);
    EXPECT_EQ(lstatOf(tree + "/sub").st_mode & 07777, 0750u);
    EXPECT_EQ(lstatOf(tree + "/sub").st_mtim.tv_sec, kFolderTime);
    for (const char* name : {"rel", "abs", "dangling"}) EXPECT_TRUE(isLink(tree + "/" + name)) << name;
    EXPECT_EQ(linkTarget(tree + "/rel"), "file.txt");
    EXPECT_EQ(linkTarget(tree + "/abs"), dir.file("outside"));
    EXPECT_EQ(linkTarget(tree + "/dangling"), "missing");
  }

  testsupport::TempDir dir;
  // The shared default manager. Tests that need a different rename behavior build their own
  // FileManager.
  FileManager& fm = FileManager::defaultManager();
};

}  // namespace

// Hidden names are listed, and "." and ".." are not. A missing path gives ENOENT with the path in
// the message, and a plain file gives ENOTDIR.
TEST_F(FileManagerTest, ListsNamesInByteOrderAndReportsWhatCannotBeListed) {
  for (const char* name : {"B", "a", "Ä", "_x", ".hidden"}) writeFile(dir.file(name), "");
  makeFolder(dir.file("sub"));
  writeFile(dir.file("sub/inner"), "");

  FileError error;
  auto names = fm.contentsOfDirectory(dir.path(), &error);
  ASSERT_TRUE(names) << error.message;
  // A collating order would put "a" next to "Ä" and "B"; bytes put the
  // two-byte "Ä" last. Entries of sub are not listed.
  EXPECT_EQ(*names, (std::vector<std::string>{".hidden", "B", "_x", "a", "sub", "Ä"}));

  EXPECT_FALSE(fm.contentsOfDirectory(dir.file("missing"), &error));
  EXPECT_EQ(error.code, ENOENT);
  EXPECT_NE(error.message.find(dir.file("missing")), std::string::npos) << error.message;
  EXPECT_FALSE(fm.contentsOfDirectory(dir.file("B"), &error));
  EXPECT_EQ(error.code, ENOTDIR);
  EXPECT_EQ(fm.contentsOfDirectory(dir.file("sub")), std::vector<std::string>{"inner"});
}

// A folder whose entries take several reads of the folder is listed whole.
TEST_F(FileManagerTest, ListsEveryNameOfALargeFolder) {
  std::vector<std::string> expected;
  // 1000 names of about 123 bytes each are created in reverse order, so a listing that stops after
  // one read of the folder or skips sorting would not match. std::sort on std::string compares
  // bytes, which matches the order shown in the test above.
  for (int i = 999; i >= 0; --i) {
    std::string name = std::to_string(i) + std::string(120, 'n');
    writeFile(dir.file(name), "");
    expected.push_back(std::move(name));
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(fm.contentsOfDirectory(dir.path()), expected);
  const auto entries = fm.entriesOfDirectory(dir.path());
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ((*entries)[i].name, expected[i]);
}

// The creation-date window starts 2 seconds early to allow for clock granularity. Attributes come
// from the item itself: a link, even a dangling one, reports type Symlink and a size equal to the
// length of its target text.
TEST_F(FileManagerTest, AttributesDescribeTheItemItselfNotALinksTarget) {
  const auto before = std::chrono::system_clock::now() - std::chrono::seconds(2);
  writeFile(dir.file("five"), "12345");
  ASSERT_EQ(chmod(dir.file("five").c_str(), 0640), 0);
  setTimes(dir.file("five"), kFileTime, 500'000'000);
  makeFolder(dir.file("folder"), 0700);
  makeLink("five", dir.file("link"));
  makeLink("nowhere", dir.file("dangling"));

  auto file = fm.attributesOfItem(dir.file("five"));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->type, FileType::Regular);
  EXPECT_EQ(file->size, 5u);
  EXPECT_EQ(file->permissions, 0640u);
  // The 500'000'000 ns set on the file must survive as exactly 500 ms past kFileTime.
  EXPECT_EQ(file->modificationDate, std::chrono::system_clock::from_time_t(kFileTime) + std::chrono::milliseconds(500));
  // Birth time on ext4: when the test made the file, not the set mtime.
  EXPECT_GE(file->creationDate, before);
  EXPECT_LE(file->creationDate, std::chrono::system_clock::now());

  auto folder = fm.attributesOfItem(dir.file("folder"));
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->type, FileType::Directory);
  EXPECT_EQ(folder->permissions, 0700u);

  for (const char* name : {"link", "dangling"}) {
    auto link = fm.attributesOfItem(dir.file(name));
    ASSERT_TRUE(link) << name;
    EXPECT_EQ(link->type, FileType::Symlink) << name;
    EXPECT_EQ(link->size, linkTarget(dir.file(name)).size()) << name;
  }

  FileError error;
  EXPECT_FALSE(fm.attributesOfItem(dir.file("missing"), &error));
  EXPECT_EQ(error.code, ENOENT);
}

// Entries must come in contentsOfDirectory order and carry the same attributes as attributesOfItem
// on each name.
TEST_F(FileManagerTest, EntriesOfAFolderCarryTheSameAttributesAsEachItemAlone) {
  for (const char* name : {"B", "a", "Ä"}) writeFile(dir.file(name), name);
  makeFolder(dir.file("sub"));
  writeFile(dir.file("sub/inner"), "");
  makeLink("sub", dir.file("link-to-folder"));
  makeLink("nowhere", dir.file("dangling"));

  auto entries = fm.entriesOfDirectory(dir.path());
  ASSERT_TRUE(entries);
  std::vector<std::string> names;
  for (const base::DirectoryEntry& entry : *entries) {
    names.push_back(entry.name);
    const auto alone = fm.attributesOfItem(dir.file(entry.name));
    ASSERT_TRUE(alone) << entry.name;
    EXPECT_EQ(entry.attributes.type, alone->type) << entry.name;
    EXPECT_EQ(entry.attributes.size, alone->size) << entry.name;
    EXPECT_EQ(entry.attributes.modificationDate, alone->modificationDate) << entry.name;
    EXPECT_EQ(entry.attributes.inode, alone->inode) << entry.name;
    EXPECT_EQ(entry.attributes.changeDate, alone->changeDate) << entry.name;
  }
  EXPECT_EQ(names, *fm.contentsOfDirectory(dir.path()));

  // A link to a folder counts as a file, as its own attributes say.
  auto counts = fm.countEntriesOfDirectory(dir.path());
  // Only sub counts as a folder. B, a, Ä, link-to-folder and dangling make the 5 others, because
  // links are judged by their own type.
  ASSERT_TRUE(counts);
  EXPECT_EQ(counts->folders, 1);
  EXPECT_EQ(counts->others, 5);

  FileError error;
  EXPECT_FALSE(fm.entriesOfDirectory(dir.file("missing"), &error));
  EXPECT_EQ(error.code, ENOENT);
  EXPECT_FALSE(fm.countEntriesOfDirectory(dir.file("B"), &error));
  EXPECT_EQ(error.code, ENOTDIR);
}

// fileExists follows links: folderLink is a directory and dangling does not exist.
TEST_F(FileManagerTest, FileExistsFollowsLinks) {
  writeFile(dir.file("file"), "");
  makeFolder(dir.file("folder"));
  makeLink("folder", dir.file("folderLink"));
  makeLink("nowhere", dir.file("dangling"));
  struct {
    const char* name;
    bool exists;
    bool isDirectory;
  } cases[] = {{"file", true, false},
               {"folder", true, true},
               {"folderLink", true, true},
               {"dangling", false, false},
               {"missing", false, false}};
  for (const auto& c : cases) {
    // Starting each flag at the opposite of the expected value proves fileExists writes it every
    // time, including the false written for a missing item.
    bool isDirectory = !c.isDirectory;
    EXPECT_EQ(fm.fileExists(dir.file(c.name), &isDirectory), c.exists) << c.name;
    EXPECT_EQ(isDirectory, c.isDirectory) << c.name;
  }
}

// Without intermediates, an existing item gives EEXIST and a missing parent gives ENOENT with
// nothing created. With intermediates, a trailing slash is accepted and an existing folder counts
// as success, but an existing file or a path through a file fails and leaves the file untouched.
TEST_F(FileManagerTest, CreatesFoldersWithAndWithoutIntermediates) {
  FileError error;
  EXPECT_TRUE(fm.createDirectory(dir.file("one"), false, 0700, &error)) << error.message;
  EXPECT_EQ(lstatOf(dir.file("one")).st_mode & 07777, 0700u);
  EXPECT_FALSE(fm.createDirectory(dir.file("one"), false, 0755, &error));
  EXPECT_EQ(error.code, EEXIST);
  EXPECT_FALSE(fm.createDirectory(dir.file("a/b"), false, 0755, &error));
  EXPECT_EQ(error.code, ENOENT);
  EXPECT_FALSE(exists(dir.file("a")));

  EXPECT_TRUE(fm.createDirectory(dir.file("a/b/c/"), true, 0755, &error)) << error.message;
  bool isDirectory = false;
  EXPECT_TRUE(fm.fileExists(dir.file("a/b/c"), &isDirectory));
  EXPECT_TRUE(isDirectory);
  EXPECT_TRUE(fm.createDirectory(dir.file("a/b/c"), true)) << "an existing folder is success";
  EXPECT_TRUE(fm.createDirectory(dir.file("one"), true));

  writeFile(dir.file("plain"), "x");
  EXPECT_FALSE(fm.createDirectory(dir.file("plain"), true, 0755, &error));
  EXPECT_EQ(error.code, EEXIST);
  EXPECT_FALSE(fm.createDirectory(dir.file("plain/below"), true, 0755, &error));
  EXPECT_EQ(readFile(dir.file("plain")), "x");
}

// A move never replaces an existing destination: it fails with EEXIST and both items keep their
// contents.
TEST_F(FileManagerTest, MovesFilesFoldersAndLinksButNeverOverAnExistingItem) {
  writeFile(dir.file("from"), "from");
  writeFile(dir.file("to"), "to");
  FileError error;
  EXPECT_FALSE(fm.moveItem(dir.file("from"), dir.file("to"), &error));
  EXPECT_EQ(error.code, EEXIST);
  EXPECT_EQ(readFile(dir.file("from")), "from");
  EXPECT_EQ(readFile(dir.file("to")), "to");

  EXPECT_TRUE(fm.moveItem(dir.file("from"), dir.file("moved"), &error)) << error.message;
  EXPECT_FALSE(exists(dir.file("from")));
  EXPECT_EQ(readFile(dir.file("moved")), "from");

  makeTree(dir.file("tree"));
  EXPECT_TRUE(fm.moveItem(dir.file("tree"), dir.file("tree2"), &error)) << error.message;
  EXPECT_FALSE(exists(dir.file("tree")));
  expectTree(dir.file("tree2"));

  // A link moves as a link; the folder it points to stays.
  makeLink(dir.file("tree2"), dir.file("link"));
  // The trailing slash does not make the move follow the link; the link itself is renamed and the
  // folder it names stays in place.
  EXPECT_TRUE(fm.moveItem(dir.file("link/"), dir.file("link2"), &error)) << error.message;
  EXPECT_EQ(linkTarget(dir.file("link2")), dir.file("tree2"));
  expectTree(dir.file("tree2"));

  EXPECT_FALSE(fm.moveItem(dir.file("missing"), dir.file("x"), &error));
  EXPECT_EQ(error.code, ENOENT);
}

namespace {

// Fails every rename with EINVAL, which the test below treats as a system without the no-replace
// rename flag.
int renameUnsupported(const char*, const char*) {
  errno = EINVAL;
  return -1;
}

// Fails every rename with EXDEV, so the manager must fall back to copying and then removing the
// source.
int renameAcrossDevices(const char*, const char*) {
  errno = EXDEV;
  return -1;
}

}  // namespace

// Moving or copying a folder into itself or any folder below it fails with EINVAL. This holds when
// the destination is reached through a link (alias points to folder/sub) and for "folder/" itself,
// and nothing is created. "folderish" only shares a name prefix, so the inside check must compare
// whole path components.
TEST_F(FileManagerTest, RefusesToPutAFolderInsideItself) {
  makeFolder(dir.file("folder"));
  makeFolder(dir.file("folder/sub"));
  writeFile(dir.file("folder/sub/f"), "f");
  makeLink("folder/sub", dir.file("alias"));
  makeFolder(dir.file("folderish"));
  // Between file systems a move is a copy, which would recurse forever.
  FileManager acrossDevices(renameAcrossDevices);
  FileError error;
  for (const char* to : {"folder/inside", "folder/sub/deeper", "alias/through-link", "folder/"}) {
    EXPECT_FALSE(fm.moveItem(dir.file("folder"), dir.file(to), &error)) << to;
    EXPECT_EQ(error.code, EINVAL) << to;
    EXPECT_FALSE(acrossDevices.moveItem(dir.file("folder"), dir.file(to), &error)) << to;
    EXPECT_EQ(error.code, EINVAL) << to;
    EXPECT_FALSE(fm.copyItem(dir.file("folder"), dir.file(to), &error)) << to;
    EXPECT_EQ(error.code, EINVAL) << to;
  }
  EXPECT_EQ(readFile(dir.file("folder/sub/f")), "f");
  EXPECT_EQ(fm.contentsOfDirectory(dir.file("folder")), std::vector<std::string>{"sub"});
  // A sibling whose name merely starts the same is not inside.
  EXPECT_TRUE(fm.copyItem(dir.file("folder"), dir.file("folderish/copy"), &error)) << error.message;
  EXPECT_TRUE(fm.moveItem(dir.file("folder"), dir.file("folderish/folder"), &error)) << error.message;
  EXPECT_EQ(readFile(dir.file("folderish/folder/sub/f")), "f");
}

// Even without the flag, an existing file or folder destination gives EEXIST and all contents stay
// put.
TEST_F(FileManagerTest, WithoutTheNoReplaceFlagMovesStillNeverReplace) {
  FileManager noFlag(renameUnsupported);
  writeFile(dir.file("from"), "from");
  writeFile(dir.file("to"), "to");
  makeFolder(dir.file("folder"));
  writeFile(dir.file("folder/f"), "f");
  makeFolder(dir.file("busy"));
  FileError error;

  EXPECT_FALSE(noFlag.moveItem(dir.file("from"), dir.file("to"), &error));
  EXPECT_EQ(error.code, EEXIST);
  EXPECT_FALSE(noFlag.moveItem(dir.file("folder"), dir.file("busy"), &error));
  EXPECT_EQ(error.code, EEXIST);
  EXPECT_EQ(readFile(dir.file("from")), "from");
  EXPECT_EQ(readFile(dir.file("to")), "to");
  EXPECT_EQ(readFile(dir.file("folder/f")), "f");

  EXPECT_TRUE(noFlag.moveItem(dir.file("from"), dir.file("moved"), &error)) << error.message;
  EXPECT_FALSE(exists(dir.file("from")));
  // A link count of 1 shows the old name is gone rather than left behind as a second hard link.
  EXPECT_EQ(lstatOf(dir.file("moved")).st_nlink, 1u) << "the old name must be gone, not left as a hard link";
  EXPECT_TRUE(noFlag.moveItem(dir.file("folder"), dir.file("folder2"), &error)) << error.message;
  EXPECT_EQ(readFile(dir.file("folder2/f")), "f");
  EXPECT_FALSE(exists(dir.file("folder")));
}

// Across devices, the tree is copied with every mode, time and link kept, and then the source is
// removed. keep.txt surviving shows that removal does not follow the absolute link. An existing
// destination still gives EEXIST with both items unchanged.
TEST_F(FileManagerTest, MoveBetweenFileSystemsCopiesThenRemoves) {
  FileManager acrossDevices(renameAcrossDevices);
  makeTree(dir.file("tree"));
  FileError error;
  ASSERT_TRUE(acrossDevices.moveItem(dir.file("tree"), dir.file("moved"), &error)) << error.message;
  expectTree(dir.file("moved"));
  EXPECT_FALSE(exists(dir.file("tree")));
  EXPECT_EQ(readFile(dir.file("outside/keep.txt")), "keep");

  writeFile(dir.file("taken"), "taken");
  writeFile(dir.file("single"), "single");
  EXPECT_FALSE(acrossDevices.moveItem(dir.file("single"), dir.file("taken"), &error));
  EXPECT_EQ(error.code, EEXIST);
  EXPECT_EQ(readFile(dir.file("taken")), "taken");
  EXPECT_EQ(readFile(dir.file("single")), "single");
}

TEST_F(FileManagerTest, FailedMoveBetweenFileSystemsLeavesTheOriginalAndNoCopy) {
  FileManager acrossDevices(renameAcrossDevices);
  makeTree(dir.file("tree"));
  // Adding the socket changes sub's modification time, so it is set back to what expectTree
  // expects.
  makeSocket(dir.file("tree/sub/zz.sock"));  // copied after deep.txt, so the copy fails midway
  setTimes(dir.file("tree/sub"), kFolderTime);
  FileError error;
  // A socket cannot be copied, so the move fails with ENOTSUP naming it. The partial copy is
  // removed and the original tree, socket included, stays intact.
  EXPECT_FALSE(acrossDevices.moveItem(dir.file("tree"), dir.file("moved"), &error));
  EXPECT_EQ(error.code, ENOTSUP);
  EXPECT_NE(error.message.find("zz.sock"), std::string::npos) << error.message;
  EXPECT_FALSE(exists(dir.file("moved")));
  expectTree(dir.file("tree"));
  EXPECT_TRUE(exists(dir.file("tree/sub/zz.sock")));
}

// Needs /dev/shm on a different device than the temp folder to run a real cross-file-system move;
// otherwise the test is skipped.
TEST_F(FileManagerTest, MovesToAReallyDifferentFileSystem) {
  struct stat here, shm;
  if (stat(dir.path().c_str(), &here) != 0 || stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev)
    GTEST_SKIP() << "/dev/shm is missing or on the same file system as " << dir.path();
  std::string other = "/dev/shm/petrel-test-XXXXXX";
  // mkdtemp replaces the XXXXXX in place, which works because std::string::data() is writable.
  ASSERT_TRUE(mkdtemp(other.data()));
  // The destructor removes the shared-memory folder even when an ASSERT returns from the test
  // early.
  struct Cleanup {
    std::string path;
    ~Cleanup() { std::filesystem::remove_all(path); }
  } cleanup{other};

  makeTree(dir.file("tree"));
  FileError error;
  ASSERT_TRUE(fm.moveItem(dir.file("tree"), other + "/tree", &error)) << error.message;
  expectTree(other + "/tree");
  EXPECT_FALSE(exists(dir.file("tree")));

  writeFile(other + "/taken", "taken");
  writeFile(dir.file("single"), "single");
  EXPECT_FALSE(fm.moveItem(dir.file("single"), other + "/taken", &error));
  EXPECT_EQ(error.code, EEXIST);
  EXPECT_EQ(readFile(other + "/taken"), "taken");
  EXPECT_TRUE(fm.moveItem(dir.file("single"), other + "/single", &error)) << error.message;
  EXPECT_EQ(readFile(other + "/single"), "single");
  EXPECT_FALSE(exists(dir.file("single")));
}

// The copy is checked to match, and the source is checked again to show copying left it unchanged.
// Writing to the copy must not reach the original, so file contents are duplicated rather than
// hard-linked.
TEST_F(FileManagerTest, CopiesTreesWithLinksAsLinksModesAndTimes) {
  makeTree(dir.file("tree"));
  FileError error;
  ASSERT_TRUE(fm.copyItem(dir.file("tree"), dir.file("copy"), &error)) << error.message;
  expectTree(dir.file("copy"));
  expectTree(dir.file("tree"));
  // The copy is separate: changing it leaves the original alone.
  writeFile(dir.file("copy/file.txt"), "changed");
  EXPECT_EQ(readFile(dir.file("tree/file.txt")), "file");

  // A link given as the item is copied as a link, even with a trailing slash.
  EXPECT_TRUE(fm.copyItem(dir.file("tree/abs/"), dir.file("absCopy"), &error)) << error.message;
  EXPECT_EQ(linkTarget(dir.file("absCopy")), dir.file("outside"));

  // Copying refuses an existing destination, for a tree and for a single file, and leaves the
  // existing contents as they were.
  EXPECT_FALSE(fm.copyItem(dir.file("tree"), dir.file("copy"), &error));
  EXPECT_EQ(error.code, EEXIST);
  EXPECT_EQ(readFile(dir.file("copy/file.txt")), "changed");
  EXPECT_FALSE(fm.copyItem(dir.file("tree/file.txt"), dir.file("copy/file.txt"), &error));
  EXPECT_EQ(readFile(dir.file("copy/file.txt")), "changed");
}

// The uncopyable socket makes the copy fail with ENOTSUP, and everything already copied is
// removed.
TEST_F(FileManagerTest, FailedCopyRemovesWhatItMade) {
  makeTree(dir.file("tree"));
  makeSocket(dir.file("tree/sub/zz.sock"));
  setTimes(dir.file("tree/sub"), kFolderTime);
  FileError error;
  EXPECT_FALSE(fm.copyItem(dir.file("tree"), dir.file("copy"), &error));
  EXPECT_EQ(error.code, ENOTSUP);
  EXPECT_FALSE(exists(dir.file("copy")));
  expectTree(dir.file("tree"));
}

// Links to a file and to a folder outside the tree are removed as links; their targets keep their
// contents.
TEST_F(FileManagerTest, RemovesTreesWithoutFollowingLinks) {
  makeTree(dir.file("tree"));
  writeFile(dir.file("outside/file"), "outside file");
  makeLink(dir.file("outside/file"), dir.file("tree/sub/fileLink"));
  makeLink(dir.file("outside"), dir.file("tree/sub/folderLink"));
  FileError error;
  ASSERT_TRUE(fm.removeItem(dir.file("tree"), &error)) << error.message;
  EXPECT_FALSE(exists(dir.file("tree")));
  EXPECT_EQ(readFile(dir.file("outside/keep.txt")), "keep");
  EXPECT_EQ(readFile(dir.file("outside/file")), "outside file");

  // Removing a link to a folder, even named with a trailing slash, removes
  // the link only.
  makeLink(dir.file("outside"), dir.file("link"));
  ASSERT_TRUE(fm.removeItem(dir.file("link/"), &error)) << error.message;
  EXPECT_FALSE(exists(dir.file("link")));
  EXPECT_EQ(readFile(dir.file("outside/keep.txt")), "keep");

  EXPECT_TRUE(fm.removeItem(dir.file("outside/file"), &error)) << error.message;
  EXPECT_FALSE(exists(dir.file("outside/file")));
}

// A missing item gives ENOENT with its name in the message. Paths ending in "." or ".." give
// EINVAL, and the folder they name is not touched.
TEST_F(FileManagerTest, RemoveReportsMissingItemsAndRefusesDotNames) {
  FileError error;
  EXPECT_FALSE(fm.removeItem(dir.file("missing"), &error));
  EXPECT_EQ(error.code, ENOENT);
  EXPECT_NE(error.message.find("missing"), std::string::npos);

  makeFolder(dir.file("keep"));
  writeFile(dir.file("keep/f"), "f");
  for (const char* name : {"keep/.", "keep/.."}) {
    EXPECT_FALSE(fm.removeItem(dir.file(name), &error)) << name;
    EXPECT_EQ(error.code, EINVAL) << name;
  }
  EXPECT_EQ(readFile(dir.file("keep/f")), "f");
}

// A real folder must report nonzero total and free sizes with free no larger than total; a missing
// path gives ENOENT.
TEST_F(FileManagerTest, FileSystemSizes) {
  auto sizes = fm.fileSystemSizes(dir.path());
  ASSERT_TRUE(sizes);
  EXPECT_GT(sizes->total, 0u);
  EXPECT_GT(sizes->free, 0u);
  EXPECT_LE(sizes->free, sizes->total);
  FileError error;
  EXPECT_FALSE(fm.fileSystemSizes(dir.file("missing"), &error));
  EXPECT_EQ(error.code, ENOENT);
}

namespace {

std::string backupAttribute(const std::string& path) {
  char value[64];
  ssize_t n = lgetxattr(path.c_str(), "user.xdg.robots.backup", value, sizeof value);
  return n < 0 ? "<none>" : std::string(value, size_t(n));
}

}  // namespace

// Excluding an item stores "false" in the attribute and including it stores "true", and
// isExcludedFromBackup reads the value back for both files and folders.
TEST_F(FileManagerTest, BackupFlagRoundTripsOnFilesAndFoldersButNotLinks) {
  writeFile(dir.file("file"), "");
  makeFolder(dir.file("folder"));
  makeLink("file", dir.file("link"));
  for (const char* name : {"file", "folder"}) {
    const std::string path = dir.file(name);
    EXPECT_FALSE(fm.isExcludedFromBackup(path)) << name;
    ASSERT_TRUE(fm.setExcludedFromBackup(path, true)) << name;
    EXPECT_EQ(backupAttribute(path), "false") << name;
    EXPECT_TRUE(fm.isExcludedFromBackup(path)) << name;
    ASSERT_TRUE(fm.setExcludedFromBackup(path, false)) << name;
    EXPECT_EQ(backupAttribute(path), "true") << name;
    EXPECT_FALSE(fm.isExcludedFromBackup(path)) << name;
  }

  // Setting the flag on a link fails instead of reaching its target. The target still holds the
  // "true" left by the loop above, and a missing path also fails.
  EXPECT_FALSE(fm.setExcludedFromBackup(dir.file("link"), true));
  EXPECT_EQ(backupAttribute(dir.file("file")), "true") << "the link's target must not change";
  EXPECT_FALSE(fm.isExcludedFromBackup(dir.file("link")));
  EXPECT_FALSE(fm.setExcludedFromBackup(dir.file("missing"), true));
  EXPECT_FALSE(fm.isExcludedFromBackup(dir.file("missing")));

  // Written by another tool with different case and a terminating NUL.
  ASSERT_EQ(setxattr(dir.file("file").c_str(), "user.xdg.robots.backup", "FALSE", 6, 0), 0);
  EXPECT_TRUE(fm.isExcludedFromBackup(dir.file("file")));
}

// procfs keeps no user attributes, so the failure there is logged only at debug level, while a
// missing path is logged as a warning.
TEST_F(FileManagerTest, BackupFlagOnAFileSystemWithoutUserAttributesIsOnlyADebugNote) {
  const char* procFile = "/proc/self/comm";  // procfs keeps no user attributes
  if (access(procFile, F_OK) != 0) GTEST_SKIP() << "no /proc";
  testsupport::LogCapture capture;
  EXPECT_FALSE(fm.setExcludedFromBackup(procFile, true));
  EXPECT_TRUE(capture.contains("base/files debug:"));
  EXPECT_FALSE(capture.contains("base/files warn:"));

  EXPECT_FALSE(fm.setExcludedFromBackup(dir.file("missing"), true));
  EXPECT_TRUE(capture.contains("base/files warn:")) << "a missing path is worth a warning";
}
