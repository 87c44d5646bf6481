/*
 * Maps client virtual paths onto a real folder tree and checks each one against the root and the
 * optional access rules. virtualPath folds a client argument against the current folder, working
 * only on the text. existing, folder and creatable then join the result to root_ and check
 * visibility along that lexical path. They resolve links with realpath and require the target to
 * lie under canonicalRoot_ and be visible in its ruled form. Resolved carries the real path for
 * system calls and the ruled path the rules see: root_ as given followed by the canonical
 * remainder.
 */
#include "platform/net/FtpFileSystem.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>

#include "platform/net/FtpAccessRules.h"

namespace net {

namespace {

std::optional<std::string> canonical(const std::string& path) {
  // realpath with a null buffer allocates the result, which free releases; a missing component or
  // any error gives nullopt.
  std::unique_ptr<char, decltype(&free)> resolved(realpath(path.c_str(), nullptr), &free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

// The prefix must end at a '/' boundary: root "/srv/ftp" contains "/srv/ftp/a" but not
// "/srv/ftpx".
bool isInside(const std::string& path, const std::string& root) {
  return path == root ||
         (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/');
}

}  // namespace

FtpFileSystem::FtpFileSystem(std::string root, const FtpAccessRules* rules) : root_(std::move(root)), rules_(rules) {
  while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
  struct stat st {};
  // canonicalRoot_ stays empty, so valid() is false, unless the root resolves to a directory.
  if (auto c = canonical(root_); c && ::stat(c->c_str(), &st) == 0 && S_ISDIR(st.st_mode)) canonicalRoot_ = *c;
}

std::optional<std::string> FtpFileSystem::virtualPath(std::string_view cwd, std::string_view arg) {
  // A NUL would cut the path short in the C calls it later reaches.
  if (arg.find('\0') != std::string_view::npos || cwd.find('\0') != std::string_view::npos) return std::nullopt;
  std::vector<std::string_view> parts;
  // Empty and "." parts are skipped, and ".." pops one part; popping with nothing left fails. For
  // cwd "/a/b" and arg "../c": a,b then a then a,c, giving "/a/c". An absolute arg skips cwd, so
  // "/.." fails.
  auto walk = [&parts](std::string_view text) {
    size_t pos = 0;
    while (pos <= text.size()) {
      size_t end = text.find('/', pos);
      if (end == std::string_view::npos) end = text.size();
      std::string_view part = text.substr(pos, end - pos);
      pos = end + 1;
      if (part.empty() || part == ".") continue;
      if (part == "..") {
        if (parts.empty()) return false;
        parts.pop_back();
      } else {
        parts.push_back(part);
      }
    }
    return true;
  };
  if (arg.empty() || arg.front() != '/') {
    if (!walk(cwd)) return std::nullopt;
  }
  if (!walk(arg)) return std::nullopt;
  std::string out;
  for (auto part : parts) out.append("/").append(part);
  // No parts left means the root, "/".
  return out.empty() ? std::string("/") : out;
}

std::string FtpFileSystem::parentOf(const std::string& virtualPath) {
  const size_t slash = virtualPath.rfind('/');
  // "/a" has its slash at 0 and gives "/"; "/a/b" gives "/a".
  return slash == 0 || slash == std::string::npos ? std::string("/") : virtualPath.substr(0, slash);
}

std::string FtpFileSystem::nameOf(const std::string& virtualPath) {
  const size_t slash = virtualPath.rfind('/');
  return slash == std::string::npos ? virtualPath : virtualPath.substr(slash + 1);
}

bool FtpFileSystem::visibleAlong(const std::string& ruledPath) const {
  if (!rules_) return true;
  // Every entry from the root down, the entry itself last.
  for (size_t pos = root_.size() + 1; pos <= ruledPath.size(); ++pos) {
    if (pos == ruledPath.size() || ruledPath[pos] == '/') {
      if (!rules_->isVisible(ruledPath.substr(0, pos))) return false;
    }
  }
  return true;
}

std::optional<std::string> FtpFileSystem::ruledForm(const std::string& canonicalPath) const {
  if (!isInside(canonicalPath, canonicalRoot_)) return std::nullopt;
  // Rules written against the root as configured still match when that root is reached through a
  // link.
  return root_ + canonicalPath.substr(canonicalRoot_.size());
}

std::optional<FtpFileSystem::Resolved> FtpFileSystem::existing(const std::string& virtualPath, bool followLast) const {
  if (!valid() || virtualPath.empty() || virtualPath.front() != '/') return std::nullopt;
  // The path is checked twice, once as the client named it and once in the ruled form of where
  // links lead. A hidden name and a link into a hidden place are both refused.
  const std::string lexical = virtualPath == "/" ? root_ : root_ + virtualPath;
  if (!visibleAlong(lexical)) return std::nullopt;
  std::optional<std::string> real;
  if (followLast || virtualPath == "/") {
    real = canonical(lexical);
  } else {
    struct stat st {};
    // lstat confirms the final entry exists without following it, so a dangling link counts.
    if (::lstat(lexical.c_str(), &st) != 0) return std::nullopt;
    const std::string parent = parentOf(virtualPath);
    // Only the parent is resolved and the final name is appended as it is, so a final link stays
    // itself. ruledForm still requires the parent to lie inside the root.
    if (auto canonicalParent = canonical(parent == "/" ? root_ : root_ + parent))
      real = *canonicalParent + "/" + nameOf(virtualPath);
  }
  if (!real) return std::nullopt;
  auto ruled = ruledForm(*real);
  if (!ruled || !visibleAlong(*ruled)) return std::nullopt;
  return Resolved{*real, *ruled};
}

std::optional<FtpFileSystem::Resolved> FtpFileSystem::folder(const std::string& virtualPath) const {
  auto entry = existing(virtualPath);
  struct stat st {};
  if (!entry || ::stat(entry->real.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return entry;
}

std::optional<FtpFileSystem::Resolved> FtpFileSystem::creatable(const std::string& virtualPath) const {
  if (virtualPath == "/") return std::nullopt;
  auto parent = folder(parentOf(virtualPath));
  if (!parent) return std::nullopt;
  const std::string name = nameOf(virtualPath);
  // Refuses names that would not make a new entry in the parent.
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  // Built from the parent's checked paths; the new name itself need not exist yet.
  Resolved out{parent->real + "/" + name, parent->ruled + "/" + name};
  if (rules_ && !rules_->isVisible(out.ruled)) return std::nullopt;
  return out;
}

bool FtpFileSystem::mayRemove(const Resolved& entry) const {
  // The root and anything outside root_ are never removable, whatever the rules say.
  if (entry.ruled == root_ || !isInside(entry.ruled, root_)) return false;
  return !rules_ || rules_->mayRemove(entry.ruled);
}

std::optional<FtpFileSystem::Entry> FtpFileSystem::stat(const Resolved& entry) const {
  struct stat st {};
  // Only files and folders: a pipe or device would hang or leak a transfer.
  if (::stat(entry.real.c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) return std::nullopt;
  Entry e;
  // list replaces this name with the directory entry's own, so a link is shown under the link's
  // name.
  e.name = entry.ruled == root_ ? std::string("/") : entry.ruled.substr(entry.ruled.rfind('/') + 1);
  e.isDirectory = S_ISDIR(st.st_mode);
  e.size = e.isDirectory ? 0 : static_cast<uint64_t>(st.st_size);
  e.modified = st.st_mtime;
  return e;
}

std::vector<FtpFileSystem::Entry> FtpFileSystem::list(const Resolved& folderEntry) const {
  std::vector<Entry> out;
  struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
  };
  std::unique_ptr<DIR, DirCloser> dir(opendir(folderEntry.real.c_str()));
  if (!dir) return out;
  while (dirent* d = readdir(dir.get())) {
    const std::string name = d->d_name;
    if (name == "." || name == "..") continue;
    const std::string ruled = folderEntry.ruled + "/" + name;
    // The name as listed is checked here, and the place it leads to below.
    if (rules_ && !rules_->isVisible(ruled)) continue;
    // A link is listed only when it leads to a visible entry inside the root.
    auto real = canonical(folderEntry.real + "/" + name);
    if (!real) continue;
    auto ruledTarget = ruledForm(*real);
    if (!ruledTarget || !visibleAlong(*ruledTarget)) continue;
    auto facts = stat(Resolved{*real, *ruledTarget});
    if (!facts) continue;
    facts->name = name;
    out.push_back(std::move(*facts));
  }
  // Sorted byte-wise by name.
  std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return out;
}

}  // namespace net
