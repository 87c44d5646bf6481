#include "media/EntryMove.h"

#include <sys/stat.h>

#include <unordered_set>
#include <vector>

#include "app/DataHelper.h"
#include "media/ItemLocks.h"
#include "media/MediaFactory.h"
#include "media/MediaItem.h"
#include "platform/base/Logger.h"
#include "platform/base/Path.h"
#include "platform/base/StringUtil.h"

namespace {

const base::Logger logger("library/move");

std::string withoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// A path as the library lists it (the root as configured, not as resolved):
// the form records and locks are keyed by. The FTP server names entries
// with links resolved.
std::string listedPath(const std::string& path) {
  const std::string clean = withoutTrailingSlash(path);
  const std::optional<std::string> rel = ItemLocks::relativeToRoot(clean);
  return rel ? withoutTrailingSlash(DataHelper::getHomeDirectory()) + *rel : clean;
}

// The entries below folder (links not entered), as paths relative to it
// starting with "/".
void collectBelow(const std::string& folder, const std::string& prefix, std::vector<std::string>& out) {
  const auto entries = base::FileManager::defaultManager().entriesOfDirectory(folder);
  if (!entries) return;
  for (const base::DirectoryEntry& entry : *entries) {
    const std::string rel = prefix + "/" + entry.name;
    out.push_back(rel);
    if (entry.attributes.type == base::FileType::Directory) collectBelow(folder + "/" + entry.name, rel, out);
  }
}

// The record keys of the entry and everything inside it, before and after.
MediaFactory::KeyMoves recordKeyMoves(const std::string& from, const std::string& to, bool isFolder) {
  std::vector<std::string> below{""};
  if (isFolder) collectBelow(from, "", below);
  MediaFactory::KeyMoves moves;
  moves.reserve(below.size());
  for (const std::string& rel : below)
    moves.emplace_back(MediaItem::keyForPath(from + rel), MediaItem::keyForPath(to + rel));
  return moves;
}

// The old keys no new key shares: two paths differing only in where their
// "/" stand share a key, and that record must stay.
std::vector<std::string> keysLeftBehind(const MediaFactory::KeyMoves& moves) {
  std::unordered_set<std::string> kept;
  for (const auto& move : moves) kept.insert(move.second);
  std::vector<std::string> left;
  for (const auto& move : moves)
    if (!kept.contains(move.first)) left.push_back(move.first);
  return left;
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// "name" of "name.ext"; the whole name when it has no extension.
std::string stemOf(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// The subtitle files beside a video that share its name: "clip.srt",
// "clip.ASS" for "clip.mp4".
std::vector<std::string> sidecarsOf(const std::string& folder, const std::string& stem) {
  std::vector<std::string> names;
  const auto listed = base::FileManager::defaultManager().contentsOfDirectory(folder);
  if (!listed) return names;
  for (const std::string& name : *listed)
    if (MediaFactory::isSubtitleName(name) && stemOf(name) == stem && name.size() == stem.size() + 4)
      names.push_back(name);
  return names;
}

}  // namespace

bool EntryMove::move(MediaFactory* library, const std::string& fromPath, const std::string& toPath,
                     base::FileError* error) {
  const std::string from = listedPath(fromPath);
  const std::string to = listedPath(toPath);
  const base::FileManager& fm = base::FileManager::defaultManager();
  const std::optional<base::FileAttributes> attributes = fm.attributesOfItem(from, error);
  if (!attributes) return false;

  // 1. Everything kept about the entry is written under its new place too.
  const MediaFactory::KeyMoves moves =
      library ? recordKeyMoves(from, to, attributes->type == base::FileType::Directory) : MediaFactory::KeyMoves();
  const std::shared_ptr<const MediaRecords> recordsBefore = library ? library->copyRecords(moves) : nullptr;
  const std::vector<ItemLocks::Written> locks = ItemLocks::copy(from, to);

  // 2. The entry moves, never over another one.
  if (!fm.moveItem(from, to, error)) {
    // A copy across file systems whose original could not be removed
    // leaves both: the copy keeps its locks.
    if (!exists(to)) {
      ItemLocks::undo(locks);
      if (recordsBefore) library->restoreRecords(recordsBefore);
    }
    return false;
  }

  // 3. The old keys go, so a later entry of the old name inherits nothing.
  ItemLocks::drop(from);
  if (library) {
    if (recordsBefore) library->dropRecords(keysLeftBehind(moves));
    library->followMove(from, to);
  }
  return true;
}

bool EntryMove::rename(MediaFactory* library, const std::string& fromPath, const std::string& toPath,
                       base::FileError* error) {
  const std::string from = listedPath(fromPath);
  const std::string to = listedPath(toPath);
  const std::optional<base::FileAttributes> attributes =
      base::FileManager::defaultManager().attributesOfItem(from, error);
  if (!attributes) return false;
  const std::string oldName = base::path::lastPathComponent(from);
  const bool isVideo = attributes->type != base::FileType::Directory && !MediaFactory::isSubtitleName(oldName);
  const std::string folder = base::path::deletingLastPathComponent(from);
  // Looked for before the rename: the video's own name may end like one.
  const std::vector<std::string> sidecars = isVideo ? sidecarsOf(folder, stemOf(oldName)) : std::vector<std::string>();
  if (!move(library, from, to, error)) return false;

  const std::string newStem = stemOf(base::path::lastPathComponent(to));
  const std::string newFolder = base::path::deletingLastPathComponent(to);
  if (newStem == stemOf(oldName) && newFolder == folder) return true;
  for (const std::string& name : sidecars) {
    const std::string target = base::path::appendingPathComponent(newFolder, newStem + name.substr(name.size() - 4));
    base::FileError why;
    // An entry of the new name stays as it is; the subtitle keeps its name.
    if (!move(library, base::path::appendingPathComponent(folder, name), target, &why))
      logger.info("subtitle %s keeps its name: %s", name.c_str(), why.message.c_str());
  }
  return true;
}
