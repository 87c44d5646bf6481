#pragma once

#include "platform/ui/ImageView.h"

// An image view that repeats its image across its whole bounds from the
// top-left corner: the pad's background picture is a small tile.
class TiledImageView : public ui::ImageView {
 public:
  explicit TiledImageView(const ui::Rect& frame = {}) : ui::ImageView(frame) {}
  void drawRect(const ui::Rect& rect) override;
  // Makes the class known to layouts as "TiledImageView".
  static void registerLayoutClass();
};
