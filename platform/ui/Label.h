#pragma once

#include <optional>
#include <string>

#include "platform/ui/Font.h"
#include "platform/ui/StringDrawing.h"
#include "platform/ui/View.h"

namespace ui {

// Read-only text. Draws one line (or numberOfLines, 0 for as many as fit)
// vertically centred in its bounds. White background and no touches by
// default. Subclasses change how the text is drawn through drawTextInRect.
class Label : public View {
 public:
  explicit Label(const Rect& frame = {});

  const std::string& text() const { return text_; }
  void setText(const std::string& text);
  const Font& font() const { return font_; }
  void setFont(const Font& font);
  const Color& textColor() const { return textColor_; }
  void setTextColor(const Color& color);
  const std::optional<Color>& highlightedTextColor() const { return highlightedTextColor_; }
  void setHighlightedTextColor(const std::optional<Color>& color);
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool highlighted);
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled);
  TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(TextAlignment alignment);
  LineBreakMode lineBreakMode() const { return lineBreakMode_; }
  void setLineBreakMode(LineBreakMode mode);
  int numberOfLines() const { return numberOfLines_; }
  void setNumberOfLines(int lines);
  // The text's own shadow: no blur, drawn only with a colour and an offset.
  const std::optional<Color>& shadowColor() const { return shadowColor_; }
  void setShadowColor(const std::optional<Color>& color);
  Size shadowOffset() const { return shadowOffset_; }
  void setShadowOffset(Size offset);

  void drawRect(const Rect& rect) override;
  // Draws the text (and its shadow) in the label's style into the current
  // context, centred vertically in `rect`.
  virtual void drawTextInRect(const Rect& rect);
  virtual Rect textRectForBounds_limitedToNumberOfLines(const Rect& bounds, int lines) const;
  Size sizeThatFits(Size size) const override;

 private:
  TextStyle style(const Color& color) const;

  std::string text_;
  Font font_ = Font::systemFontOfSize(Font::labelFontSize());
  Color textColor_ = Color::blackColor();
  std::optional<Color> highlightedTextColor_;
  bool highlighted_ = false;
  bool enabled_ = true;
  TextAlignment alignment_ = TextAlignment::Left;
  LineBreakMode lineBreakMode_ = LineBreakMode::TailTruncation;
  int numberOfLines_ = 1;
  std::optional<Color> shadowColor_;
  Size shadowOffset_{0, -1};
};

}  // namespace ui
