#pragma once

#include <string>

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/StringDrawing.h"

namespace ui {

class GraphicsContext;

// Text laid out once and drawn many times, for views that redraw the same
// text often (subtitles drawn twice a frame: outline and fill). Lines are
// broken and cut exactly as drawText does.
class TextLayout {
 public:
  TextLayout();
  ~TextLayout();
  TextLayout(const TextLayout&) = delete;
  TextLayout& operator=(const TextLayout&) = delete;

  // Lays `text` out in `style`, `width` points wide (<= 0: no limit).
  void layOut(const std::string& text, const TextStyle& style, double width);
  bool isEmpty() const { return layout_ == nullptr; }
  // The laid-out text's size, not rounded.
  Size size() const;
  // The lines it was broken into (0 when empty).
  int lineCount() const;
  // Draws the text with its top left at `origin` in `color`, filled or
  // stroked by the context's text mode, line width and join.
  void draw(GraphicsContext& context, Point origin, const Color& color) const;

 private:
  PangoContext* context_;
  PangoLayout* layout_ = nullptr;
};

}  // namespace ui
