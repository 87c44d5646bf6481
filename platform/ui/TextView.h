#pragma once

#include <string>

#include "platform/ui/Font.h"
#include "platform/ui/StringDrawing.h"
#include "platform/ui/View.h"

namespace ui {

// Several lines of text, word-wrapped from the top, read-only here; the
// wheel scrolls it when the text is taller than the view.
class TextView : public View {
 public:
  explicit TextView(const Rect& frame = {});

  const std::string& text() const { return text_; }
  void setText(const std::string& text);
  const Font& font() const { return font_; }
  void setFont(const Font& font);
  const Color& textColor() const { return textColor_; }
  void setTextColor(const Color& c);
  TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(TextAlignment a);
  bool isEditable() const { return false; }
  void setEditable(bool) {}

  // How far the text is scrolled up, in points.
  double contentOffsetY() const { return offsetY_; }
  void setContentOffsetY(double y);
  double contentHeight() const;

  void drawRect(const Rect& rect) override;
  bool scrollWheel(double dx, double dy) override;

  static constexpr double kInset = 8;

 private:
  TextStyle style() const;

  std::string text_;
  Font font_ = Font::systemFontOfSize(12);
  Color textColor_ = Color::blackColor();
  TextAlignment alignment_ = TextAlignment::Left;
  double offsetY_ = 0;
};

}  // namespace ui
