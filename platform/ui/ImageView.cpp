/*
 * Displays one image inside a view, placed by a content mode and optionally darkened. Each setter
 * stores its value and schedules a repaint. drawRect picks the highlighted or the normal image,
 * asks placeImage for its rectangle within the bounds, and hands both to drawImage, which paints
 * into the current graphics context through cairo.
 */
#include "platform/ui/ImageView.h"

#include <cairo.h>

#include <algorithm>

#include "platform/ui/GraphicsContext.h"

namespace ui {

ImageView::ImageView(const Rect& frame) : View(frame) {
  // Not opaque, because the placed image need not cover the bounds, as with aspect fit or
  // centring.
  setUserInteractionEnabled(false);
  setOpaque(false);
}

ImageView::ImageView(std::shared_ptr<Image> image) : ImageView(Rect()) {
  // A null image leaves the zero-sized frame from the delegated constructor.
  if (image) setFrame(Rect(0, 0, image->size().width, image->size().height));
  setImage(std::move(image));
}

void ImageView::setImage(std::shared_ptr<Image> image) {
  image_ = std::move(image);
  setNeedsDisplay();
}

void ImageView::setHighlightedImage(std::shared_ptr<Image> image) {
  highlightedImage_ = std::move(image);
  setNeedsDisplay();
}

void ImageView::setHighlighted(bool highlighted) {
  highlighted_ = highlighted;
  setNeedsDisplay();
}

void ImageView::setContentMode(ViewContentMode mode) {
  contentMode_ = mode;
  setNeedsDisplay();
}

void ImageView::setDimmed(bool dimmed) {
  // Unlike the other setters, an unchanged value returns before scheduling a repaint.
  if (dimmed == dimmed_) return;
  dimmed_ = dimmed;
  setNeedsDisplay();
}

Rect ImageView::placeImage(Size s, const Rect& b, ViewContentMode mode) {
  switch (mode) {
    case ViewContentMode::ScaleToFill:
      return b;
    case ViewContentMode::ScaleAspectFit:
    case ViewContentMode::ScaleAspectFill: {
      // A zero or negative image size would divide by zero below, so the image simply fills the
      // bounds.
      if (s.width <= 0 || s.height <= 0) return b;
      const double fx = b.width() / s.width, fy = b.height() / s.height;
      // Fit takes the smaller factor and fill the larger. A 100x50 image in 200x200 bounds gives
      // factors 2 and 4, so fit draws 200x100 at (0, 50) and fill draws 400x200 at (-100, 0), past
      // the bounds.
      const double f = mode == ViewContentMode::ScaleAspectFit ? std::min(fx, fy) : std::max(fx, fy);
      const double w = s.width * f, h = s.height * f;
      return Rect(b.midX() - w / 2, b.midY() - h / 2, w, h);
    }
    case ViewContentMode::Center:
      return Rect(b.midX() - s.width / 2, b.midY() - s.height / 2, s.width, s.height);
    case ViewContentMode::Top:
      return Rect(b.midX() - s.width / 2, b.minY(), s.width, s.height);
    case ViewContentMode::Bottom:
      return Rect(b.midX() - s.width / 2, b.maxY() - s.height, s.width, s.height);
    case ViewContentMode::Left:
      return Rect(b.minX(), b.midY() - s.height / 2, s.width, s.height);
    case ViewContentMode::Right:
      return Rect(b.maxX() - s.width, b.midY() - s.height / 2, s.width, s.height);
    case ViewContentMode::TopLeft:
      return Rect(b.origin, s);
  }
  return b;
}

void ImageView::drawImage(const Image& image, const Rect& rect, bool dimmed) {
  GraphicsContext* ctx = GraphicsContext::current();
  if (!ctx) return;
  cairo_t* cr = ctx->cairo();
  if (!dimmed) {
    image.drawInRect(cr, rect);
    return;
  }
  // Darken only where the picture is: a third of black through its alpha.
  cairo_push_group(cr);
  image.drawInRect(cr, rect);
  cairo_pattern_t* picture = cairo_pop_group(cr);
  cairo_set_source(cr, picture);
  // The picture is painted unchanged first, and the mask then lays translucent black over it.
  cairo_paint(cr);
  cairo_set_source_rgba(cr, 0, 0, 0, 1.0 / 3);
  cairo_mask(cr, picture);
  // The group pattern returned by cairo_pop_group is owned here and released once used.
  cairo_pattern_destroy(picture);
}

void ImageView::drawRect(const Rect&) {
  // The highlighted image is used only while highlighted and only if one has been set.
  const auto& img = highlighted_ && highlightedImage_ ? highlightedImage_ : image_;
  if (!img) return;
  drawImage(*img, placeImage(img->size(), bounds(), contentMode_), dimmed_);
}

Size ImageView::sizeThatFits(Size size) const { return image_ ? image_->size() : size; }

}  // namespace ui
