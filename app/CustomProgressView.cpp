/*
 * Draws a stretchable track image over the whole rect, then, when progress yields a positive
 * width, a fill image one point in from the left and top and three points shorter.
 */
#include "app/CustomProgressView.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Image.h"

CustomProgressView::CustomProgressView(const ui::Rect& frame) : ui::ProgressView(frame) {}

double CustomProgressView::fillWidth(double width, float progress) {
  // For example, width 102.7 and progress 0.5 give an inner width of 100 and a fill of 50;
  // progress 1.5 clamps to 1, giving 100; width 1 gives -1, and max turns it into 0.
  const double inner = std::trunc(width - 2);
  return std::max(0.0, std::floor(inner * std::clamp(progress, 0.0f, 1.0f)));
}

void CustomProgressView::drawRect(const ui::Rect& rect) {
  if (auto track = ui::Image::imageNamed("progressbar.png")) {
    track->stretchableImageWithLeftCapWidth_topCapHeight(4, 9)->drawInRect(rect);
  }
  const double w = fillWidth(rect.width(), progress());
  // A zero width skips the fill, so an empty bar shows only the track.
  if (w <= 0) return;
  if (auto fill = ui::Image::imageNamed("progressbarfill.png")) {
    fill->stretchableImageWithLeftCapWidth_topCapHeight(3, 8)->drawInRect(
        ui::Rect(rect.x() + 1, rect.y() + 1, w, rect.height() - 3));
  }
}
