#pragma once

#include <optional>
#include <string>

// What every list row has: a name, an icon and its position in the scan
// that made it. A new item has no texts and zero numbers.
class JItemData {
 public:
  virtual ~JItemData() = default;

  const std::optional<std::string>& itemName() const { return itemName_; }
  void setItemName(std::optional<std::string> name) { itemName_ = std::move(name); }
  // The icon's image name in the bundle ("Iconfolder.png").
  const std::optional<std::string>& itemImage() const { return itemImage_; }
  void setItemImage(std::optional<std::string> image) { itemImage_ = std::move(image); }
  int itemIndex() const { return itemIndex_; }
  void setItemIndex(int index) { itemIndex_ = index; }

 private:
  std::optional<std::string> itemName_;
  std::optional<std::string> itemImage_;
  int itemIndex_ = 0;
};
