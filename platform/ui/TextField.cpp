#include "platform/ui/TextField.h"

#include <cairo.h>
#include <glib.h>

#include "platform/base/NotificationCenter.h"
#include "platform/ui/GraphicsContext.h"

namespace ui {

namespace {

// Byte offset in UTF-8 text of the UTF-16 unit offset `units` (clamped).
size_t byteOffsetOfUnits(const std::string& text, size_t units) {
  size_t i = 0, counted = 0;
  while (i < text.size() && counted < units) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
    counted += len == 4 ? 2 : 1;
    i += len;
  }
  return std::min(i, text.size());
}

std::string upper(const std::string& s) {
  gchar* u = g_utf8_strup(s.c_str(), static_cast<gssize>(s.size()));
  std::string out(u);
  g_free(u);
  return out;
}

constexpr double kInset = 4;

}  // namespace

TextField::TextField(const Rect& frame) : Control(frame) {
  setOpaque(false);
  setBackgroundColor(Color::clearColor());
}

size_t TextField::utf16Length(const std::string& text) {
  size_t n = 0;
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
    n += len == 4 ? 2 : 1;  // outside the basic plane: a surrogate pair
    i += len;
  }
  return n;
}

void TextField::setText(const std::string& text) {
  text_ = text;
  setNeedsDisplay();
}

void TextField::setPlaceholder(const std::string& p) {
  placeholder_ = p;
  setNeedsDisplay();
}

void TextField::setFont(const Font& font) {
  font_ = font;
  setNeedsDisplay();
}

void TextField::setTextColor(const Color& c) {
  textColor_ = c;
  setNeedsDisplay();
}

void TextField::setTextAlignment(TextAlignment a) {
  alignment_ = a;
  setNeedsDisplay();
}

void TextField::setBorderStyle(TextBorderStyle s) {
  borderStyle_ = s;
  setNeedsDisplay();
}

void TextField::setSecureTextEntry(bool s) {
  secure_ = s;
  setNeedsDisplay();
}

bool TextField::becomeFirstResponder() {
  if (isFirstResponder()) return true;
  if (!window() || (delegate_ && !delegate_->textFieldShouldBeginEditing(this))) return false;
  if (!Control::becomeFirstResponder()) return false;
  editing_ = true;
  setNeedsDisplay();
  if (delegate_) delegate_->textFieldDidBeginEditing(this);
  sendActions(ControlEventEditingDidBegin, nullptr);
  return true;
}

bool TextField::resignFirstResponder() {
  if (!isFirstResponder()) return true;
  if (delegate_ && !delegate_->textFieldShouldEndEditing(this)) return false;
  Control::resignFirstResponder();
  editing_ = false;
  setNeedsDisplay();
  if (delegate_) delegate_->textFieldDidEndEditing(this);
  sendActions(ControlEventEditingDidEnd, nullptr);
  return true;
}

void TextField::userEdit(TextRange range, const std::string& replacement) {
  if (delegate_ && !delegate_->textField_shouldChangeCharactersInRange_replacementString(this, range, replacement)) {
    return;
  }
  const size_t from = byteOffsetOfUnits(text_, range.location);
  const size_t to = byteOffsetOfUnits(text_, range.location + range.length);
  text_.replace(from, to - from, replacement);
  setNeedsDisplay();
  base::NotificationCenter::defaultCenter().post(kTextDidChangeNotification, this);
  sendActions(ControlEventEditingChanged, nullptr);
}

void TextField::insertText(const std::string& typed) {
  if (typed.empty() || !isEnabled()) return;
  const std::string t = capitalization_ == TextAutocapitalizationType::AllCharacters ? upper(typed) : typed;
  userEdit({utf16Length(text_), 0}, t);
}

void TextField::deleteBackward() {
  if (text_.empty() || !isEnabled()) return;
  // The last character, which is two units when outside the basic plane.
  const char* end = text_.c_str() + text_.size();
  const char* prev = g_utf8_find_prev_char(text_.c_str(), end);
  const std::string last(prev ? prev : text_.c_str(), end);
  const size_t units = utf16Length(last);
  const size_t length = utf16Length(text_);
  userEdit({length - units, units}, "");
}

