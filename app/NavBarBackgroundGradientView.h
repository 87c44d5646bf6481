#pragma once

#include "platform/ui/View.h"

// A view filled with the steel-blue gradient of the old-style bars,
// lighter at the top.
class NavBarBackgroundGradientView : public ui::View {
 public:
  explicit NavBarBackgroundGradientView(const ui::Rect& frame = {});
  void drawRect(const ui::Rect& rect) override;
};
