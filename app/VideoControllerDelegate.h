#pragma once

#include <memory>

class MediaItem;
class ResourceObject;

// A list page's play delegate: the screen that plays what the list picks.
class VideoControllerDelegate {
 public:
  virtual ~VideoControllerDelegate() = default;
  virtual void startPlayMedia(const std::shared_ptr<MediaItem>& item) = 0;
  // For lists of streams; file lists never call it.
  virtual void startPlayStreamMedia(const std::shared_ptr<ResourceObject>&) {}
};
