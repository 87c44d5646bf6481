#pragma once

#include <string>

#include "platform/ui/Geometry.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace ui {

class View;

// Draws view trees with Cairo: background, drawRect content, subviews and
// border, with the layer's rounded corners, masking, shadow and opacity.
class Renderer {
 public:
  // Draws `view` and its subtree into `cr`, whose user space is the view's
  // superview's bounds space (the view's own transform is applied here).
  static void drawView(cairo_t* cr, View& view);
  // Draws `view` in its own bounds space (its transform and place ignored),
  // as a snapshot of it alone. Views with external content show a still of
  // it, or, for an overlay that goes over the real pixels, a hole.
  static void drawViewContent(cairo_t* cr, View& view, bool overlay = false);

  // A new ARGB32 image of the view's bounds at `scale` pixels per point,
  // after laying the tree out. The caller destroys it.
  static cairo_surface_t* renderToSurface(View& view, double scale);
  static bool writePNG(View& view, const std::string& path, double scale);

  // Blurs an A8 or ARGB32 surface in place with a Gaussian of `sigma`
  // pixels (three box passes).
  static void blurSurface(cairo_surface_t* surface, double sigma);
};

}  // namespace ui
