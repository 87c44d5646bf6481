/*
 * Fills the toolbar with Bgbottom.png stretched to the frame's size from its origin; the dirty
 * rect is ignored.
 */
#include "app/CustomToolBar.h"

#include "platform/ui/Image.h"

CustomToolBar::CustomToolBar(const ui::Rect& frame) : ui::Toolbar(frame) {}

void CustomToolBar::drawRect(const ui::Rect&) {
  const ui::Rect f = frame();
  if (auto image = ui::Image::imageNamed("Bgbottom.png")) image->drawInRect(ui::Rect(0, 0, f.width(), f.height()));
}
