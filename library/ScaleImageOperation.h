#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "library/ImageScaling.h"
#include "platform/ui/Geometry.h"

class MediaItem;
class ScaleImageOperation;

// Told when a scaling operation has run (on the operation's thread; the
// receiver moves to the main thread itself).
class ScaleImageOperationDelegate {
 public:
  virtual ~ScaleImageOperationDelegate() = default;
  virtual void operationFinishedScale(ScaleImageOperation& operation) = 0;
};

// Scales an item's picture in the background. The item has no picture
// source yet (createSourceImageFromRawData answers none), so nothing is
// drawn; the delegate is still told, unless the operation was cancelled.
class ScaleImageOperation {
 public:
  ScaleImageOperation(ScaleImageOperationDelegate* delegate, std::shared_ptr<MediaItem> item, ui::Size targetSize,
                      std::string targetImageName);

  void main();
  void cancel() { cancelled_ = true; }
  bool isCancelled() const { return cancelled_; }

  ScaleImageOperationDelegate* scaleImageDel() const { return scaleImageDel_; }
  const std::shared_ptr<MediaItem>& sourceItem() const { return sourceItem_; }
  ui::Size targetSize() const { return targetSize_; }
  const std::string& targetImageName() const { return targetImageName_; }
  // The scaled picture; none while there is no source picture.
  const std::shared_ptr<ui::Image>& scaledImage() const { return scaledImage_; }

  std::optional<OrientedImage> createSourceImageFromRawData() const;

 private:
  ScaleImageOperationDelegate* scaleImageDel_;  // not owned
  std::shared_ptr<MediaItem> sourceItem_;
  ui::Size targetSize_;
  std::string targetImageName_;
  std::shared_ptr<ui::Image> scaledImage_;
  std::atomic<bool> cancelled_{false};
};
