#pragma once

#include <optional>
#include <string>

#include "media/JItemData.h"

// One node of the folder tree offered as a move target.
class MediaFolder : public JItemData {
 public:
  const std::optional<std::string>& mediaPath() const { return mediaPath_; }
  void setMediaPath(std::optional<std::string> path) { mediaPath_ = std::move(path); }
  // Depth below the library root (the root itself is 0).
  int indexLevel() const { return indexLevel_; }
  void setIndexLevel(int level) { indexLevel_ = level; }

 private:
  std::optional<std::string> mediaPath_;
  int indexLevel_ = 0;
};
