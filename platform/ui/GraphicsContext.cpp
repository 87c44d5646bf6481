/*
 * Keeps a per-thread stack of graphics contexts, linked through each context's outer_, and a
 * per-thread stack of offscreen image contexts whose surfaces and Cairo contexts it owns.
 * Constructing a context makes it current and destroying it restores the one before, so contexts
 * must end in reverse order of creation. The get and end image calls work on the top image
 * context.
 */
#include "platform/ui/GraphicsContext.h"

#include <cairo.h>

#include <cmath>
#include <vector>

#include "platform/ui/Image.h"

namespace ui {

namespace {

thread_local GraphicsContext* currentContext = nullptr;

struct ImageContext {
  cairo_surface_t* surface;
  cairo_t* cr;
  std::unique_ptr<GraphicsContext> context;
  double scale;
};
thread_local std::vector<ImageContext> imageContexts;

}  // namespace

// The text mode is saved and restored with the Cairo state.
struct GraphicsContext::SavedText {
  std::vector<TextDrawingMode> stack;
};

GraphicsContext::GraphicsContext(cairo_t* cr) : cr_(cr), outer_(currentContext), saved_(new SavedText) {
  currentContext = this;
}

GraphicsContext::~GraphicsContext() { currentContext = outer_; }

GraphicsContext* GraphicsContext::current() { return currentContext; }

double GraphicsContext::deviceScale() const {
  double x = 1, y = 0;
  // The length of one user unit along x in device space: 2 under scale(2, 2), and still 2 when
  // that is rotated.
  cairo_user_to_device_distance(cr_, &x, &y);
  return std::hypot(x, y);
}

void GraphicsContext::setLineWidth(double width) { cairo_set_line_width(cr_, width); }

void GraphicsContext::setLineJoinRound() { cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND); }

void GraphicsContext::saveState() {
  cairo_save(cr_);
  // The text mode is pushed alongside Cairo's own state; a restore with nothing pushed leaves the
  // mode as it is.
  saved_->stack.push_back(textMode_);
}

void GraphicsContext::restoreState() {
  cairo_restore(cr_);
  if (!saved_->stack.empty()) {
    textMode_ = saved_->stack.back();
    saved_->stack.pop_back();
  }
}

void GraphicsContext::beginImageContextWithOptions(Size size, bool opaque, double scale) {
  // Pixel sizes round up and are at least 1: 10.2 by 5 points at scale 2 make a 21 by 10 surface.
  if (scale <= 0) scale = 1;
  const int w = std::max(1, static_cast<int>(std::ceil(size.width * scale)));
  const int h = std::max(1, static_cast<int>(std::ceil(size.height * scale)));
  cairo_surface_t* surface = cairo_image_surface_create(opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, scale, scale);
  imageContexts.push_back({surface, cr, nullptr, scale});
  imageContexts.back().context = std::make_unique<GraphicsContext>(cr);
}

std::shared_ptr<Image> GraphicsContext::getImageFromCurrentImageContext() {
  if (imageContexts.empty()) return nullptr;
  ImageContext& top = imageContexts.back();
  // Pending drawing is flushed, then the pixels are copied, so later drawing does not change the
  // answered image.
  cairo_surface_flush(top.surface);
  return Image::imageWithSurface(top.surface, top.scale);
}

void GraphicsContext::endImageContext() {
  if (imageContexts.empty()) return;
  ImageContext top = std::move(imageContexts.back());
  imageContexts.pop_back();
  // The GraphicsContext goes first, putting back the outer current context before the Cairo
  // context it borrows is destroyed.
  top.context.reset();
  cairo_destroy(top.cr);
  cairo_surface_destroy(top.surface);
}

}  // namespace ui
