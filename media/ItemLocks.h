#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/base/Value.h"

// The per-entry locks (password hashes kept in the user defaults) of an
// entry and everything below it, kept in step when the entry is renamed or
// removed, so a lock never falls off a folder nor is left behind for a
// later entry of the same name.
//
// A lock is kept under "Documents" followed by the entry's path inside the
// library root ("Documents/Films/Kids"), so it holds wherever the root is
// (a copied home, a backup restored elsewhere, another data folder).
// Earlier versions keyed it by the absolute path; such keys are still
// read, and re-keyed when their entry moves.
class ItemLocks {
 public:
  ItemLocks() = delete;

  // The part of path inside the library root ("" for the root, else
  // starting with "/"), the root taken as listed or with links resolved;
  // nullopt for a path outside it.
  static std::optional<std::string> relativeToRoot(const std::string& path);
  // The key a lock of path is written under: the root-relative form for a
  // path inside the library root (as listed, or with links resolved), the
  // path itself for anything else.
  static std::string keyFor(const std::string& path);
  // The key path's lock is stored under now (its own key, else the key an
  // earlier version wrote), or nullopt when path is not locked.
  static std::optional<std::string> storedKey(const std::string& path);
  static bool isLocked(const std::string& path) { return storedKey(path).has_value(); }

  // Stores the hash of password as path's lock (an older key goes).
  static void setPassword(const std::string& path, const std::string& password);
  static bool verifyPassword(const std::string& path, const std::string& text);
  static void removePassword(const std::string& path);

  // Whether the entry at path or anything inside it is locked.
  static bool anyUnder(const std::string& path);

  // One key written by copy, with what it held before (to undo it).
  struct Written {
    std::string key;
    std::optional<base::Value> previous;
  };
  // The first step of a move: writes (and synchronises) the locks of from
  // and everything below it under the same places below to, keeping
  // from's. From here on both places are locked.
  static std::vector<Written> copy(const std::string& from, const std::string& to);
  // Puts back what copy wrote over (the move did not happen).
  static void undo(const std::vector<Written>& written);
  // Re-keys the locks of from and everything below it to to: copy, then
  // drop from's.
  static void move(const std::string& from, const std::string& to);
  // Drops the locks of path and everything below it.
  static void drop(const std::string& path);
};
