#pragma once

#include <memory>
#include <string>

#include "platform/share/ShareContent.h"

class MediaItem;
namespace ui {
class Image;
class View;
}  // namespace ui

// The share the player screen offers: what is watched, with a picture of
// it when there is one, through the sharing client's sheet.
class PlayerSharing {
 public:
  static constexpr const char* kTitle = "i'm watching";
  static constexpr const char* kDescription = "renren nil";
  static constexpr int kMediaType = 2;

  // The item's name as text, the picture as PNG, the title, the product's
  // address (Info key "PetrelHomepage") as link.
  static share::ShareContent contentFor(const MediaItem& item, const std::shared_ptr<ui::Image>& picture);
  // Shows the sharing client's sheet over `container`; the result is only
  // written to the log.
  static void share(ui::View* container, const MediaItem& item, const std::shared_ptr<ui::Image>& picture);
};
