#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/UniqueFd.h"

namespace net {

// The library root as the network servers (HTTP and FTP) may see it. Every
// name a peer sends goes through here before it touches the file system:
//   - a name is relative ("Movies/a.mp4"); it must not be empty or absolute,
//     and no component may be empty, ".", ".." or hold a NUL;
//   - the resolved path (links followed) lies inside the root and is never
//     the root itself;
//   - hidden entries (names the library hides, the server's own files) and
//     locked entries, with everything inside a locked folder, are neither
//     listed, served nor changed.
// Nothing here keeps state between calls: the folder is looked at afresh
// each time, so changes made by the library or by hand are seen at once.
class DocumentsFolder {
 public:
  // What the owner of the library decides; a missing function means "no".
  struct Policy {
    // A name the library keeps out of its lists (a single component).
    std::function<bool(std::string_view name)> isHiddenName;
    // A lock is set on exactly this absolute path.
    std::function<bool(const std::string& path)> isLocked;
  };

  // root: the library root; uploads: the folder for upload temporary files,
  // on the same file system as root so that taking a finished upload in is a
  // rename. Both are created when missing.
  DocumentsFolder(std::string root, std::string uploads, Policy policy = {});

  const std::string& root() const { return root_; }
  const std::string& uploadsFolder() const { return uploads_; }

  // %XX escapes decoded; nullopt for a broken escape, an encoded NUL or a
  // result that is not valid UTF-8. "+" stays "+".
  static std::optional<std::string> percentDecode(std::string_view text);
  // The same for names that are bytes, not text: a file name on disk need
  // not be UTF-8 (only a broken escape or a NUL is refused).
  static std::optional<std::string> percentDecodeBytes(std::string_view text);
  // The components of a relative name, or nullopt when the name breaks the
  // rules above.
  static std::optional<std::vector<std::string>> components(std::string_view name);
  // What is left of a client's file name after its last "/" or "\".
  static std::string baseName(std::string_view clientName);

  // Whether a single name may be shown at all (not hidden by the policy and
  // not a dot-file).
  bool isVisibleName(std::string_view name) const;

  enum class Access {
    Read,    // list, serve, enter
    Change,  // delete, rename, replace: also nothing locked inside it
  };
  // The path of an existing entry a peer may reach, as the root joined with
  // the name (a link is the link, not its target), or nullopt.
  std::optional<std::string> existingPath(std::string_view name, Access access = Access::Read) const;
  // The path a new entry named name would get: its folder must be reachable
  // for Change (an empty folder part is the root), its last component
  // visible, and nothing may exist there yet. nullopt otherwise.
  std::optional<std::string> newEntryPath(std::string_view name) const;

  // Every reachable entry below the root as a relative path, files and
  // folders at every depth, a folder before its contents, names in byte
  // order. Linked folders are listed but not entered.
  std::vector<std::string> list() const;
  // The reachable entries of one reachable folder (empty name: the root),
  // names only, in byte order; nullopt when the folder is not reachable.
  std::optional<std::vector<std::string>> contentsOfFolder(std::string_view name) const;

  // The error texts of remove() and takeUpload() that are not the system's.
  static constexpr const char* kRefused = "refused";
  static constexpr const char* kRefusedName = "refused name";
  static constexpr const char* kRefusedFolder = "refused folder";
  static constexpr const char* kNameTooLong = "name too long";
  static constexpr const char* kNoFreeName = "no free name";

  // Removes a reachable entry (a folder with its contents). false when the
  // name is refused or the removal failed (error then says why).
  bool remove(std::string_view name, std::string* error = nullptr) const;

  // A new empty temporary file in the uploads folder, open for writing.
  struct TempFile {
    base::UniqueFd fd;
    std::string path;
  };
  std::optional<TempFile> createTempFile(std::string* error = nullptr) const {
    return createTempFileIn(uploads_, error);
  }
  static std::optional<TempFile> createTempFileIn(const std::string& folder, std::string* error = nullptr);
  // Removes temporary files left by an earlier run (a crash mid-upload).
  void clearUploads() const { clearUploadsIn(uploads_); }
  static void clearUploadsIn(const std::string& folder);

  // Moves a finished upload into folder (relative, "" for the root) under
  // the base name of clientName; when that name is taken the first free
  // "name (1).ext", "name (2).ext"... is used, so nothing is ever replaced.
  // Answers the relative name it got, or nullopt (error says why) when the
  // name is refused or too long or the move failed; the temporary file then
  // stays. The file gets the mode any new file gets (0666 less the umask).
  std::optional<std::string> takeUpload(const std::string& tempPath, std::string_view clientName,
                                        std::string_view folder = {}, std::string* error = nullptr) const;

 private:
  // The real path of an existing joined path when it lies strictly inside
  // the root and no component of it is hidden or locked.
  bool reachable(const std::string& joined, const std::vector<std::string>& parts, Access access) const;
  bool lockedAt(const std::string& path) const;
  bool lockedInside(const std::string& path) const;
  std::string join(const std::vector<std::string>& parts) const;
  // What a listing looks up once for the whole walk.
  struct Walk {
    std::string realUploads;
  };
  void listInto(const Walk& walk, const std::string& folder, const std::string& realFolder, const std::string& prefix,
                std::vector<std::string>& out) const;

  std::string root_;
  std::string uploads_;
  Policy policy_;
};

}  // namespace net
