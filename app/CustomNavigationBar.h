#pragma once

#include "platform/ui/NavigationBar.h"

// The screens' top bar, drawn from the "Bgtop" picture stretched over the
// whole bar.
class CustomNavigationBar : public ui::NavigationBar {
 public:
  explicit CustomNavigationBar(const ui::Rect& frame = {});
  void drawRect(const ui::Rect& rect) override;
};
