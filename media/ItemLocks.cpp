/*
 * Maps entry paths to the user-defaults keys their locks live under, and keeps those keys in step
 * with moves and removals. keyFor gives the current key, "Documents" plus the path inside the
 * root, whether the root is written as listed or with links resolved. storedKey also checks the
 * older absolute-path keys. copy, undo and drop are the pieces of a move: copy writes every lock
 * below from under to and returns what it overwrote, undo restores that, and drop removes the old
 * keys. keysUnder finds locks by scanning every defaults key against each form a prefix can take.
 */
#include "media/ItemLocks.h"

#include <cstdlib>
#include <mutex>

#include "app/DataHelper.h"

namespace {

// The name the root goes by in a lock key. Settings keys never hold a "/",
// so "Documents/..." cannot meet one.
constexpr std::string_view kRootKey = "Documents";

std::string withoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// path relative to root ("" for root itself, else starting with "/"), or
// nullopt when path is not root or below it.
std::optional<std::string> below(const std::string& path, const std::string& root) {
  // The character after root must be '/'. With root "/a/b", "/a/bc" is outside, "/a/b" gives ""
  // and "/a/b/x/" gives "/x".
  if (root.empty() || path.size() < root.size() || path.compare(0, root.size(), root) != 0) return std::nullopt;
  if (path.size() == root.size()) return std::string();
  if (path[root.size()] != '/') return std::nullopt;
  return withoutTrailingSlash(path.substr(root.size()));
}

// The library root with links resolved, looked up once per root.
std::string realRoot(const std::string& home) {
  static std::mutex mutex;
  static std::string cachedHome, cachedReal;  // guarded by mutex
  std::lock_guard lock(mutex);
  // A failed resolution is cached as empty, so it is retried on the next call instead of being
  // kept.
  if (home != cachedHome || cachedReal.empty()) {
    char* resolved = ::realpath(home.c_str(), nullptr);
    cachedHome = home;
    cachedReal = resolved ? resolved : "";
    // realpath with a null buffer allocates its result, which is freed here after being copied.
    std::free(resolved);
  }
  return cachedReal;
}

bool isUnder(const std::string& key, const std::string& prefix) {
  // Matches only at a component boundary: "Documents/Films" covers itself and
  // "Documents/Films/Kids", but not "Documents/FilmsOld".
  return key == prefix ||
         (key.size() > prefix.size() && key.compare(0, prefix.size(), prefix) == 0 && key[prefix.size()] == '/');
}

// The prefixes a lock of path or below it may be stored under: its own key,
// and the absolute forms earlier versions wrote.
std::vector<std::string> prefixesOf(const std::string& path) {
  const std::string clean = withoutTrailingSlash(path);
  std::vector<std::string> prefixes{ItemLocks::keyFor(clean)};
  if (const auto rel = ItemLocks::relativeToRoot(clean)) {
    const std::string listed = withoutTrailingSlash(DataHelper::getHomeDirectory()) + *rel;
    prefixes.push_back(listed);
    // The path as given is a third form only when it differs from the listed one, for example when
    // it arrives with the root's links resolved.
    if (clean != listed) prefixes.push_back(clean);
  }
  return prefixes;
}

struct Found {
  std::string key;
  std::string suffix;  // below path: "" for path itself, else "/..."
};

std::vector<Found> keysUnder(const std::string& path) {
  std::vector<Found> found;
  if (path.empty()) return found;
  const std::vector<std::string> prefixes = prefixesOf(path);
  for (const auto& [key, value] : DataHelper::userDefaults().dictionaryRepresentation()) {
    for (const std::string& prefix : prefixes) {
      if (isUnder(key, prefix)) {
        found.push_back({key, key.substr(prefix.size())});
        // Stops at the first matching prefix, so each key is reported once, with its suffix cut
        // against that prefix.
        break;
      }
    }
  }
  return found;
}

}  // namespace

std::optional<std::string> ItemLocks::relativeToRoot(const std::string& path) {
  const std::string home = withoutTrailingSlash(DataHelper::getHomeDirectory());
  if (auto rel = below(path, home)) return rel;
  const std::string real = realRoot(home);
  // Tried only when the resolved root differs from the listed one; otherwise the second check
  // would repeat the first.
  if (!real.empty() && real != home) return below(path, real);
  return std::nullopt;
}

