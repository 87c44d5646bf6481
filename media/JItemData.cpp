/*
 * Looks the icon up by name on first request, then caches it, even when none exists, until
 * setItemImage changes the name.
 */
#include "media/JItemData.h"

#include "platform/ui/Image.h"

std::shared_ptr<ui::Image> JItemData::itemImage() const {
  if (!imageLooked_ && itemImageName_) itemImage_ = ui::Image::imageNamed(*itemImageName_);
  imageLooked_ = true;
  return itemImage_;
}

void JItemData::setItemImage(std::optional<std::string> imageName) {
  itemImageName_ = std::move(imageName);
  itemImage_.reset();
  imageLooked_ = false;
}
