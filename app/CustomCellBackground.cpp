/*
 * Draws vertical two-colour gradients with cairo and uses them for a flat grey table-row
 * background view.
 */
#include "app/CustomCellBackground.h"

#include <cairo.h>

#include "platform/ui/GraphicsContext.h"

namespace {

void addStop(cairo_pattern_t* g, double offset, const ui::Color& c) {
  double r = 0, gr = 0, b = 0, a = 1;
  // A colour whose components cannot be read keeps r, g and b at 0 and only its alpha is used.
  if (!c.getRed_green_blue_alpha(&r, &gr, &b, &a)) a = c.alpha();
  cairo_pattern_add_color_stop_rgba(g, offset, r, gr, b, a);
}

}  // namespace

void drawVerticalGradient(cairo_t* cr, const ui::Rect& rect, const ui::Color& start, const ui::Color& end) {
  // The gradient line runs down the rectangle's vertical centre, from its top edge to its bottom
  // edge.
  cairo_pattern_t* g = cairo_pattern_create_linear(rect.midX(), rect.minY(), rect.midX(), rect.maxY());
  addStop(g, 0, start);
  addStop(g, 1, end);
  cairo_save(cr);
  cairo_rectangle(cr, rect.x(), rect.y(), rect.width(), rect.height());
  // The clip keeps the paint inside `rect`; restoring afterwards drops the clip, so later drawing
  // is not limited.
  cairo_clip(cr);
  cairo_set_source(cr, g);
  cairo_paint(cr);
  cairo_restore(cr);
  // cairo_set_source holds its own reference, so the pattern can be released after drawing.
  cairo_pattern_destroy(g);
}

CustomCellBackground::CustomCellBackground(const ui::Rect& frame) : ui::View(frame) {
  setBackgroundColor(ui::Color::clearColor());
}

void CustomCellBackground::drawRect(const ui::Rect&) {
  const ui::Color grey = ui::Color::colorWithRed_green_blue_alpha(50 / 255.0, 50 / 255.0, 50 / 255.0, 1);
  // Equal start and end colours make the gradient a flat fill.
  drawVerticalGradient(ui::GraphicsContext::current()->cairo(), bounds(), grey, grey);
}
