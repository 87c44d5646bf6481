#pragma once

#include <memory>
#include <string>

class MediaItem;

// What the file list asks of the library screen that hosts it.
class VideoListParent {
 public:
  virtual ~VideoListParent() = default;
  // The Back button's title for the directory now listed.
  virtual void updateBackBtnText(const std::string& text) = 0;
  // A rescan the list asked for has finished.
  virtual void stopLoading() = 0;
  // The details screen for an entry.
  virtual void showDetailForItem(const std::shared_ptr<MediaItem>& item) = 0;
  // The ticks of check mode changed; `all` is whether every row is ticked.
  virtual void listSelectionChanged(bool all) { (void)all; }
};
