/*
 * Fills the bar with Bgtop.png, stretched to the frame's size from the view's own origin, ignoring
 * the dirty rect; a missing image draws nothing.
 */
#include "app/CustomNavigationBar.h"

#include "platform/ui/Image.h"

CustomNavigationBar::CustomNavigationBar(const ui::Rect& frame) : ui::NavigationBar(frame) {}

void CustomNavigationBar::drawRect(const ui::Rect&) {
  const ui::Rect f = frame();
  if (auto image = ui::Image::imageNamed("Bgtop.png")) image->drawInRect(ui::Rect(0, 0, f.width(), f.height()));
}
