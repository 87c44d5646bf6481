#pragma once

#include <string>

#include "platform/base/FileManager.h"

class MediaFactory;

// Moves or renames an entry of the library together with what is kept
// about it: the records (position, chosen tracks, subtitle encoding and
// delay) and the locks of the entry and of everything inside it. Used by
// every place that renames or moves: the file details screen, the file
// list, the move picker and the FTP server.
//
// The steps are ordered so that a kill between any two loses nothing: the
// records and locks are first written under the new paths too, then the
// entry is renamed (never over an existing one), then the old keys go. A
// stale extra key is harmless; a missing lock is not.
class EntryMove {
 public:
  EntryMove() = delete;

  // Moves from to to (full paths inside the library). library may be null
  // (no records then); its in-memory items follow the move. false, with
  // the reason in error, when the entry could not be moved; nothing kept
  // about it has changed then.
  static bool move(MediaFactory* library, const std::string& from, const std::string& to,
                   base::FileError* error = nullptr);

  // A rename within its folder, as the user asks for it: a video's
  // same-named subtitle files (name.srt, .ass, .ssa beside it, any case of
  // the extension) take the new name too, unless an entry of their new
  // name exists.
  static bool rename(MediaFactory* library, const std::string& from, const std::string& to,
                     base::FileError* error = nullptr);
};
