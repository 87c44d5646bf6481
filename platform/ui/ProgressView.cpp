/*
 * Draws the progress bar as a rounded pill track, with an inset blue pill whose width is the
 * progress fraction. setProgress clamps the value and redraws only on a change.
 */
#include "platform/ui/ProgressView.h"

#include <cairo.h>

#include <algorithm>

#include "platform/ui/GraphicsContext.h"

namespace ui {

ProgressView::ProgressView(const Rect& frame) : View(frame) {
  setOpaque(false);
  setBackgroundColor(Color::clearColor());
}

ProgressView::ProgressView(ProgressViewStyle style) : ProgressView(Rect(0, 0, 150, kDefaultHeight)) { style_ = style; }

void ProgressView::setProgress(float p) {
  // Values are clamped to 0..1, so setting the current value again triggers no redraw.
  p = std::clamp(p, 0.0f, 1.0f);
  if (p == progress_) return;
  progress_ = p;
  setNeedsDisplay();
}

void ProgressView::setProgressViewStyle(ProgressViewStyle s) {
  style_ = s;
  setNeedsDisplay();
}

void ProgressView::drawRect(const Rect&) {
  cairo_t* cr = GraphicsContext::current()->cairo();
  const Rect b = bounds();
  // The radius is half the height, capped at 4.5 points.
  const double r = std::min(b.height() / 2, 4.5);
  // Outlines a pill of width w: a right half circle and a left half circle joined by straight
  // edges.
  auto pill = [&](double w) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, b.x() + w - r, b.y() + r, r, -M_PI / 2, M_PI / 2);
    cairo_arc(cr, b.x() + r, b.y() + r, r, M_PI / 2, 3 * M_PI / 2);
    cairo_close_path(cr);
  };
  pill(b.width());
  // The Bar style uses a grey track; every other style uses white.
  if (style_ == ProgressViewStyle::Bar)
    cairo_set_source_rgb(cr, 0.85, 0.85, 0.85);
  else
    cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_fill_preserve(cr);
  cairo_set_source_rgb(cr, 0.55, 0.55, 0.55);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  const double w = b.width() * progress_;
  // A fill narrower than two radii is skipped, since the two half circles would overlap.
  if (w >= 2 * r) {
    pill(w);
    cairo_set_source_rgb(cr, 0.2, 0.45, 0.9);
    cairo_fill(cr);
  }
}

}  // namespace ui
