/*
 * Fills the view's bounds with its image repeated as a Cairo pattern, using the tile surface made
 * for the context's device scale.
 */
#include "app/TiledImageView.h"

#include <cairo.h>

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/LayoutLoader.h"

void TiledImageView::registerLayoutClass() {
  ui::LayoutLoader::registerClass("TiledImageView", [] { return std::make_shared<TiledImageView>(); });
}

void TiledImageView::drawRect(const ui::Rect&) {
  ui::GraphicsContext* context = ui::GraphicsContext::current();
  // Draws nothing without an image or a current context.
  if (!image() || !context) return;
  cairo_t* cr = context->cairo();
  const double deviceScale = context->deviceScale();
  cairo_surface_t* tile = image()->surfaceForScale(deviceScale);
  if (!tile) return;
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(tile);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
  // The tile's pixels map onto its size in points.
  cairo_matrix_t matrix;
  const double pixelsPerPoint = image()->pixelScaleFor(deviceScale);
  // The pattern matrix maps user space to pattern space: at 2 pixels a point, a 64-pixel tile
  // spans 32 points.
  cairo_matrix_init_scale(&matrix, pixelsPerPoint, pixelsPerPoint);
  cairo_pattern_set_matrix(pattern, &matrix);
  // Save and restore keep the pattern from staying the context's source.
  cairo_save(cr);
  cairo_set_source(cr, pattern);
  const ui::Rect b = bounds();
  cairo_rectangle(cr, b.x(), b.y(), b.width(), b.height());
  cairo_fill(cr);
  cairo_restore(cr);
  cairo_pattern_destroy(pattern);
}
