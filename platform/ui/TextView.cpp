/*
 * Shows word-wrapped text inset by kInset on every side and scrolls it vertically by offsetY_.
 * contentHeight measures the wrapped text at the inset width. setContentOffsetY keeps the offset
 * within the part of the content that overhangs the view. drawRect moves the text up by the
 * offset. Setting new text scrolls back to the top.
 */
#include "platform/ui/TextView.h"

#include <algorithm>

#include "platform/ui/GraphicsContext.h"

namespace ui {

TextView::TextView(const Rect& frame) : View(frame) { setBackgroundColor(Color::whiteColor()); }

void TextView::setText(const std::string& text) {
  text_ = text;
  offsetY_ = 0;
  setNeedsDisplay();
}

void TextView::setFont(const Font& font) {
  font_ = font;
  setNeedsDisplay();
}

void TextView::setTextColor(const Color& c) {
  textColor_ = c;
  setNeedsDisplay();
}

void TextView::setTextAlignment(TextAlignment a) {
  alignment_ = a;
  setNeedsDisplay();
}

TextStyle TextView::style() const {
  TextStyle s;
  s.font = font_;
  s.color = textColor_;
  s.alignment = alignment_;
  s.lineBreakMode = LineBreakMode::WordWrap;
  s.numberOfLines = 0;
  return s;
}

double TextView::contentHeight() const {
  return measureText(text_, style(), bounds().width() - 2 * kInset).height + 2 * kInset;
}

void TextView::setContentOffsetY(double y) {
  // The offset stays between 0 and the overhang. Content 300 points tall in a 200-point view
  // allows at most 100.
  y = std::clamp(y, 0.0, std::max(0.0, contentHeight() - bounds().height()));
  if (y == offsetY_) return;
  offsetY_ = y;
  setNeedsDisplay();
}

bool TextView::scrollWheel(double, double dy) {
  // Text that fits leaves the wheel to View's handling.
  if (contentHeight() <= bounds().height()) return View::scrollWheel(0, dy);
  // A positive dy lowers the offset, which scrolls back toward the top of the text; the event is
  // reported as used.
  setContentOffsetY(offsetY_ - dy);
  return true;
}

void TextView::drawRect(const Rect&) {
  GraphicsContext* ctx = GraphicsContext::current();
  const Rect b = bounds();
  // The very tall rectangle means the text's height is never limited, however long it wraps.
  drawText(*ctx, text_, Rect(b.x() + kInset, b.y() + kInset - offsetY_, b.width() - 2 * kInset, 1e6), style());
}

}  // namespace ui
