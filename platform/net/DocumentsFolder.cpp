/*
 * Checks every name a network peer sends against the library root before it reaches the file
 * system, and lists, removes and stores uploads through those checks. components splits a relative
 * name and join prefixes the root. reachable then resolves the result with realpath and holds it
 * strictly inside the root, out of the uploads folder, and clear of hidden names and of locks on
 * either the given or the resolved path. existingPath and newEntryPath wrap these steps, and the
 * other methods go through them. Uploads are written to a temporary file by createTempFile and
 * moved in by takeUpload under the first free name.
 */
#include "platform/net/DocumentsFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/base/FileManager.h"
#include "platform/base/Format.h"
#include "platform/base/Logger.h"
#include "platform/base/Path.h"
#include "platform/base/StringUtil.h"
#include "platform/net/Uuid.h"

namespace net {
namespace {

const base::Logger kLog("net/documents");
constexpr const char* kTempSuffix = ".upload";
// Enough to find a free "name (n)" in any folder people keep; past this the
// upload is refused rather than searched for ever.
constexpr int kMaxNameTries = 10000;

std::optional<std::string> realPath(const std::string& path) {
  // realpath with a null buffer allocates its result with malloc, so the result is released with
  // free. It fails when the path does not exist, which is how a missing entry is refused.
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isValidUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const size_t n = base::str::utf8SequenceLength(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// The part of path below folder ("" when equal), or nullopt when path is
// not folder or inside it.
std::optional<std::string_view> below(std::string_view path, std::string_view folder) {
  // Example: below("/r/a/b", "/r") is "a/b" and below("/r", "/r") is "". below("/rx/a", "/r") is
  // nullopt because the byte after the prefix must be '/'.
  if (path == folder) return std::string_view();
  if (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/')
    return path.substr(folder.size() + 1);
  return std::nullopt;
}

}  // namespace

DocumentsFolder::DocumentsFolder(std::string root, std::string uploads, Policy policy)
    : root_(std::move(root)), uploads_(std::move(uploads)), policy_(std::move(policy)) {
  while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
  while (uploads_.size() > 1 && uploads_.back() == '/') uploads_.pop_back();
  auto& fm = base::FileManager::defaultManager();
  fm.createDirectory(root_, true, 0755);
  fm.createDirectory(uploads_, true, 0700);
}

namespace {

enum class EntryType { Folder, Link, Other };

struct TypedName {
  std::string name;
  EntryType type;
};

// The names in a folder with their kinds, in byte order. The kind comes
// from the listing itself; an entry is looked at only where the file system
// does not say.
std::vector<TypedName> typedNamesOf(const std::string& folder) {
  std::vector<TypedName> out;
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return out;
  // On success the stream owns fd and closedir closes it, so fd is closed by hand only when
  // fdopendir fails.
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return out;
  }
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    unsigned char type = e->d_type;
    // Some file systems leave d_type unset. With AT_SYMLINK_NOFOLLOW, a link to a folder is typed
    // Link and so is never entered by listInto.
    if (type == DT_UNKNOWN) {
      struct stat st {};
      if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
      type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
    }
    out.push_back({std::string(name), type == DT_DIR   ? EntryType::Folder
                                      : type == DT_LNK ? EntryType::Link
                                                       : EntryType::Other});
  }
  ::closedir(dir);
  std::sort(out.begin(), out.end(), [](const TypedName& a, const TypedName& b) { return a.name < b.name; });
  return out;
}

}  // namespace

std::optional<std::string> DocumentsFolder::percentDecode(std::string_view text) {
  auto out = percentDecodeBytes(text);
  if (!out || !isValidUtf8(*out)) return std::nullopt;
  return out;
}

std::optional<std::string> DocumentsFolder::percentDecodeBytes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // A broken escape refuses the whole name. "%4" at the end and "%zz" both answer nullopt, while
    // "a%2Fb" gives "a/b".
    if (i + 2 >= text.size()) return std::nullopt;
    const int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  if (out.find('\0') != std::string::npos) return std::nullopt;
  return out;
}

std::optional<std::vector<std::string>> DocumentsFolder::components(std::string_view name) {
  if (name.empty() || name.front() == '/') return std::nullopt;
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t slash = name.find('/', start);
    const std::string_view part = name.substr(start, slash == std::string_view::npos ? name.npos : slash - start);
    // Example: "a/b" gives {"a", "b"}. "a//b", "a/" and "a/./b" answer nullopt for their empty or
    // "." part.
    if (part.empty() || part == "." || part == ".." || part.find('\0') != std::string_view::npos) return std::nullopt;
    parts.emplace_back(part);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return parts;
}

std::string DocumentsFolder::baseName(std::string_view clientName) {
  // Example: "C:\\Docs\\a.txt" and "up/a.txt" both give "a.txt". A name ending in a separator
  // gives "", which components() later refuses.
  const size_t cut = clientName.find_last_of("/\\");
  return std::string(cut == std::string_view::npos ? clientName : clientName.substr(cut + 1));
}

bool DocumentsFolder::isVisibleName(std::string_view name) const {
  if (name.empty() || name.front() == '.') return false;
  return !(policy_.isHiddenName && policy_.isHiddenName(name));
}

bool DocumentsFolder::lockedAt(const std::string& path) const { return policy_.isLocked && policy_.isLocked(path); }

bool DocumentsFolder::lockedInside(const std::string& path) const {
  if (lockedAt(path)) return true;
  struct stat st {};
  // lstat does not follow links, so a link is checked only for a lock on itself and is never
  // walked into. A folder that cannot be listed counts as holding no lock.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  auto names = base::FileManager::defaultManager().contentsOfDirectory(path);
  if (!names) return false;
  for (const auto& n : *names) {
    if (lockedInside(path + "/" + n)) return true;
  }
  return false;
}

std::string DocumentsFolder::join(const std::vector<std::string>& parts) const {
  std::string path = root_;
  for (const auto& p : parts) path += "/" + p;
  return path;
}

bool DocumentsFolder::reachable(const std::string& joined, const std::vector<std::string>& parts, Access access) const {
  for (const auto& p : parts) {
    if (!isVisibleName(p)) return false;
  }
  // The given components are checked first, before anything is resolved. realpath then fails for
  // an entry that does not exist, so only existing entries go further.
  const auto realRoot = realPath(root_);
  const auto real = realPath(joined);
  if (!realRoot || !real) return false;
  const auto inner = below(*real, *realRoot);
  // A link inside the root can resolve outside it or back to the root itself, for example "a"
  // pointing to "/etc" or to "..". Both cases are refused here.
  if (!inner || inner->empty()) return false;  // outside, or the root itself
  // A link may lead to a hidden entry or into the uploads folder.
  if (const auto realUploads = realPath(uploads_); realUploads && below(*real, *realUploads)) return false;
  // The resolved components are checked for visibility again, since a visible link can lead
  // through a hidden folder.
  const auto realParts = components(*inner);
  if (!realParts) return false;
  for (const auto& p : *realParts) {
    if (!isVisibleName(p)) return false;
  }
  // Locks are keyed by the library's own (unresolved) paths; check both the
  // name as given and where it leads, and every folder above each.
  std::string path = root_;
  for (const auto& p : parts) {
    path += "/" + p;
    if (lockedAt(path)) return false;
  }
  path = *realRoot;
  for (const auto& p : *realParts) {
    path += "/" + p;
    if (lockedAt(path)) return false;
  }
  // Change also refuses when anything below is locked, so removing or replacing a folder cannot
  // take a locked entry with it. lockedInside walks the whole subtree on each call.
  if (access == Access::Change && (lockedInside(joined) || lockedInside(*real))) return false;
  return true;
}

std::optional<std::string> DocumentsFolder::existingPath(std::string_view name, Access access) const {
  const auto parts = components(name);
  if (!parts) return std::nullopt;
  std::string joined = join(*parts);
  if (!reachable(joined, *parts, access)) return std::nullopt;
  // The joined path is answered, not the resolved one, so a caller that removes a link removes the
  // link and not its target.
  return joined;
}

std::optional<std::string> DocumentsFolder::newEntryPath(std::string_view name) const {
  auto parts = components(name);
  if (!parts) return std::nullopt;
  const std::string leaf = parts->back();
  parts->pop_back();
  if (!isVisibleName(leaf)) return std::nullopt;
  std::string folder = root_;
  if (!parts->empty()) {
    folder = join(*parts);
    if (!reachable(folder, *parts, Access::Change)) return std::nullopt;
  }
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  std::string path = folder + "/" + leaf;
  // lstat sees even a dangling link as taken. Any error other than ENOENT, such as ENOTDIR or
  // EACCES, refuses the name.
  if (::lstat(path.c_str(), &st) == 0 || errno != ENOENT) return std::nullopt;
  return path;
}

void DocumentsFolder::listInto(const Walk& walk, const std::string& folder, const std::string& realFolder,
                               const std::string& prefix, std::vector<std::string>& out) const {
  for (const TypedName& entry : typedNamesOf(folder)) {
    const std::string& n = entry.name;
    if (!isVisibleName(n)) continue;
    const std::string rel = prefix + n;
    // A link may lead anywhere: it gets the full check, and is not entered.
    if (entry.type == EntryType::Link) {
      // existingPath resolves the link and applies every rule from the root down, since where the
      // link leads is not known.
      if (existingPath(rel)) out.push_back(rel);
      continue;
    }
    // The folders above were checked when they were listed, and no link
    // stands between them, so this entry needs only its own checks.
    const std::string path = folder + "/" + n;
    const std::string real = realFolder + "/" + n;
    // real is built by appending rather than resolved, which holds because only non-link entries
    // get here. An empty realUploads means the uploads folder could not be resolved, and then this
    // check is skipped.
    if (!walk.realUploads.empty() && below(real, walk.realUploads)) continue;
    if (lockedAt(path) || (real != path && lockedAt(real))) continue;
    out.push_back(rel);
    // Pre-order recursion: each folder is pushed before its contents, and a hidden or locked
    // folder is skipped along with everything inside it.
    if (entry.type == EntryType::Folder) listInto(walk, path, real, rel + "/", out);
  }
}

std::vector<std::string> DocumentsFolder::list() const {
  std::vector<std::string> out;
  const auto realRoot = realPath(root_);
  if (!realRoot) return out;
  const Walk walk{realPath(uploads_).value_or(std::string())};
  listInto(walk, root_, *realRoot, "", out);
  return out;
}

std::optional<std::vector<std::string>> DocumentsFolder::contentsOfFolder(std::string_view name) const {
  std::string folder = root_;
  std::string prefix;
  if (!name.empty()) {
    const auto path = existingPath(name);
    if (!path) return std::nullopt;
    folder = *path;
    prefix = std::string(name) + "/";
  }
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  auto names = base::FileManager::defaultManager().contentsOfDirectory(folder);
  if (!names) return std::nullopt;
  std::vector<std::string> out;
  for (const auto& n : *names) {
    // Each name is checked again through existingPath with the folder's prefix, so hidden, locked
    // and outward-leading entries drop out just as they do for a single lookup.
    if (existingPath(prefix + n)) out.push_back(n);
  }
  return out;
}

bool DocumentsFolder::remove(std::string_view name, std::string* error) const {
  const auto path = existingPath(name, Access::Change);
  if (!path) {
    if (error) *error = kRefused;
    return false;
  }
  base::FileError why;
  if (!base::FileManager::defaultManager().removeItem(*path, &why)) {
    if (error) *error = why.message;
    return false;
  }
  return true;
}

std::optional<DocumentsFolder::TempFile> DocumentsFolder::createTempFileIn(const std::string& folder,
                                                                           std::string* error) {
  base::FileManager::defaultManager().createDirectory(folder, true, 0700);
  TempFile file;
  // The fresh UUID name, together with O_EXCL below, means an existing file is never opened or
  // truncated. A clash fails the call rather than retrying.
  file.path = folder + "/" + uuidString() + kTempSuffix;
  // The mode the stored file keeps, as any new file gets it (the umask
  // applies); the uploads folder (0700) keeps it private until then.
  file.fd = base::UniqueFd(::open(file.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (!file.fd) {
    if (error) *error = base::stringWithFormat("cannot create %s: %s", file.path.c_str(), std::strerror(errno));
    return std::nullopt;
  }
  return file;
}

void DocumentsFolder::clearUploadsIn(const std::string& folder) {
  auto names = base::FileManager::defaultManager().contentsOfDirectory(folder);
  if (!names) return;
  for (const auto& n : *names) {
    // Only names with something before ".upload" are taken. A failed unlink leaves the file in
    // place and logs nothing.
    if (n.size() > std::strlen(kTempSuffix) && n.ends_with(kTempSuffix)) {
      const std::string path = folder + "/" + n;
      if (::unlink(path.c_str()) == 0) kLog.info("removed an unfinished upload %s", path.c_str());
    }
  }
}

std::optional<std::string> DocumentsFolder::takeUpload(const std::string& tempPath, std::string_view clientName,
                                                       std::string_view folder, std::string* error) const {
  const std::string name = baseName(clientName);
  const std::string prefix = folder.empty() ? std::string() : std::string(folder) + "/";
  // baseName runs first, so a client path cannot choose the folder. components() then refuses "",
  // "." and "..", and isVisibleName refuses dot-files and hidden names.
  if (!components(name) || !isVisibleName(name)) {
    if (error) *error = kRefusedName;
    return std::nullopt;
  }
  if (name.size() > NAME_MAX) {
    if (error) *error = kNameTooLong;
    return std::nullopt;
  }
  const std::string ext = base::path::pathExtension(name);
  // Example: if pathExtension gives "pdf" for "report.pdf", stem is "report" and try 2 is "report
  // (2).pdf". With no extension, try 2 is "report (2)".
  const std::string stem = ext.empty() ? name : name.substr(0, name.size() - ext.size() - 1);
  for (int n = 0; n < kMaxNameTries; ++n) {
    const std::string candidate =
        n == 0 ? name : stem + base::stringWithFormat(" (%d)", n) + (ext.empty() ? "" : "." + ext);
    const auto target = newEntryPath(prefix + candidate);
    // newEntryPath fails both when the name is taken and when the folder is refused. The lexical
    // lstat tells the two apart, so only an existing entry moves on to the next number, and EEXIST
    // from the move below does the same.
    if (!target) {
      struct stat st {};
      const std::string lexical = (folder.empty() ? root_ : root_ + "/" + std::string(folder)) + "/" + candidate;
      if (::lstat(lexical.c_str(), &st) == 0) continue;  // taken: try the next number
      if (error) *error = kRefusedFolder;
      return std::nullopt;
    }
    base::FileError why;
    if (base::FileManager::defaultManager().moveItem(tempPath, *target, &why)) return prefix + candidate;
    if (why.code == EEXIST) continue;  // someone else took it in between
    if (error) *error = why.message;
    return std::nullopt;
  }
  if (error) *error = kNoFreeName;
  return std::nullopt;
}

}  // namespace net