std::string ItemLocks::keyFor(const std::string& path) {
  // Example: with the root at "/r", "/r/Films/Kids" gives "Documents/Films/Kids"; a path outside
  // the root is its own key.
  if (const auto rel = relativeToRoot(path)) return std::string(kRootKey) + *rel;
  return path;
}

std::optional<std::string> ItemLocks::storedKey(const std::string& path) {
  const base::UserDefaults& defaults = DataHelper::userDefaults();
  const std::string key = keyFor(path);
  if (defaults.hasKey(key)) return key;
  // A key equal to the path means the path is outside the root, which has no older form to look
  // for.
  if (key == path) return std::nullopt;
  // Written by an earlier version under the absolute path as listed.
  const std::string legacy = withoutTrailingSlash(DataHelper::getHomeDirectory()) + key.substr(kRootKey.size());
  if (defaults.hasKey(legacy)) return legacy;
  // Checked last: the path exactly as given, which can be the resolved form of a listed path.
  if (path != legacy && defaults.hasKey(path)) return path;
  return std::nullopt;
}

void ItemLocks::setPassword(const std::string& path, const std::string& password) {
  const std::string key = keyFor(path);
  const std::optional<std::string> old = storedKey(path);
  // The new key is written before the old one is removed, so the entry is never unlocked in
  // between.
  DataHelper::storeSecret(key, password);
  if (old && *old != key) {
    DataHelper::userDefaults().removeObjectForKey(*old);
    DataHelper::userDefaults().synchronize();
  }
}

bool ItemLocks::verifyPassword(const std::string& path, const std::string& text) {
  const std::optional<std::string> key = storedKey(path);
  return key && DataHelper::verifySecret(*key, text);
}

void ItemLocks::removePassword(const std::string& path) {
  base::UserDefaults& defaults = DataHelper::userDefaults();
  while (const std::optional<std::string> key = storedKey(path)) defaults.removeObjectForKey(*key);
}

bool ItemLocks::anyUnder(const std::string& path) { return !keysUnder(path).empty(); }

std::vector<ItemLocks::Written> ItemLocks::copy(const std::string& from, const std::string& to) {
  base::UserDefaults& defaults = DataHelper::userDefaults();
  const std::string target = keyFor(withoutTrailingSlash(to));
  std::vector<Written> written;
  for (const Found& found : keysUnder(from)) {
    std::optional<base::Value> value = defaults.objectForKey(found.key);
    if (!value) continue;
    // A key that maps onto itself (a move to where it already is) is skipped, so it is neither
    // recorded nor rewritten.
    const std::string key = target + found.suffix;
    if (key == found.key) continue;
    // Any prior value is captured before being overwritten, so undo can put it back.
    written.push_back({key, defaults.objectForKey(key)});
    defaults.set(key, std::move(*value));
  }
  if (!written.empty()) defaults.synchronize();
  return written;
}

void ItemLocks::undo(const std::vector<Written>& written) {
  if (written.empty()) return;
  base::UserDefaults& defaults = DataHelper::userDefaults();
  // Reverse order means that if one key was written twice, its earliest previous value is restored
  // last.
  for (auto it = written.rbegin(); it != written.rend(); ++it) {
    if (it->previous)
      defaults.set(it->key, *it->previous);
    else
      defaults.removeObjectForKey(it->key);
  }
  defaults.synchronize();
}

void ItemLocks::move(const std::string& from, const std::string& to) {
  // The list of overwritten keys that copy returns is discarded; a plain re-key has nothing to
  // undo.
  copy(from, to);
  drop(from);
}

void ItemLocks::drop(const std::string& path) {
  base::UserDefaults& defaults = DataHelper::userDefaults();
  const std::vector<Found> keys = keysUnder(path);
  if (keys.empty()) return;
  // All matching keys go, including the older absolute forms that prefixesOf finds.
  for (const Found& found : keys) defaults.removeObjectForKey(found.key);
  defaults.synchronize();
}
