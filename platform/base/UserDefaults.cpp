#include "platform/base/UserDefaults.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "platform/base/AtomicFile.h"
#include "platform/base/Logger.h"
#include "platform/base/PropertyList.h"
#include "platform/base/PropertyListFile.h"
#include "platform/base/StringUtil.h"

namespace base {
namespace {

const Logger log("base/defaults");

constexpr mode_t kFileMode = 0600;
constexpr mode_t kFolderMode = 0700;

std::mutex standardMutex;
std::string standardPath;                  // guarded by standardMutex
UserDefaults* standardInstance = nullptr;  // guarded by standardMutex

// A double to int64 without the undefined behaviour of an out-of-range cast.
std::int64_t truncateToInt64(double d) {
  if (std::isnan(d)) return 0;
  if (d >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  if (d < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(d);
}

// Creates folder and its missing parents, each open to the user only.
bool makeFolders(const std::filesystem::path& folder, std::string& error) {
  if (folder.empty()) return true;
  struct stat st {};
  if (::stat(folder.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    error = folder.string() + " is not a folder";
    return false;
  }
  if (folder.has_parent_path() && folder.parent_path() != folder && !makeFolders(folder.parent_path(), error))
    return false;
  if (::mkdir(folder.c_str(), kFolderMode) != 0 && errno != EEXIST) {
    error = "cannot create " + folder.string() + ": " + strerror(errno);
    return false;
  }
  return true;
}

}  // namespace

UserDefaults::UserDefaults(std::string path) : path_(std::move(path)) { load(); }

UserDefaults& UserDefaults::standard() {
  std::lock_guard lock(standardMutex);
  if (!standardInstance) {
    if (standardPath.empty()) log.warn("no settings file chosen; settings will not be saved");
    // Never destroyed: settings may be read until the very end of the process.
    standardInstance = new UserDefaults(standardPath);
  }
  return *standardInstance;
}

void UserDefaults::setStandardPath(std::string path) {
  std::lock_guard lock(standardMutex);
  if (standardInstance && standardInstance->path() != path) {
    log.warn("settings already in use from '%s'; ignoring '%s'", standardInstance->path().c_str(), path.c_str());
    return;
  }
  standardPath = std::move(path);
}

void UserDefaults::load() {
  if (path_.empty()) return;
  Value value;
  std::string why;
  switch (PropertyListFile::load(path_, Value::Type::Dictionary, value, why)) {
    case PropertyListFile::Outcome::Missing:
      return;  // first run
    case PropertyListFile::Outcome::Loaded:
      values_ = std::move(*value.asDictionary());
      return;
    // The old file is kept for the user to inspect; the next synchronize()
    // writes a fresh one in its place.
    case PropertyListFile::Outcome::MovedAside:
    case PropertyListFile::Outcome::Blocked:
      log.warn("cannot read settings %s: %s; starting with defaults", path_.c_str(), why.c_str());
      return;
  }
}

std::optional<Value> UserDefaults::objectForKey(const std::string& key) const {
  std::lock_guard lock(mutex_);
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

bool UserDefaults::hasKey(const std::string& key) const {
  std::lock_guard lock(mutex_);
  return values_.count(key) != 0;
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const {
  std::optional<Value> value = objectForKey(key);
  if (!value) return std::nullopt;
  switch (value->type()) {
    case Value::Type::String:
      return *value->asString();
    case Value::Type::Integer:
      return str::formatInteger(*value->asInteger());
    case Value::Type::Real:
      return str::formatDouble(*value->asReal());
    case Value::Type::Bool:
      return std::string(*value->asBool() ? "1" : "0");
    default:
      return std::nullopt;
  }
}

std::int64_t UserDefaults::integerForKey(const std::string& key) const {
  std::optional<Value> value = objectForKey(key);
  if (!value) return 0;
  switch (value->type()) {
    case Value::Type::Integer:
      return *value->asInteger();
    case Value::Type::Real:
      return truncateToInt64(*value->asReal());
    case Value::Type::Bool:
      return *value->asBool() ? 1 : 0;
    case Value::Type::String:
      return str::integerValue(*value->asString());
    default:
      return 0;
  }
}

bool UserDefaults::boolForKey(const std::string& key) const {
  std::optional<Value> value = objectForKey(key);
  if (!value) return false;
  switch (value->type()) {
    case Value::Type::Bool:
      return *value->asBool();
    case Value::Type::Integer:
      return *value->asInteger() != 0;
    case Value::Type::Real:
      return *value->asReal() != 0.0;
    case Value::Type::String: {
      std::string_view text = str::trim(*value->asString());
      if (str::equalsIgnoringCase(text, "yes") || str::equalsIgnoringCase(text, "true")) return true;
      if (str::equalsIgnoringCase(text, "no") || str::equalsIgnoringCase(text, "false")) return false;
      return str::integerValue(text) != 0;
    }
    default:
      return false;
  }
}

double UserDefaults::doubleForKey(const std::string& key) const {
  std::optional<Value> value = objectForKey(key);
  if (!value) return 0.0;
  switch (value->type()) {
    case Value::Type::Real:
      return *value->asReal();
    case Value::Type::Integer:
      return static_cast<double>(*value->asInteger());
    case Value::Type::Bool:
      return *value->asBool() ? 1.0 : 0.0;
    case Value::Type::String:
      return str::doubleValue(*value->asString());
    default:
      return 0.0;
  }
}

float UserDefaults::floatForKey(const std::string& key) const { return static_cast<float>(doubleForKey(key)); }

std::optional<Value::Array> UserDefaults::arrayForKey(const std::string& key) const {
  std::lock_guard lock(mutex_);
  auto it = values_.find(key);
  if (it == values_.end() || !it->second.isArray()) return std::nullopt;
  return *it->second.asArray();
}

std::optional<Value::Dictionary> UserDefaults::dictionaryForKey(const std::string& key) const {
  std::lock_guard lock(mutex_);
  auto it = values_.find(key);
  if (it == values_.end() || !it->second.isDictionary()) return std::nullopt;
  return *it->second.asDictionary();
}

void UserDefaults::set(const std::string& key, Value value) {
  if (value.isNull()) {
    removeObjectForKey(key);
    return;
  }
  std::lock_guard lock(mutex_);
  auto [it, inserted] = values_.try_emplace(key, value);
  if (!inserted) {
    if (it->second == value) return;  // no change, nothing to write
    it->second = std::move(value);
  }
  ++generation_;
}

void UserDefaults::removeObjectForKey(const std::string& key) {
  std::lock_guard lock(mutex_);
  if (values_.erase(key) != 0) ++generation_;
}

Value::Dictionary UserDefaults::dictionaryRepresentation() const {
  std::lock_guard lock(mutex_);
  return values_;
}

bool UserDefaults::synchronize() {
  std::lock_guard writeLock(writeMutex_);
  // Write a snapshot so that readers are not held up by the disk.
  Value snapshot;
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(mutex_);
    if (generation_ == savedGeneration_) return true;
    snapshot = Value(values_);
    generation = generation_;
  }
  if (path_.empty()) {
    log.warn("settings changed but have no file to be saved in");
    return false;
  }
  std::string error;
  if (!makeFolders(std::filesystem::path(path_).parent_path(), error) ||
      !PropertyList::writeFile(path_, snapshot, kFileMode, &error)) {
    log.warn("cannot save settings to %s: %s", path_.c_str(), error.c_str());
    return false;
  }
  std::lock_guard lock(mutex_);
  savedGeneration_ = generation;  // later changes stay pending
  return true;
}

}  // namespace base
