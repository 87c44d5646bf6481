#pragma once

#include <string>

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"

typedef struct _PangoContext PangoContext;
typedef struct _PangoLayout PangoLayout;

namespace ui {

class GraphicsContext;

enum class LineBreakMode { WordWrap = 0, CharacterWrap, Clip, HeadTruncation, TailTruncation, MiddleTruncation };
enum class TextAlignment { Left = 0, Center, Right };

// Measuring and drawing of text in a font, UTF-8 in. Sizes come back
// rounded up to whole points.
Size sizeWithFont(const std::string& text, const Font& font);
// The size the text takes when laid out no wider than size.width, keeping
// only the whole lines that fit in size.height.
Size sizeWithFont_constrainedToSize_lineBreakMode(const std::string& text, const Font& font, Size size,
                                                  LineBreakMode mode);

struct TextStyle {
  Font font = Font::systemFontOfSize(17);
  Color color = Color::blackColor();
  LineBreakMode lineBreakMode = LineBreakMode::TailTruncation;
  TextAlignment alignment = TextAlignment::Left;
  int numberOfLines = 0;  // 0: as many as fit
  bool markup = false;    // the text is Pango markup (italics, colours)
};

// The size the styled text takes in a box `width` wide (lines limited by
// style.numberOfLines), not rounded.
Size measureText(const std::string& text, const TextStyle& style, double width);
// Draws the text from the top of `rect`, lines broken at its width and cut
// to style.numberOfLines; fills, strokes or both by the context's text mode
// (strokes use its line width and join). Answers the size drawn.
Size drawText(GraphicsContext& context, const std::string& text, const Rect& rect, const TextStyle& style);

// The Pango layout drawText uses, for text kept laid out between draws
// (TextLayout); the caller unrefs it.
PangoLayout* newTextLayout(PangoContext* context, const std::string& text, const TextStyle& style, double width);
// Draws a layout with its top left at `origin`, as drawText draws.
void drawTextLayout(GraphicsContext& context, PangoLayout* layout, Point origin, const Color& color);

}  // namespace ui
