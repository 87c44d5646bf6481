/*
 * Renders a view into a Cairo surface at scale one and wraps it as an image, giving null when
 * rendering yields no surface or a failed one.
 */
#include "render/ViewImage.h"

#include <cairo.h>

#include "platform/ui/Image.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/View.h"

std::shared_ptr<ui::Image> imageByRenderingView(ui::View& view) {
  cairo_surface_t* surface = ui::Renderer::renderToSurface(view, 1);
  if (!surface) return nullptr;
  std::shared_ptr<ui::Image> image;
  if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) image = ui::Image::imageWithSurface(surface, 1);
  cairo_surface_destroy(surface);
  return image;
}
