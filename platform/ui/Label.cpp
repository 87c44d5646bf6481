/*
 * Draws a string in a view with a font, colour, alignment, line limit and optional offset shadow.
 * Each setter ignores an unchanged value and otherwise schedules a repaint. style() turns the
 * stored fields into the TextStyle that measureText and drawText take, so measuring and drawing
 * share one description of the text.
 */
#include "platform/ui/Label.h"

#include <cmath>

#include "platform/ui/GraphicsContext.h"

namespace ui {

Label::Label(const Rect& frame) : View(frame) {
  setBackgroundColor(Color::whiteColor());
  setUserInteractionEnabled(false);
}

void Label::setText(const std::string& text) {
  if (text == text_) return;
  text_ = text;
  setNeedsDisplay();
}

void Label::setFont(const Font& font) {
  if (font_ == font) return;  // an unchanged value repaints nothing
  font_ = font;
  setNeedsDisplay();
}

void Label::setTextColor(const Color& color) {
  if (textColor_ == color) return;
  textColor_ = color;
  setNeedsDisplay();
}

void Label::setHighlightedTextColor(const std::optional<Color>& color) {
  if (highlightedTextColor_ == color) return;
  highlightedTextColor_ = color;
  setNeedsDisplay();
}

void Label::setHighlighted(bool highlighted) {
  if (highlighted_ == highlighted) return;
  highlighted_ = highlighted;
  setNeedsDisplay();
}

void Label::setEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  setNeedsDisplay();
}

void Label::setTextAlignment(TextAlignment alignment) {
  if (alignment_ == alignment) return;
  alignment_ = alignment;
  setNeedsDisplay();
}

void Label::setLineBreakMode(LineBreakMode mode) {
  if (lineBreakMode_ == mode) return;
  lineBreakMode_ = mode;
  setNeedsDisplay();
}

void Label::setNumberOfLines(int lines) {
  // The comparison uses the clamped value, so setting -3 on a label already at 0 repaints nothing.
  // Negative counts are stored as 0.
  if (numberOfLines_ == std::max(lines, 0)) return;
  numberOfLines_ = lines < 0 ? 0 : lines;
  setNeedsDisplay();
}

void Label::setShadowColor(const std::optional<Color>& color) {
  if (shadowColor_ == color) return;
  shadowColor_ = color;
  setNeedsDisplay();
}

void Label::setShadowOffset(Size offset) {
  if (shadowOffset_ == offset) return;
  shadowOffset_ = offset;
  setNeedsDisplay();
}

TextStyle Label::style(const Color& color) const {
  TextStyle s;
  s.font = font_;
  s.color = color;
  s.lineBreakMode = lineBreakMode_;
  s.alignment = alignment_;
  s.numberOfLines = numberOfLines_;
  return s;
}

Rect Label::textRectForBounds_limitedToNumberOfLines(const Rect& bounds, int lines) const {
  TextStyle s = style(textColor_);
  s.numberOfLines = lines;
  const Size size = measureText(text_, s, bounds.width());
  // Only the width is limited to the bounds; the height is whatever the measured lines need.
  return Rect(bounds.x(), bounds.y(), std::min(size.width, bounds.width()), size.height);
}

void Label::drawRect(const Rect&) { drawTextInRect(bounds()); }

void Label::drawTextInRect(const Rect& rect) {
  GraphicsContext* ctx = GraphicsContext::current();
  if (!ctx || text_.empty()) return;
  Color color = textColor_;
  if (highlighted_ && highlightedTextColor_) color = *highlightedTextColor_;
  // Disabling keeps 44% of the chosen colour's alpha, applied after the highlight choice, so
  // opaque text drops to alpha 0.44.
  if (!enabled_) color = color.colorWithAlphaComponent(color.alpha() * 0.44);
  const TextStyle s = style(color);
  // Lines that do not fit in the height are not drawn.
  double height = measureText(text_, s, rect.width()).height;
  TextStyle fitted = s;
  // Only labels of several or unlimited lines are refitted; a one-line label keeps its single
  // line.
  if (height > rect.height() && s.numberOfLines != 1) {
    const double lineHeight = measureText("X", s, 0).height;
    // A 50-point-tall rect with 16-point lines gives floor(3.125) = 3 lines. A rect shorter than
    // one line still gets 1, and a positive line limit caps the result.
    fitted.numberOfLines = std::max(1, static_cast<int>(std::floor(rect.height() / lineHeight)));
    if (s.numberOfLines > 0) fitted.numberOfLines = std::min(fitted.numberOfLines, s.numberOfLines);
    // Measured again so the centring below uses the height actually drawn.
    height = measureText(text_, fitted, rect.width()).height;
  }
  // A 20-point-high text in a rect at y 0 that is 40 high starts at y 10. Text taller than the
  // rect starts above its top.
  const Rect textRect(rect.x(), rect.y() + (rect.height() - height) / 2, rect.width(), height);
  if (shadowColor_ && (shadowOffset_.width != 0 || shadowOffset_.height != 0)) {
    // The shadow uses the fitted style with only the colour changed, so it breaks into the same
    // lines. It is drawn before the text, so the text lies on top.
    TextStyle shadow = fitted;
    shadow.color = *shadowColor_;
    drawText(*ctx, text_, textRect.offsetBy(shadowOffset_.width, shadowOffset_.height), shadow);
  }
  drawText(*ctx, text_, textRect, fitted);
}

Size Label::sizeThatFits(Size size) const {
  const double width = numberOfLines_ == 1 ? 0 : size.width;
  TextStyle s = style(textColor_);
  // A one-line label is measured at width 0 with Clip in place of its own break mode, so the
  // proposed width plays no part.
  if (numberOfLines_ == 1) s.lineBreakMode = LineBreakMode::Clip;
  const Size m = measureText(text_, s, width);
  // Rounded up to whole points: 42.3 by 17.1 becomes 43 by 18.
  return {std::ceil(m.width), std::ceil(m.height)};
}

}  // namespace ui
