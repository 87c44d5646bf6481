/*
 * Finds lock keys in the user defaults by path prefix, then re-keys or removes them for a whole
 * subtree. The defaults are written back only when at least one key was touched.
 */
#include "library/ItemLocks.h"

#include <vector>

#include "app/DataHelper.h"

namespace {

bool isUnder(const std::string& key, const std::string& path) {
  // A prefix must end at a slash: with path "/a", the key "/a/b" matches but "/ab" does not.
  return key == path || (key.size() > path.size() && key.compare(0, path.size(), path) == 0 && key[path.size()] == '/');
}

std::vector<std::string> keysUnder(const std::string& path) {
  std::vector<std::string> keys;
  if (path.empty() || path.front() != '/') return keys;  // lock keys are absolute paths
  for (const auto& [key, value] : DataHelper::userDefaults().dictionaryRepresentation()) {
    if (isUnder(key, path)) keys.push_back(key);
  }
  return keys;
}

}  // namespace

bool ItemLocks::anyUnder(const std::string& path) { return !keysUnder(path).empty(); }

void ItemLocks::move(const std::string& from, const std::string& to) {
  base::UserDefaults& defaults = DataHelper::userDefaults();
  const std::vector<std::string> keys = keysUnder(from);
  if (keys.empty()) return;
  for (const auto& key : keys) {
    // The suffix after from is kept, so moving "/a" to "/c" turns "/a/x" into "/c/x". The old key
    // is removed even when its value was missing.
    if (auto value = defaults.objectForKey(key)) defaults.set(to + key.substr(from.size()), std::move(*value));
    defaults.removeObjectForKey(key);
  }
  defaults.synchronize();
}

void ItemLocks::drop(const std::string& path) {
  base::UserDefaults& defaults = DataHelper::userDefaults();
  const std::vector<std::string> keys = keysUnder(path);
  if (keys.empty()) return;
  for (const auto& key : keys) defaults.removeObjectForKey(key);
  defaults.synchronize();
}
