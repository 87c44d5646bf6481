#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "platform/base/Value.h"

namespace base {

// A property-list file that the program owns but that shares a folder with
// other things (the library's records and favourites beside the user's
// media, the settings file). Whatever sits under its name and is not a
// readable list of the expected kind (a damaged list, a user's video that
// happens to be called "record", a link, a FIFO) is moved aside before
// anything is written there: nothing of the user's is ever replaced. A
// folder is never moved; the file then cannot be written.
class PropertyListFile {
 public:
  enum class Outcome {
    Missing,     // nothing under the name, or an empty file
    Loaded,      // value holds the list
    MovedAside,  // the entry was not such a list and has been moved aside
    Blocked,     // the entry is not such a list and is still there
  };

  PropertyListFile() = delete;

  // Reads path expecting a list whose top level is of type topType. On any
  // outcome but Loaded and Missing, why says what was wrong and where the
  // entry went.
  static Outcome load(const std::string& path, Value::Type topType, Value& value, std::string& why);

  // Writes value (XML, atomically, with mode) once whatever is under path
  // has been found to be such a list or moved aside.
  static bool write(const std::string& path, const Value& value, mode_t mode, std::string* error = nullptr);

  // Renames path to "<path>.damaged", or "<path>.damaged.2", ".3", ... when
  // that is taken, never replacing an existing entry. The new path, or
  // nullopt and the reason in error.
  static std::optional<std::string> moveAside(const std::string& path, std::string* error = nullptr);
};

}  // namespace base
