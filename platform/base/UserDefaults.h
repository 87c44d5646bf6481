#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "platform/base/Value.h"

namespace base {

// The user's settings: a dictionary kept in one property-list file.
//
// Changes stay in memory until synchronize() writes the whole store. The
// typed getters convert between related types the way settings are usually
// read: a setting written as a string "42" reads as the integer 42, an
// integer reads as a string, and so on.
//
// Thread-safe: any thread may read while another writes.
class UserDefaults {
 public:
  // Loads path when it exists (XML or binary). A damaged file is logged and
  // moved aside to <path>.damaged, and the store starts empty.
  explicit UserDefaults(std::string path);
  UserDefaults(const UserDefaults&) = delete;
  UserDefaults& operator=(const UserDefaults&) = delete;

  // The program's settings, stored at the path given to setStandardPath()
  // before the first call. Without one the store lives only in memory.
  static UserDefaults& standard();
  static void setStandardPath(std::string path);

  const std::string& path() const { return path_; }

  std::optional<Value> objectForKey(const std::string& key) const;
  bool hasKey(const std::string& key) const;

  // string: itself; integer, real: decimal text ("42", "0.5");
  // bool: "1" or "0"; anything else or no value: nullopt.
  std::optional<std::string> stringForKey(const std::string& key) const;
  // integer: itself; real: truncated toward zero and clamped; bool: 0 or 1;
  // string: its leading integer ("42abc" -> 42); anything else: 0.
  std::int64_t integerForKey(const std::string& key) const;
  // bool: itself; numbers: nonzero; string: "yes"/"true" and "no"/"false" in
  // any case, else its leading integer is nonzero; anything else: false.
  bool boolForKey(const std::string& key) const;
  // real: itself; integer: converted; bool: 0 or 1; string: its leading
  // decimal number ("2.5 s" -> 2.5); anything else: 0.
  double doubleForKey(const std::string& key) const;
  float floatForKey(const std::string& key) const;
  // Only a stored array or dictionary; no conversion.
  std::optional<Value::Array> arrayForKey(const std::string& key) const;
  std::optional<Value::Dictionary> dictionaryForKey(const std::string& key) const;

  // Setting a null Value removes the key.
  void set(const std::string& key, Value value);
  void setBool(const std::string& key, bool value) { set(key, Value(value)); }
  void setInteger(const std::string& key, std::int64_t value) { set(key, Value(value)); }
  void setDouble(const std::string& key, double value) { set(key, Value(value)); }
  void setString(const std::string& key, std::string value) { set(key, Value(std::move(value))); }
  void removeObjectForKey(const std::string& key);

  // Every setting at once.
  Value::Dictionary dictionaryRepresentation() const;

  // Writes the store when it changed since the last write: the XML form,
  // replaced atomically, readable by the user only (0600), creating the
  // folder (0700) when missing. false when the write failed (logged); the
  // changes are kept for the next attempt.
  bool synchronize();

 private:
  void load();

  const std::string path_;
  // mutex_ guards values_ and both generations; any thread may read and
  // change values.
  mutable std::mutex mutex_;
  Value::Dictionary values_;
  std::uint64_t generation_ = 0;       // bumped by every change
  std::uint64_t savedGeneration_ = 0;  // the generation last written
  std::mutex writeMutex_;              // one synchronize() at a time
};

}  // namespace base
