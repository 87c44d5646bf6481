#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace base {

// Why a file operation failed: the errno value, for callers that act on the
// cause (EEXIST, ENOENT...), and a sentence naming the operation, the path
// and the reason, ready to show or log.
struct FileError {
  int code = 0;
  std::string message;
};

enum class FileType { Regular, Directory, Symlink, Other };

struct FileAttributes {
  FileType type = FileType::Other;
  uint64_t size = 0;
  std::chrono::system_clock::time_point modificationDate;
  // The birth time where the file system records one, else modificationDate.
  std::chrono::system_clock::time_point creationDate;
  mode_t permissions = 0;  // the 07777 bits
  // Which file this is, and when its inode (contents, names, attributes)
  // last changed: together they tell whether anything about it changed.
  uint64_t device = 0;
  uint64_t inode = 0;
  std::chrono::system_clock::time_point changeDate;
};

// One entry of a folder with its own attributes (a link's, not its
// target's).
struct DirectoryEntry {
  std::string name;
  FileAttributes attributes;
};

struct FileSystemSizes {
  uint64_t total = 0;
  uint64_t free = 0;  // what an unprivileged user may still use
};

// File and folder operations on paths. Every operation that can fail returns
// false or nullopt and, when error is given, fills it; nothing throws.
// Symbolic links are never followed by operations that change things (copy,
// move, remove): they act on the link itself.
class FileManager {
 public:
  // Renames from to to without replacing an existing to, returning 0 or -1
  // with errno, like renameat2(RENAME_NOREPLACE). Replaceable so tests can
  // reach the fallbacks taken on file systems without that flag.
  using RenameFunction = int (*)(const char* from, const char* to);

  static FileManager& defaultManager();

  FileManager();
  explicit FileManager(RenameFunction renameNoReplace);

  // Names (not paths) of the folder's entries without "." and "..", sorted
  // bytewise so the order is the same whatever the locale.
  std::optional<std::vector<std::string>> contentsOfDirectory(const std::string& path,
                                                              FileError* error = nullptr) const;

  // The folder's entries with their attributes, in the same order. Each is
  // examined relative to the open folder, so a listing costs one status
  // call per entry; an entry that vanishes meanwhile is left out.
  std::optional<std::vector<DirectoryEntry>> entriesOfDirectory(const std::string& path,
                                                                FileError* error = nullptr) const;
  // How many entries of the folder are folders (not links to them) and how
  // many are anything else, from the folder's own listing.
  struct EntryCounts {
    int folders = 0;
    int others = 0;
  };
  std::optional<EntryCounts> countEntriesOfDirectory(const std::string& path, FileError* error = nullptr) const;

  // The item itself, not what a final symbolic link points to.
  std::optional<FileAttributes> attributesOfItem(const std::string& path, FileError* error = nullptr) const;

  // Follows symbolic links: a link to a missing target does not exist.
  bool fileExists(const std::string& path, bool* isDirectory = nullptr) const;

  // With intermediates, missing parents are created too and an existing
  // folder is success; without, the parent must exist and path must not.
  bool createDirectory(const std::string& path, bool intermediates, mode_t mode = 0755,
                       FileError* error = nullptr) const;

  // Never replaces an existing dst (fails with EEXIST) and refuses to move a
  // folder into itself. Across file systems the item is copied and the
  // original removed; if the copy fails, what was copied is removed and the
  // original stays as it was.
  bool moveItem(const std::string& src, const std::string& dst, FileError* error = nullptr) const;

  // Copies a file, a symbolic link (as a link) or a folder with everything
  // in it, keeping permission bits and modification times. Never replaces
  // an existing dst; on failure whatever was created is removed. Sockets,
  // pipes and device nodes cannot be copied.
  bool copyItem(const std::string& src, const std::string& dst, FileError* error = nullptr) const;

  // Removes a file, a link (not its target) or a folder with everything in
  // it. Links met inside the folder are removed as links, even one swapped
  // in while the removal runs. A missing path is an error.
  bool removeItem(const std::string& path, FileError* error = nullptr) const;

  std::optional<FileSystemSizes> fileSystemSizes(const std::string& path, FileError* error = nullptr) const;

  // Marks a file or folder for backup tools through the user.xdg.robots.backup
  // extended attribute, written only where it is missing or says otherwise.
  // True when the item carries the mark; false (and a log line, never an
  // error for the user) for a symbolic link, a file system without user
  // attributes, or a path that cannot be changed.
  bool setExcludedFromBackup(const std::string& path, bool excluded) const;
  bool isExcludedFromBackup(const std::string& path) const;

 private:
  bool moveAcrossFileSystems(const std::string& from, const std::string& to, FileError* error) const;

  RenameFunction renameNoReplace_;
};

}  // namespace base
