#include "platform/ui/Renderer.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/View.h"

namespace ui {

namespace {

thread_local bool drawingOverlay = false;

void roundedRectPath(cairo_t* cr, const Rect& r, double radius) {
  radius = std::min({radius, r.width() / 2, r.height() / 2});
  if (radius <= 0) {
    cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
    return;
  }
  const double x0 = r.minX(), y0 = r.minY(), x1 = r.maxX(), y1 = r.maxY();
  cairo_new_sub_path(cr);
  cairo_arc(cr, x1 - radius, y0 + radius, radius, -M_PI / 2, 0);
  cairo_arc(cr, x1 - radius, y1 - radius, radius, 0, M_PI / 2);
  cairo_arc(cr, x0 + radius, y1 - radius, radius, M_PI / 2, M_PI);
  cairo_arc(cr, x0 + radius, y0 + radius, radius, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// One box pass over n samples `step` bytes apart, through `tmp`.
void boxBlurLine(uint8_t* data, int n, int step, int radius, std::vector<uint8_t>& tmp) {
  const int window = 2 * radius + 1;
  int sum = 0;
  for (int i = 0; i <= radius && i < n; ++i) sum += data[i * step];
  for (int i = 0; i < n; ++i) {
    tmp[static_cast<size_t>(i)] = static_cast<uint8_t>((sum + window / 2) / window);
    const int add = i + radius + 1, sub = i - radius;
    if (add < n) sum += data[add * step];
    if (sub >= 0) sum -= data[sub * step];
  }
  for (int i = 0; i < n; ++i) data[i * step] = tmp[static_cast<size_t>(i)];
}

// Paints the shadow of the group `content` (its alpha is the shape) for
// the view whose user space `cr` is in.
void paintShadow(cairo_t* cr, cairo_pattern_t* content, const View& view) {
  const Layer& layer = view.layer();
  cairo_surface_t* groupSurface = nullptr;
  if (cairo_pattern_get_surface(content, &groupSurface) != CAIRO_STATUS_SUCCESS) return;
  double sx = 1, sy = 0;
  cairo_user_to_device_distance(cr, &sx, &sy);
  const double scale = std::hypot(sx, sy);
  // Work on the device box the view can cover, within the clip.
  const Rect vb = view.visualBounds();
  double xs[4] = {vb.minX(), vb.maxX(), vb.minX(), vb.maxX()}, ys[4] = {vb.minY(), vb.minY(), vb.maxY(), vb.maxY()};
  double x1 = 1e18, y1 = 1e18, x2 = -1e18, y2 = -1e18;
  for (int i = 0; i < 4; ++i) {
    cairo_user_to_device(cr, &xs[i], &ys[i]);
    x1 = std::min(x1, xs[i]), x2 = std::max(x2, xs[i]), y1 = std::min(y1, ys[i]), y2 = std::max(y2, ys[i]);
  }
  double cx1, cy1, cx2, cy2;
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_clip_extents(cr, &cx1, &cy1, &cx2, &cy2);
  cairo_restore(cr);
  const double dx = layer.shadowOffset().width * scale, dy = layer.shadowOffset().height * scale;
  const double reach = std::ceil(1.5 * layer.shadowRadius() * scale) + 1;
  // The shadow at a device point comes from content up to `reach` away, offset.
  x1 = std::floor(std::max(x1, cx1 - dx - reach)), y1 = std::floor(std::max(y1, cy1 - dy - reach));
  x2 = std::ceil(std::min(x2, cx2 - dx + reach)), y2 = std::ceil(std::min(y2, cy2 - dy + reach));
  const int w = static_cast<int>(x2 - x1), h = static_cast<int>(y2 - y1);
  if (w <= 0 || h <= 0) return;
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
  cairo_t* mc = cairo_create(mask);
  cairo_set_source_surface(mc, groupSurface, -x1, -y1);
  cairo_paint(mc);
  cairo_destroy(mc);
  // The blur radius reaches about two sigmas.
  Renderer::blurSurface(mask, layer.shadowRadius() * scale / 2);
  cairo_save(cr);
  cairo_identity_matrix(cr);
  const Color c = layer.shadowColor().colorWithAlphaComponent(layer.shadowColor().alpha() * layer.shadowOpacity());
  c.setSourceOn(cr);
  cairo_mask_surface(cr, mask, x1 + dx, y1 + dy);
  cairo_restore(cr);
  cairo_surface_destroy(mask);
}

void drawTree(cairo_t* cr, View& view, bool applyOwnTransform);

bool intersectsClip(cairo_t* cr, const Rect& r) {
  double x1, y1, x2, y2;
  cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
  return !Rect(x1, y1, x2 - x1, y2 - y1).intersection(r).isEmpty();
}

void drawBody(cairo_t* cr, View& view) {
  const Rect b = view.bounds();
  const Layer& layer = view.layer();
  const double radius = layer.cornerRadius();
  const bool mask = layer.masksToBounds() || view.clipsToBounds();
  // A repaint of a small area skips the drawing of views outside it; their
  // subviews may still reach in.
  const bool own = intersectsClip(cr, view.visualBounds());

  if (own && view.hasExternalContent()) {
    // Leave a hole for pixels that come from elsewhere; a still of them
    // stands in when this is a snapshot.
    cairo_save(cr);
    roundedRectPath(cr, b, radius);
    cairo_clip(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    if (!drawingOverlay) view.drawExternalContent(cr, b);
    cairo_restore(cr);
  }

  if (own && !view.backgroundColor().isClear()) {
    cairo_save(cr);
    roundedRectPath(cr, b, radius);
    view.backgroundColor().setSourceOn(cr);
    cairo_fill(cr);
    cairo_restore(cr);
  }

  if (own) {
    // drawRect content lives in the view's bounds, like a backing store.
    cairo_save(cr);
    if (mask && radius > 0)
      roundedRectPath(cr, b, radius);
    else
      cairo_rectangle(cr, b.x(), b.y(), b.width(), b.height());
    cairo_clip(cr);
    GraphicsContext context(cr);
    view.drawRect(b);
    cairo_restore(cr);
  }

  if (!view.subviews().empty()) {
    cairo_save(cr);
    if (mask) {
      roundedRectPath(cr, b, radius);
      cairo_clip(cr);
    }
    const auto subs = view.subviews();
    for (auto& sub : subs) drawTree(cr, *sub, true);
    cairo_restore(cr);
  }

  if (own && layer.borderWidth() > 0 && !layer.borderColor().isClear()) {
    cairo_save(cr);
    const double w = layer.borderWidth();
    roundedRectPath(cr, b.insetBy(w / 2, w / 2), std::max(0.0, radius - w / 2));
    layer.borderColor().setSourceOn(cr);
    cairo_set_line_width(cr, w);
    cairo_stroke(cr);
    cairo_restore(cr);
  }
}

bool outsideClip(cairo_t* cr, const View& view) {
  // Only a view that keeps its subviews inside can be skipped by its box.
  if (!(view.clipsToBounds() || view.layer().masksToBounds())) return false;
  return !intersectsClip(cr, view.visualBounds());
}

// The box, in the view's own space, that the view and its visible
// subviews can draw into, shadows included.
Rect treeExtent(const View& view) {
  Rect extent = view.visualBounds();
  if (view.clipsToBounds() || view.layer().masksToBounds()) return extent;
  for (const auto& sub : view.subviews()) {
    if (sub->isHidden() || sub->presentationAlpha() <= 0) continue;
    extent = extent.unionWith(sub->presentationTransformToSuperview().apply(treeExtent(*sub)));
  }
  return extent;
}

void drawTree(cairo_t* cr, View& view, bool applyOwnTransform) {
  const double alpha = view.presentationAlpha();
  if (view.isHidden() || alpha <= 0) return;
  cairo_save(cr);
  if (applyOwnTransform) {
    const AffineTransform t = view.presentationTransformToSuperview();
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    cairo_transform(cr, &m);
  }
  if (outsideClip(cr, view)) {
    cairo_restore(cr);
    return;
  }
  const bool shadow = view.layer().hasShadow();
  const bool faded = alpha < 1;
  // A group is as large as the clip: keep it to what the view can cover,
  // not the whole window (a glowing caption would otherwise cost a
  // window-sized surface).
  if (faded || shadow) {
    const Rect extent = treeExtent(view);
    cairo_rectangle(cr, extent.x(), extent.y(), extent.width(), extent.height());
    cairo_clip(cr);
  }
  if (faded) cairo_push_group(cr);
  if (shadow) {
    cairo_push_group(cr);
    drawBody(cr, view);
    cairo_pattern_t* content = cairo_pop_group(cr);
    paintShadow(cr, content, view);
    cairo_set_source(cr, content);
    cairo_paint(cr);
    cairo_pattern_destroy(content);
  } else {
    drawBody(cr, view);
  }
  if (faded) {
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, alpha);
  }
  cairo_restore(cr);
}

}  // namespace

void Renderer::drawView(cairo_t* cr, View& view) { drawTree(cr, view, true); }

void Renderer::drawViewContent(cairo_t* cr, View& view, bool overlay) {
  const bool outer = drawingOverlay;
  drawingOverlay = overlay;
  cairo_save(cr);
  cairo_translate(cr, -view.bounds().x(), -view.bounds().y());
  drawTree(cr, view, false);
  cairo_restore(cr);
  drawingOverlay = outer;
}

cairo_surface_t* Renderer::renderToSurface(View& view, double scale) {
  if (scale <= 0) scale = 1;
  view.layoutIfNeeded();
  const Size s = view.bounds().size;
  const int w = std::max(1, static_cast<int>(std::ceil(s.width * scale)));
  const int h = std::max(1, static_cast<int>(std::ceil(s.height * scale)));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, scale, scale);
  drawViewContent(cr, view);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  return surface;
}

bool Renderer::writePNG(View& view, const std::string& path, double scale) {
  cairo_surface_t* s = renderToSurface(view, scale);
  const bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  return ok;
}

void Renderer::blurSurface(cairo_surface_t* surface, double sigma) {
  if (sigma <= 0.2) return;
  cairo_surface_flush(surface);
  const cairo_format_t format = cairo_image_surface_get_format(surface);
  const int channels = format == CAIRO_FORMAT_A8 ? 1 : 4;
  const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  uint8_t* data = cairo_image_surface_get_data(surface);
  // Three box passes of this radius approximate the Gaussian.
  const int radius = std::max(1, static_cast<int>(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
  std::vector<uint8_t> tmp(static_cast<size_t>(std::max(w, h)));
  for (int c = 0; c < channels; ++c) {
    for (int pass = 0; pass < 3; ++pass) {
      for (int y = 0; y < h; ++y) boxBlurLine(data + static_cast<size_t>(y) * stride + c, w, channels, radius, tmp);
      for (int x = 0; x < w; ++x) boxBlurLine(data + static_cast<size_t>(x) * channels + c, h, stride, radius, tmp);
    }
  }
  cairo_surface_mark_dirty(surface);
}

}  // namespace ui
