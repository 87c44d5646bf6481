#pragma once

#include <memory>
#include <optional>
#include <string>

namespace ui {
class Image;
}

// What every list row has: a name, an icon and its position in the scan
// that made it. A new item has no texts and zero numbers.
class JItemData {
 public:
  virtual ~JItemData() = default;

  const std::optional<std::string>& itemName() const { return itemName_; }
  void setItemName(std::optional<std::string> name) { itemName_ = std::move(name); }
  // The icon: the bundle picture of that name ("Iconfolder.png"), looked
  // up when first shown (a scan of thousands of entries loads nothing),
  // then kept. None when the bundle has no such picture.
  std::shared_ptr<ui::Image> itemImage() const;
  const std::optional<std::string>& itemImageName() const { return itemImageName_; }
  void setItemImage(std::optional<std::string> imageName);

  int itemIndex() const { return itemIndex_; }
  void setItemIndex(int index) { itemIndex_ = index; }

 private:
  std::optional<std::string> itemName_;
  std::optional<std::string> itemImageName_;
  mutable std::shared_ptr<ui::Image> itemImage_;
  mutable bool imageLooked_ = false;
  int itemIndex_ = 0;
};
