/*
 * Draws a left-to-right linear Cairo gradient with one colour stop per held colour, and redraws
 * only when setColors accepts a new list.
 */
#include "player/GradientView.h"

#include <cairo.h>

#include <memory>

#include "platform/ui/GraphicsContext.h"

GradientView::GradientView(const ui::Rect& frame) : ui::View(frame) {}

void GradientView::setColors(const std::vector<ui::Color>& colors) {
  if (colors == _colors || colors.size() < 2) return;
  _colors = colors;
  setNeedsDisplay();
}

void GradientView::drawRect(const ui::Rect&) {
  if (_colors.size() < 2) return;
  cairo_t* cr = ui::GraphicsContext::current()->cairo();
  const ui::Rect b = bounds();
  std::unique_ptr<cairo_pattern_t, decltype(&cairo_pattern_destroy)> gradient(
      cairo_pattern_create_linear(0, 0, b.width(), 0), cairo_pattern_destroy);
  for (size_t i = 0; i < _colors.size(); ++i) {
    double r = 0, g = 0, bl = 0;
    _colors[i].getRed_green_blue_alpha(&r, &g, &bl, nullptr);
    // Stops are spaced evenly: with three colours they fall at 0, 0.5 and 1, and each colour's
    // alpha is ignored.
    cairo_pattern_add_color_stop_rgb(gradient.get(), static_cast<double>(i) / static_cast<double>(_colors.size() - 1),
                                     r, g, bl);
  }
  // Save and restore keep the clip and the source from carrying into later drawing.
  cairo_save(cr);
  cairo_rectangle(cr, b.x(), b.y(), b.width(), b.height());
  cairo_clip(cr);
  cairo_set_source(cr, gradient.get());
  cairo_paint(cr);
  cairo_restore(cr);
}
