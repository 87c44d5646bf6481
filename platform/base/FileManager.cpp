#include "platform/base/FileManager.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/base/Logger.h"
#include "platform/base/Path.h"
#include "platform/base/UniqueFd.h"

namespace base {
namespace {

const Logger log("base/files");

// The freedesktop attribute backup tools read: "false" means "do not back up".
constexpr const char* kBackupAttribute = "user.xdg.robots.backup";

struct FreeDeleter {
  void operator()(char* p) const { free(p); }
};

// The failure helpers take errno as an argument evaluated before anything
// else can overwrite it.
std::string reason(int code) { return std::generic_category().message(code); }

bool fail(FileError* error, int code, const std::string& message) {
  if (error) {
    error->code = code;
    error->message = message + ": " + reason(code);
  }
  return false;
}

bool fail(FileError* error, int code, const char* verb, const std::string& path) {
  return fail(error, code, std::string("Cannot ") + verb + " \"" + path + "\"");
}

bool fail(FileError* error, int code, const char* verb, const std::string& from, const std::string& to) {
  return fail(error, code, std::string("Cannot ") + verb + " \"" + from + "\" to \"" + to + "\"");
}

// "a/b/" and "a/b" name the same item, but a trailing slash makes the
// system follow a final symbolic link, which copy, move and remove must not.
std::string trimmed(const std::string& path) {
  std::string out = path;
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

std::string parentOf(const std::string& path) {
  std::string parent = path::deletingLastPathComponent(path);
  return parent.empty() ? "." : parent;
}

std::optional<std::string> realPath(const std::string& path) {
  std::unique_ptr<char, FreeDeleter> resolved(realpath(path.c_str(), nullptr));
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

// Whether putting the folder from at to would place it inside itself. The
// real paths are compared so links and ".." cannot hide the nesting.
bool wouldNestInside(const std::string& from, const std::string& to) {
  auto realFrom = realPath(from);
  auto realParent = realPath(parentOf(to));
  if (!realFrom || !realParent) return false;  // the operation itself will report it
  return path::isInside(path::appendingPathComponent(*realParent, path::lastPathComponent(to)), *realFrom);
}

bool failNesting(FileError* error, const char* verb, const std::string& from, const std::string& to) {
  if (error) {
    error->code = EINVAL;
    error->message =
        std::string("Cannot ") + verb + " \"" + from + "\" to \"" + to + "\": a folder cannot go inside itself";
  }
  return false;
}

// Calls visit(name, type) for each entry of an open folder but "." and
// "..", type as the folder keeps it (DT_UNKNOWN where it keeps none); false
// when reading fails, with errno set. Read straight from the descriptor: a
// directory stream would add a second descriptor, a status call, two flag
// calls and a seek to every folder read.
template <class Visit>
bool forEachEntry(int dirFd, Visit&& visit) {
  alignas(dirent64) char buffer[32768];
  for (;;) {
    const ssize_t filled = getdents64(dirFd, buffer, sizeof buffer);
    if (filled < 0) return false;
    if (filled == 0) return true;
    for (ssize_t at = 0; at < filled;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      at += entry->d_reclen;
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") visit(name, entry->d_type);
    }
  }
}

// The names in an open folder, "." and ".." left out, in bytewise order.
std::optional<std::vector<std::string>> listNames(int dirFd) {
  std::vector<std::string> names;
  if (!forEachEntry(dirFd, [&names](std::string_view name, unsigned char) { names.emplace_back(name); }))
    return std::nullopt;
  std::sort(names.begin(), names.end());  // char_traits<char> compares as unsigned bytes
  return names;
}

std::chrono::system_clock::time_point timePoint(int64_t seconds, uint32_t nanoseconds) {
  using std::chrono::system_clock;
  return system_clock::time_point(std::chrono::duration_cast<system_clock::duration>(
      std::chrono::seconds(seconds) + std::chrono::nanoseconds(nanoseconds)));
}

FileType typeOf(mode_t mode) {
  if (S_ISREG(mode)) return FileType::Regular;
  if (S_ISDIR(mode)) return FileType::Directory;
  if (S_ISLNK(mode)) return FileType::Symlink;
  return FileType::Other;
}

FileAttributes attributesFrom(const struct statx& sx) {
  FileAttributes a;
  a.type = typeOf(sx.stx_mode);
  a.size = sx.stx_size;
  a.modificationDate = timePoint(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
  a.creationDate =
      (sx.stx_mask & STATX_BTIME) ? timePoint(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec) : a.modificationDate;
  a.permissions = sx.stx_mode & 07777;
  a.device = (uint64_t(sx.stx_dev_major) << 32) | sx.stx_dev_minor;
  a.inode = sx.stx_ino;
  a.changeDate = timePoint(sx.stx_ctime.tv_sec, sx.stx_ctime.tv_nsec);
  return a;
}

FileAttributes attributesFrom(const struct stat& st) {
  FileAttributes a;
  a.type = typeOf(st.st_mode);
  a.size = uint64_t(st.st_size);
  a.modificationDate = timePoint(st.st_mtim.tv_sec, uint32_t(st.st_mtim.tv_nsec));
  a.creationDate = a.modificationDate;
  a.permissions = st.st_mode & 07777;
  a.device = uint64_t(st.st_dev);
  a.inode = uint64_t(st.st_ino);
  a.changeDate = timePoint(st.st_ctim.tv_sec, uint32_t(st.st_ctim.tv_nsec));
  return a;
}

// The attributes of `name` in an open folder (or of a path, with AT_FDCWD),
// not following a final link.
std::optional<FileAttributes> attributesAt(int dirFd, const char* name) {
  struct statx sx;
  if (statx(dirFd, name, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &sx) == 0) return attributesFrom(sx);
  if (errno == ENOSYS || errno == EPERM) {  // statx blocked, e.g. by an old container sandbox
    struct stat st;
    if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) return attributesFrom(st);
  }
  return std::nullopt;
}

int renameWithoutReplacing(const char* from, const char* to) {
  return renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

// Errors meaning "this file system cannot do that", after which a simpler
// way is tried.
bool isUnsupported(int code) {
  return code == EINVAL || code == ENOSYS || code == ENOTSUP || code == EOPNOTSUPP || code == EPERM;
}

// Moves without the no-replace flag: a hard link cannot replace anything, so
// link + unlink is as safe for files; folders (and file systems without hard
// links) get an existence check right before rename(). Returns 0 or errno.
int moveWithoutFlag(const std::string& from, const std::string& to, bool isFolder) {
  if (!isFolder) {
    if (link(from.c_str(), to.c_str()) == 0) {
      if (unlink(from.c_str()) == 0) return 0;
      int code = errno;
      unlink(to.c_str());
      return code;
    }
    if (!isUnsupported(errno) && errno != EMLINK) return errno;
  }
  struct stat st;
  if (lstat(to.c_str(), &st) == 0) return EEXIST;
  if (errno != ENOENT) return errno;
  return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// --- copying -------------------------------------------------------------

// One copy of a tree. Works relative to open folders so that a link swapped
// into the source while copying is copied as a link, never followed.
class TreeCopier {
 public:
  explicit TreeCopier(FileError* error) : error_(error) {}

  // Copies srcName in srcDir to dstName in dstDir; created tells whether
  // dstName was made (and so must be removed if a later step fails).
  bool copy(int srcDir, const std::string& srcName, int dstDir, const std::string& dstName, const std::string& srcPath,
            const std::string& dstPath, bool& created) {
    struct stat st;
    if (fstatat(srcDir, srcName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return fail(error_, errno, "copy", srcPath);
    if (S_ISREG(st.st_mode)) return copyFile(srcDir, srcName, dstDir, dstName, srcPath, dstPath, created);
    if (S_ISDIR(st.st_mode)) return copyFolder(srcDir, srcName, dstDir, dstName, srcPath, dstPath, created);
    if (S_ISLNK(st.st_mode)) return copyLink(srcDir, srcName, dstDir, dstName, srcPath, dstPath, st, created);
    return fail(error_, ENOTSUP, "copy", srcPath);  // sockets, devices, pipes
  }

 private:
  bool copyFile(int srcDir, const std::string& srcName, int dstDir, const std::string& dstName,
                const std::string& srcPath, const std::string& dstPath, bool& created) {
    UniqueFd in(openat(srcDir, srcName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (!in || fstat(in.get(), &st) != 0) return fail(error_, errno, "copy", srcPath);
    if (!S_ISREG(st.st_mode)) return fail(error_, ENOTSUP, "copy", srcPath);
    UniqueFd out(openat(dstDir, dstName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out) return fail(error_, errno, "create", dstPath);
    created = true;
    if (!copyBytes(in.get(), out.get())) return fail(error_, errno, "copy", srcPath, dstPath);
    if (!keepModeAndTimes(out.get(), st) || !out.close()) return fail(error_, errno, "copy", srcPath, dstPath);
    return true;
  }

  bool copyFolder(int srcDir, const std::string& srcName, int dstDir, const std::string& dstName,
                  const std::string& srcPath, const std::string& dstPath, bool& created) {
    UniqueFd in(openat(srcDir, srcName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (!in || fstat(in.get(), &st) != 0) return fail(error_, errno, "copy", srcPath);
    // Owner-only until filled, so the copy can be written even when the
    // original is read-only.
    if (mkdirat(dstDir, dstName.c_str(), 0700) != 0) return fail(error_, errno, "create", dstPath);
    created = true;
    UniqueFd out(openat(dstDir, dstName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!out) return fail(error_, errno, "copy", srcPath, dstPath);
    auto names = listNames(in.get());
    if (!names) return fail(error_, errno, "copy", srcPath);
    for (const auto& name : *names) {
      bool childCreated = false;
      if (!copy(in.get(), name, out.get(), name, srcPath + "/" + name, dstPath + "/" + name, childCreated))
        return false;
    }
    // After the contents, whose creation changed the folder's times.
    if (!keepModeAndTimes(out.get(), st)) return fail(error_, errno, "copy", srcPath, dstPath);
    return true;
  }

  bool copyLink(int srcDir, const std::string& srcName, int dstDir, const std::string& dstName,
                const std::string& srcPath, const std::string& dstPath, const struct stat& st, bool& created) {
    auto target = readLink(srcDir, srcName, size_t(st.st_size));
    if (!target) return fail(error_, errno, "copy", srcPath);
    if (symlinkat(target->c_str(), dstDir, dstName.c_str()) != 0) return fail(error_, errno, "create", dstPath);
    created = true;
    const timespec times[2] = {st.st_atim, st.st_mtim};
    if (utimensat(dstDir, dstName.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
      log.debug("cannot set the times of link %s: %s", dstPath.c_str(), reason(errno).c_str());
    return true;
  }

  static std::optional<std::string> readLink(int dir, const std::string& name, size_t sizeHint) {
    std::string target(std::max<size_t>(sizeHint, 64) + 1, '\0');
    for (;;) {
      ssize_t n = readlinkat(dir, name.c_str(), target.data(), target.size());
      if (n < 0) return std::nullopt;
      if (size_t(n) < target.size()) {
        target.resize(size_t(n));
        return target;
      }
      target.resize(target.size() * 2);  // the link grew since it was examined
    }
  }

  static bool keepModeAndTimes(int fd, const struct stat& st) {
    const timespec times[2] = {st.st_atim, st.st_mtim};
    return fchmod(fd, st.st_mode & 07777) == 0 && futimens(fd, times) == 0;
  }

  static bool copyBytes(int in, int out) {
    // copy_file_range lets the kernel (or a copy-on-write file system) do
    // the work; plain read/write covers the cases it refuses.
    for (;;) {
      ssize_t n = copy_file_range(in, nullptr, out, nullptr, size_t(1) << 30, 0);
      if (n > 0) continue;
      if (n == 0) return true;
      if (errno == EINTR) continue;
      if (errno == EXDEV || isUnsupported(errno)) break;
      return false;
    }
    std::vector<char> buffer(size_t(1) << 17);
    for (;;) {
      ssize_t n = read(in, buffer.data(), buffer.size());
      if (n == 0) return true;
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      if (!writeAll(out, buffer.data(), size_t(n))) return false;
    }
  }

  static bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
      ssize_t n = write(fd, data, size);
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      data += n;
      size -= size_t(n);
    }
    return true;
  }

  FileError* error_;
};

// --- removing ------------------------------------------------------------

// Removes name in parentDir and, if it is a folder, everything in it. Every
// step is relative to an open folder and folders are opened with
// O_NOFOLLOW, so a link, even one swapped in mid-walk, is only ever unlinked.
bool removeTree(int parentDir, const std::string& name, const std::string& displayPath, FileError* error) {
  UniqueFd dir(openat(parentDir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir) {
    if (errno != ENOTDIR && errno != ELOOP) return fail(error, errno, "remove", displayPath);
    if (unlinkat(parentDir, name.c_str(), 0) == 0) return true;
    return fail(error, errno, "remove", displayPath);
  }
  auto names = listNames(dir.get());
  if (!names) return fail(error, errno, "remove", displayPath);
  for (const auto& child : *names) {
    if (unlinkat(dir.get(), child.c_str(), 0) == 0 || errno == ENOENT) continue;
    if (errno != EISDIR) return fail(error, errno, "remove", displayPath + "/" + child);
    if (!removeTree(dir.get(), child, displayPath + "/" + child, error)) return false;
  }
  if (unlinkat(parentDir, name.c_str(), AT_REMOVEDIR) == 0) return true;
  return fail(error, errno, "remove", displayPath);
}

bool makeDirectories(const std::string& path, mode_t mode, FileError* error) {
  if (mkdir(path.c_str(), mode) == 0) return true;
  if (errno == EEXIST) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
    return fail(error, EEXIST, "create folder", path);
  }
  if (errno != ENOENT) return fail(error, errno, "create folder", path);
  std::string parent = path::deletingLastPathComponent(path);
  if (parent.empty() || parent == path) return fail(error, ENOENT, "create folder", path);
  // Parents must stay usable by their owner whatever mode asks for.
  if (!makeDirectories(parent, mode | S_IRWXU, error)) return false;
  if (mkdir(path.c_str(), mode) == 0) return true;
  if (errno == EEXIST) return makeDirectories(path, mode, error);  // made meanwhile by someone else
  return fail(error, errno, "create folder", path);
}

}  // namespace

FileManager& FileManager::defaultManager() {
  static FileManager manager;
  return manager;
}

FileManager::FileManager() : FileManager(renameWithoutReplacing) {}

FileManager::FileManager(RenameFunction renameNoReplace) : renameNoReplace_(renameNoReplace) {}

std::optional<std::vector<std::string>> FileManager::contentsOfDirectory(const std::string& path,
                                                                         FileError* error) const {
  UniqueFd dir(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) {
    fail(error, errno, "list the folder", path);
    return std::nullopt;
  }
  auto names = listNames(dir.get());
  if (!names) fail(error, errno, "list the folder", path);
  return names;
}

std::optional<FileAttributes> FileManager::attributesOfItem(const std::string& path, FileError* error) const {
  std::optional<FileAttributes> attributes = attributesAt(AT_FDCWD, path.c_str());
  if (!attributes) fail(error, errno, "read the attributes of", path);
  return attributes;
}

std::optional<std::vector<DirectoryEntry>> FileManager::entriesOfDirectory(const std::string& path,
                                                                           FileError* error) const {
  UniqueFd dir(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  std::optional<std::vector<std::string>> names;
  if (dir) names = listNames(dir.get());
  if (!names) {
    fail(error, errno, "list the folder", path);
    return std::nullopt;
  }
  std::vector<DirectoryEntry> entries;
  entries.reserve(names->size());
  for (std::string& name : *names) {
    std::optional<FileAttributes> attributes = attributesAt(dir.get(), name.c_str());
    if (attributes) entries.push_back({std::move(name), *attributes});
  }
  return entries;
}

std::optional<FileManager::EntryCounts> FileManager::countEntriesOfDirectory(const std::string& path,
                                                                             FileError* error) const {
  UniqueFd dir(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  EntryCounts counts;
  const auto count = [&](std::string_view name, unsigned char type) {
    bool folder = type == DT_DIR;
    if (type == DT_UNKNOWN) {  // file systems that keep no type in the folder
      const std::optional<FileAttributes> attributes = attributesAt(dir.get(), std::string(name).c_str());
      folder = attributes && attributes->type == FileType::Directory;
    }
    ++(folder ? counts.folders : counts.others);
  };
  const bool read = dir && forEachEntry(dir.get(), count);
  if (!read) {
    fail(error, errno, "list the folder", path);
    return std::nullopt;
  }
  return counts;
}

bool FileManager::fileExists(const std::string& path, bool* isDirectory) const {
  struct stat st;
  const bool exists = !path.empty() && stat(path.c_str(), &st) == 0;
  if (isDirectory) *isDirectory = exists && S_ISDIR(st.st_mode);
  return exists;
}

bool FileManager::createDirectory(const std::string& path, bool intermediates, mode_t mode, FileError* error) const {
  const std::string target = trimmed(path);
  if (target.empty()) return fail(error, ENOENT, "create folder", path);
  if (intermediates) return makeDirectories(target, mode, error);
  if (mkdir(target.c_str(), mode) == 0) return true;
  return fail(error, errno, "create folder", path);
}

bool FileManager::moveItem(const std::string& src, const std::string& dst, FileError* error) const {
  const std::string from = trimmed(src);
  const std::string to = trimmed(dst);
  struct stat st;
  if (from.empty() || to.empty() || lstat(from.c_str(), &st) != 0)
    return fail(error, from.empty() || to.empty() ? ENOENT : errno, "move", src, dst);
  const bool isFolder = S_ISDIR(st.st_mode);
  if (isFolder && wouldNestInside(from, to)) return failNesting(error, "move", src, dst);

  int code = renameNoReplace_(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  if (code && isUnsupported(code)) code = moveWithoutFlag(from, to, isFolder);
  if (code == EXDEV) return moveAcrossFileSystems(from, to, error);
  if (code) return fail(error, code, "move", src, dst);
  return true;
}

bool FileManager::moveAcrossFileSystems(const std::string& from, const std::string& to, FileError* error) const {
  if (!copyItem(from, to, error)) return false;
  FileError removeError;
  if (removeItem(from, &removeError)) return true;
  // The copy is complete and the original may already be partly gone, so
  // the copy is kept.
  if (error) {
    error->code = removeError.code;
    error->message = "Copied \"" + from + "\" to \"" + to + "\" but the original stays: " + removeError.message;
  }
  return false;
}

bool FileManager::copyItem(const std::string& src, const std::string& dst, FileError* error) const {
  const std::string from = trimmed(src);
  const std::string to = trimmed(dst);
  struct stat st;
  if (from.empty() || to.empty() || lstat(from.c_str(), &st) != 0)
    return fail(error, from.empty() || to.empty() ? ENOENT : errno, "copy", src, dst);
  if (S_ISDIR(st.st_mode) && wouldNestInside(from, to)) return failNesting(error, "copy", src, dst);

  bool created = false;
  if (TreeCopier(error).copy(AT_FDCWD, from, AT_FDCWD, to, from, to, created)) return true;
  if (created && !removeItem(to)) log.warn("cannot remove the partial copy %s", to.c_str());
  return false;
}

bool FileManager::removeItem(const std::string& path, FileError* error) const {
  const std::string target = trimmed(path);
  const std::string name = path::lastPathComponent(target);
  if (name == "/" || name == "." || name == "..") return fail(error, EINVAL, "remove", path);
  struct stat st;
  if (target.empty() || lstat(target.c_str(), &st) != 0)
    return fail(error, target.empty() ? ENOENT : errno, "remove", path);
  if (!S_ISDIR(st.st_mode)) {
    if (unlink(target.c_str()) == 0) return true;
    return fail(error, errno, "remove", path);
  }
  UniqueFd parent(open(parentOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent) return fail(error, errno, "remove", path);
  return removeTree(parent.get(), name, target, error);
}

std::optional<FileSystemSizes> FileManager::fileSystemSizes(const std::string& path, FileError* error) const {
  struct statvfs vfs;
  if (statvfs(path.c_str(), &vfs) != 0) {
    fail(error, errno, "read the file system sizes of", path);
    return std::nullopt;
  }
  return FileSystemSizes{uint64_t(vfs.f_blocks) * vfs.f_frsize, uint64_t(vfs.f_bavail) * vfs.f_frsize};
}

bool FileManager::setExcludedFromBackup(const std::string& path, bool excluded) const {
  const std::string_view value = excluded ? "false" : "true";
  // Reading first spares a write (and the inode change it makes) on every
  // listing of an item that is marked already.
  char stored[8];
  const ssize_t n = lgetxattr(path.c_str(), kBackupAttribute, stored, sizeof stored);
  if (n == ssize_t(value.size()) && std::string_view(stored, size_t(n)) == value) return true;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) {
    log.warn("cannot mark %s for backup: %s", path.c_str(), reason(errno).c_str());
    return false;
  }
  if (S_ISLNK(st.st_mode)) {  // user attributes are not allowed on links
    log.debug("not marking link %s for backup", path.c_str());
    return false;
  }
  if (setxattr(path.c_str(), kBackupAttribute, value.data(), value.size(), 0) == 0) return true;
  if (errno == ENOTSUP)
    log.debug("%s: the file system keeps no user attributes; backup flag not set", path.c_str());
  else
    log.warn("cannot mark %s for backup: %s", path.c_str(), reason(errno).c_str());
  return false;
}

bool FileManager::isExcludedFromBackup(const std::string& path) const {
  char value[16];
  ssize_t n = lgetxattr(path.c_str(), kBackupAttribute, value, sizeof value);
  if (n <= 0) return false;
  std::string_view text(value, size_t(n));
  while (!text.empty() && (text.back() == '\0' || text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  return text.size() == 5 && strncasecmp(text.data(), "false", 5) == 0;
}

}  // namespace base
