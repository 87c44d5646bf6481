#pragma once

#include <string>

// The per-entry locks (password hashes kept in the user defaults under the
// entry's path) of an entry and everything below it, kept in step when the
// entry is renamed or removed, so a lock never falls off a folder nor is
// left behind for a later entry of the same name.
class ItemLocks {
 public:
  ItemLocks() = delete;

  // Whether the entry at path or anything inside it is locked.
  static bool anyUnder(const std::string& path);
  // Re-keys the locks of from and everything below it to to.
  static void move(const std::string& from, const std::string& to);
  // Drops the locks of path and everything below it.
  static void drop(const std::string& path);
};
