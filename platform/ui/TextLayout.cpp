#include "platform/ui/TextLayout.h"

#include <pango/pangocairo.h>

#include "platform/ui/Font.h"
#include "platform/ui/GraphicsContext.h"

namespace ui {

TextLayout::TextLayout() : context_(Font::newContext()) {}

TextLayout::~TextLayout() {
  if (layout_) g_object_unref(layout_);
  g_object_unref(context_);
}

void TextLayout::layOut(const std::string& text, const TextStyle& style, double width) {
  if (layout_) g_object_unref(layout_);
  layout_ = text.empty() ? nullptr : newTextLayout(context_, text, style, width);
}

Size TextLayout::size() const {
  if (!layout_) return {0, 0};
  PangoRectangle logical;
  pango_layout_get_extents(layout_, nullptr, &logical);
  return {logical.width / double(PANGO_SCALE), logical.height / double(PANGO_SCALE)};
}

int TextLayout::lineCount() const { return layout_ ? pango_layout_get_line_count(layout_) : 0; }

void TextLayout::draw(GraphicsContext& context, Point origin, const Color& color) const {
  if (!layout_) return;
  cairo_t* cr = context.cairo();
  // Changes the context (and so lays the text out again) only when the
  // target's transform or font options differ from the last draw.
  pango_cairo_update_context(cr, context_);
  drawTextLayout(context, layout_, origin, color);
}

}  // namespace ui
