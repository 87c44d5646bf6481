/*
 * Paints the view's bounds with a vertical gradient through the current cairo context, keeping the
 * clip and pattern between a save and restore so the caller's context is left unchanged.
 */
#include "app/NavBarBackgroundGradientView.h"

#include <cairo.h>

#include <cmath>

#include "platform/ui/GraphicsContext.h"

NavBarBackgroundGradientView::NavBarBackgroundGradientView(const ui::Rect& frame) : ui::View(frame) {}

void NavBarBackgroundGradientView::drawRect(const ui::Rect&) {
  cairo_t* cr = ui::GraphicsContext::current()->cairo();
  const ui::Rect b = bounds();
  // Each row is an offset, then red, green and blue.
  static constexpr double kStops[][4] = {
      {0, 0.351, 0.444, 0.573},     {0.465, 0.430, 0.510, 0.630}, {0.498, 0.479, 0.553, 0.660},
      {0.743, 0.563, 0.627, 0.713}, {1.0, 0.620, 0.676, 0.754},
  };
  cairo_save(cr);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_rectangle(cr, std::round(b.x()), std::round(b.y()), std::round(b.width()), std::round(b.height()));
  cairo_clip(cr);
  // Runs from y = height to y = 0, so offset 0 is the bottom edge and 1 the top.
  cairo_pattern_t* g = cairo_pattern_create_linear(100, b.height(), 100, 0);
  for (const auto& s : kStops) cairo_pattern_add_color_stop_rgb(g, s[0], s[1], s[2], s[3]);
  cairo_pattern_set_extend(g, CAIRO_EXTEND_PAD);
  cairo_set_source(cr, g);
  cairo_paint(cr);
  cairo_pattern_destroy(g);
  cairo_restore(cr);
}
