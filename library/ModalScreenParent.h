#pragma once

#include <memory>

class MediaItem;

// What the library screen does for the screens it presents over itself
// (the file details screen and the move-to-folder picker). Not owned by
// those screens.
class ModalScreenParent {
 public:
  virtual ~ModalScreenParent() = default;
  // Closes the presented screen (no animation) and rescans the current
  // folder.
  virtual void moveFinished() = 0;
  // Puts item in place of the list entries of the same name and saves the
  // per-file records.
  virtual void updateMediaItem(const std::shared_ptr<MediaItem>& item) = 0;
};
