#pragma once

#include "platform/ui/Toolbar.h"

// A bottom bar drawn from the "Bgbottom" picture stretched over the bar.
class CustomToolBar : public ui::Toolbar {
 public:
  explicit CustomToolBar(const ui::Rect& frame = {});
  void drawRect(const ui::Rect& rect) override;
};
