/*
 * Measures and draws UTF-8 text with Pango on cairo. Every public function builds its layout
 * through makeLayout, which applies the font, an optional wrap width, alignment, ellipsizing and a
 * line cap. The result is then either measured by its logical extents or painted by
 * drawTextLayout. Measuring uses the shared Font::measuringContext. drawText makes its own context
 * from Font::newContext, matched to the cairo target, and releases it after drawing. newTextLayout
 * passes ownership of the layout to the caller.
 */
#include "platform/ui/StringDrawing.h"

#include <pango/pangocairo.h>

#include <cmath>
#include <limits>
#include <memory>

#include "platform/ui/GraphicsContext.h"

namespace ui {

namespace {

// Lets unique_ptr drop the layout's reference with g_object_unref, so every return path frees it.
struct LayoutDeleter {
  void operator()(PangoLayout* l) const { g_object_unref(l); }
};
using LayoutPtr = std::unique_ptr<PangoLayout, LayoutDeleter>;

// Only these three modes ellipsize; WordWrap, CharacterWrap and Clip only wrap, or lose the lines
// past the cap.
bool isTruncating(LineBreakMode m) {
  return m == LineBreakMode::HeadTruncation || m == LineBreakMode::TailTruncation ||
         m == LineBreakMode::MiddleTruncation;
}

// Sets the layout's text; markup that does not parse is shown as it stands
// rather than not at all.
void setLayoutText(PangoLayout* layout, const std::string& text, bool markup) {
  PangoAttrList* attributes = nullptr;
  char* plain = nullptr;
  // A markup delimiter of 0 means no accelerator marks. On success Pango returns the text without
  // tags plus an attribute list for the layout.
  if (markup &&
      pango_parse_markup(text.c_str(), static_cast<int>(text.size()), 0, &attributes, &plain, nullptr, nullptr)) {
    pango_layout_set_text(layout, plain, -1);
    pango_layout_set_attributes(layout, attributes);
    // The layout holds its own reference to the list, so ours is dropped here.
    pango_attr_list_unref(attributes);
    g_free(plain);
    return;
  }
  // Reached when markup is off or fails to parse, so the tags show literally.
  pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
}

// Lays the text (Pango markup when `markup`) out `width` points wide (<= 0:
// no limit, one line per paragraph) and keeps at most `lines` lines (0: all).
LayoutPtr makeLayout(PangoContext* ctx, const std::string& text, const Font& font, LineBreakMode mode,
                     TextAlignment alignment, double width, int lines, bool markup = false) {
  LayoutPtr layout(pango_layout_new(ctx));
  PangoFontDescription* desc = font.newDescription();
  pango_layout_set_font_description(layout.get(), desc);
  pango_font_description_free(desc);
  setLayoutText(layout.get(), text, markup);
  if (width > 0) {
    // Pango widths are in Pango units: 100 points becomes 100 * PANGO_SCALE.
    pango_layout_set_width(layout.get(), static_cast<int>(width * PANGO_SCALE));
    // WORD_CHAR breaks between words and falls back to characters only when a word is wider than
    // the line; CharacterWrap breaks anywhere.
    pango_layout_set_wrap(layout.get(), mode == LineBreakMode::CharacterWrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
  }
  switch (alignment) {
    case TextAlignment::Center:
      pango_layout_set_alignment(layout.get(), PANGO_ALIGN_CENTER);
      break;
    case TextAlignment::Right:
      pango_layout_set_alignment(layout.get(), PANGO_ALIGN_RIGHT);
      break;
    default:
      pango_layout_set_alignment(layout.get(), PANGO_ALIGN_LEFT);
      break;
  }
  // Ellipsizing needs a width; without one, a truncating mode only loses the lines past the cap
  // below.
  if (width > 0 && isTruncating(mode)) {
    pango_layout_set_ellipsize(layout.get(), mode == LineBreakMode::HeadTruncation     ? PANGO_ELLIPSIZE_START
                                             : mode == LineBreakMode::MiddleTruncation ? PANGO_ELLIPSIZE_MIDDLE
                                                                                       : PANGO_ELLIPSIZE_END);
    // Negative height: at most that many lines, the last one truncated.
    pango_layout_set_height(layout.get(), lines > 0 ? -lines : std::numeric_limits<int>::max());
    // Treats newlines as ordinary characters, so a one-line label whose text has newlines shows
    // one ellipsized line, not just its first paragraph.
    if (lines == 1) pango_layout_set_single_paragraph_mode(layout.get(), TRUE);
  }
  if (lines > 0 && pango_layout_get_line_count(layout.get()) > lines) {
    // Without truncation the lines past the limit are simply dropped (the
    // attributes of markup stay: they index the same shown text).
    PangoLayoutLine* last = pango_layout_get_line_readonly(layout.get(), lines - 1);
    const int end = last->start_index + last->length;
    // The copy is needed because the pointer returned by pango_layout_get_text belongs to the
    // buffer that set_text replaces.
    const std::string shown = pango_layout_get_text(layout.get());
    pango_layout_set_text(layout.get(), shown.c_str(), end);
  }
  return layout;
}

// Logical extents take in ascent, descent and spacing; the result is in points and not rounded.
Size logicalSize(PangoLayout* layout) {
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  return {logical.width / double(PANGO_SCALE), logical.height / double(PANGO_SCALE)};
}

}  // namespace

Size sizeWithFont(const std::string& text, const Font& font) {
  if (text.empty()) return {0, 0};
  // No width plus a one-line cap keeps only the first paragraph, so text after a newline is not
  // measured.
  LayoutPtr layout = makeLayout(Font::measuringContext(), text, font, LineBreakMode::Clip, TextAlignment::Left, 0, 1);
  const Size s = logicalSize(layout.get());
  return {std::ceil(s.width), std::ceil(s.height)};
}

Size sizeWithFont_constrainedToSize_lineBreakMode(const std::string& text, const Font& font, Size size,
                                                  LineBreakMode mode) {
  if (text.empty()) return {0, 0};
  // The line cap is 0 here; the height limit is applied by walking the lines below.
  LayoutPtr layout = makeLayout(Font::measuringContext(), text, font, mode, TextAlignment::Left, size.width, 0);
  // Keep the whole lines that fit into the height; always at least one.
  PangoLayoutIter* it = pango_layout_get_iter(layout.get());
  double height = 0, width = 0;
  int count = 0;
  // With 20-point lines and a height of 50, the bottoms are 20, 40 and 60; the third line breaks
  // the loop, giving a height of 40. The first line counts even when it is taller than the limit,
  // and a height of 0 or less means no limit.
  do {
    PangoRectangle logical;
    pango_layout_iter_get_line_extents(it, nullptr, &logical);
    const double bottom = (logical.y + logical.height) / double(PANGO_SCALE);
    if (count > 0 && size.height > 0 && bottom > size.height) break;
    height = bottom;
    PangoRectangle lineLogical;
    pango_layout_line_get_extents(pango_layout_iter_get_line_readonly(it), nullptr, &lineLogical);
    // The width is that of the widest kept line, not of the whole layout.
    width = std::max(width, lineLogical.width / double(PANGO_SCALE));
    ++count;
  } while (pango_layout_iter_next_line(it));
  pango_layout_iter_free(it);
  if (size.width > 0) width = std::min(width, size.width);
  return {std::ceil(width), std::ceil(height)};
}

Size measureText(const std::string& text, const TextStyle& style, double width) {
  if (text.empty()) return {0, 0};
  LayoutPtr layout = makeLayout(Font::measuringContext(), text, style.font, style.lineBreakMode, style.alignment, width,
                                style.numberOfLines, style.markup);
  // Unlike the sizeWith functions, the result is not rounded up.
  return logicalSize(layout.get());
}

PangoLayout* newTextLayout(PangoContext* context, const std::string& text, const TextStyle& style, double width) {
  // release() passes the reference made by pango_layout_new to the caller.
  return makeLayout(context, text, style.font, style.lineBreakMode, style.alignment, width, style.numberOfLines,
                    style.markup)
      .release();
}

void drawTextLayout(GraphicsContext& context, PangoLayout* layout, Point origin, const Color& color) {
  cairo_t* cr = context.cairo();
  // Saving the state keeps the text colour out of the caller's context after the restore.
  cairo_save(cr);
  color.setSourceOn(cr);
  // Pango draws a layout with its top-left corner at the current point.
  cairo_move_to(cr, origin.x, origin.y);
  switch (context.textDrawingMode()) {
    case GraphicsContext::TextDrawingMode::Fill:
      pango_cairo_show_layout(cr, layout);
      break;
    case GraphicsContext::TextDrawingMode::Stroke:
      pango_cairo_layout_path(cr, layout);
      cairo_stroke(cr);
      break;
    case GraphicsContext::TextDrawingMode::FillStroke:
      pango_cairo_layout_path(cr, layout);
      // fill_preserve keeps the glyph path, so the stroke outlines the same glyphs in the same
      // colour.
      cairo_fill_preserve(cr);
      cairo_stroke(cr);
      break;
  }
  cairo_restore(cr);
}

Size drawText(GraphicsContext& context, const std::string& text, const Rect& rect, const TextStyle& style) {
  if (text.empty()) return {0, 0};
  cairo_t* cr = context.cairo();
  // The new context is updated to this cairo target's transform and font options, so the layout is
  // built for the surface it is drawn on.
  PangoContext* pctx = Font::newContext();
  pango_cairo_update_context(cr, pctx);
  LayoutPtr layout = makeLayout(pctx, text, style.font, style.lineBreakMode, style.alignment, rect.width(),
                                style.numberOfLines, style.markup);
  const Size size = logicalSize(layout.get());
  drawTextLayout(context, layout.get(), {rect.x(), rect.y()}, style.color);
  // The layout is freed before the context it was made from is released.
  layout.reset();
  g_object_unref(pctx);
  return size;
}

}  // namespace ui