void TextField::insertNewline() {
  if (delegate_) delegate_->textFieldShouldReturn(this);
  if (actionCount(ControlEventEditingDidEndOnExit) > 0) {
    sendActions(ControlEventEditingDidEndOnExit, nullptr);
    resignFirstResponder();
  }
}

void TextField::touchesEnded_withEvent(const TouchSet& touches, Event* event) {
  Control::touchesEnded_withEvent(touches, event);
  if (isEnabled() && !touches.empty() && bounds().contains(touches.front()->locationInView(this))) {
    becomeFirstResponder();
  }
}

void TextField::drawRect(const Rect&) {
  GraphicsContext* ctx = GraphicsContext::current();
  cairo_t* cr = ctx->cairo();
  const Rect b = bounds();
  switch (borderStyle_) {
    case TextBorderStyle::Line:
      cairo_rectangle(cr, b.x() + 0.5, b.y() + 0.5, b.width() - 1, b.height() - 1);
      cairo_set_source_rgb(cr, 0, 0, 0);
      cairo_set_line_width(cr, 1);
      cairo_stroke(cr);
      break;
    case TextBorderStyle::Bezel:
      cairo_rectangle(cr, b.x() + 1, b.y() + 1, b.width() - 2, b.height() - 2);
      cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
      cairo_set_line_width(cr, 2);
      cairo_stroke(cr);
      break;
    case TextBorderStyle::RoundedRect: {
      const double r = 5, x0 = b.x() + 0.5, y0 = b.y() + 0.5, x1 = b.maxX() - 0.5, y1 = b.maxY() - 0.5;
      cairo_new_sub_path(cr);
      cairo_arc(cr, x1 - r, y0 + r, r, -M_PI / 2, 0);
      cairo_arc(cr, x1 - r, y1 - r, r, 0, M_PI / 2);
      cairo_arc(cr, x0 + r, y1 - r, r, M_PI / 2, M_PI);
      cairo_arc(cr, x0 + r, y0 + r, r, M_PI, 3 * M_PI / 2);
      cairo_close_path(cr);
      cairo_set_source_rgb(cr, 1, 1, 1);
      cairo_fill_preserve(cr);
      cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
      cairo_set_line_width(cr, 1);
      cairo_stroke(cr);
      break;
    }
    case TextBorderStyle::None: break;
  }
  const double inset = borderStyle_ == TextBorderStyle::None ? 0 : kInset;
  const Rect area = b.insetBy(inset, 0);
  TextStyle style;
  style.font = font_;
  style.alignment = alignment_;
  style.lineBreakMode = LineBreakMode::Clip;
  style.numberOfLines = 1;
  std::string shown = text_;
  if (text_.empty()) {
    shown = placeholder_;
    style.color = Color::colorWithWhite_alpha(0.7, 1);
  } else {
    style.color = textColor_;
    if (secure_) {
      shown.clear();
      for (size_t i = 0, n = utf16Length(text_); i < n; ++i) shown += "\u2022";
    }
  }
  const double height = font_.lineHeight();
  const Rect textRect(area.x(), area.midY() - height / 2, area.width(), height);
  Size drawn{0, 0};
  if (!shown.empty()) drawn = drawText(*ctx, shown, textRect, style);
  if (editing_) {
    // The caret after the text.
    double x = textRect.x() + (text_.empty() ? 0 : drawn.width);
    if (alignment_ == TextAlignment::Center) x = textRect.midX() + (text_.empty() ? 0 : drawn.width / 2);
    if (alignment_ == TextAlignment::Right) x = textRect.maxX();
    cairo_rectangle(cr, x, textRect.y(), 2, height);
    cairo_set_source_rgb(cr, 0.26, 0.42, 0.95);
    cairo_fill(cr);
  }
}

}  // namespace ui
