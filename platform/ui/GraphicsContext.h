#pragma once

#include <memory>

#include "platform/ui/Geometry.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace ui {

class Image;

// The drawing state that views and images draw into: a Cairo context plus
// the few settings Cairo keeps no place for (how text is drawn). The
// innermost context pushed is current(); drawRect() and drawing helpers use it.
class GraphicsContext {
 public:
  enum class TextDrawingMode { Fill, Stroke, FillStroke };

  // Borrows `cr`; pushes itself as current until destroyed.
  explicit GraphicsContext(cairo_t* cr);
  ~GraphicsContext();
  GraphicsContext(const GraphicsContext&) = delete;
  GraphicsContext& operator=(const GraphicsContext&) = delete;

  static GraphicsContext* current();

  cairo_t* cairo() const { return cr_; }
  // Pixels per point along x at the current transform (1 or 2 mostly).
  double deviceScale() const;

  TextDrawingMode textDrawingMode() const { return textMode_; }
  void setTextDrawingMode(TextDrawingMode mode) { textMode_ = mode; }
  void setLineWidth(double width);
  void setLineJoinRound();
  void saveState();
  void restoreState();

  // An offscreen context of `size` points at `scale` pixels per point,
  // made current until endImageContext(). Answers its image while open.
  static void beginImageContextWithOptions(Size size, bool opaque, double scale);
  static std::shared_ptr<Image> getImageFromCurrentImageContext();
  static void endImageContext();

 private:
  cairo_t* cr_;
  TextDrawingMode textMode_ = TextDrawingMode::Fill;
  GraphicsContext* outer_;
  struct SavedText;
  std::unique_ptr<SavedText> saved_;
};

}  // namespace ui
