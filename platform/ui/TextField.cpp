/*
 * Keeps one line of UTF-8 text with a selection held as byte offsets (anchor_ and caret_). It
 * converts to UTF-16 unit counts only where ranges reach the delegate or selectedRange callers.
 * Every user change (typing, deleting, cutting, pasting) goes through userEdit, which asks the
 * delegate, replaces the bytes, puts the caret after the new text, posts the change notification
 * and sends EditingChanged actions. Caret keys step over whole characters using GLib's boundary
 * helpers. drawRect paints the border, then either the placeholder or the text (dots when secure),
 * scrolled so that the caret stays visible.
 */
#include "platform/ui/TextField.h"

#include <cairo.h>
#include <glib.h>

#include "platform/base/NotificationCenter.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Pasteboard.h"

namespace ui {

namespace {

// Byte offset in UTF-8 text of the UTF-16 unit offset `units` (clamped).
size_t byteOffsetOfUnits(const std::string& text, size_t units) {
  // Takes whole characters until `units` is reached. A 4-byte character counts 2 units, so a unit
  // offset inside a surrogate pair lands after the pair. In "a😀b", units 2 gives byte 5, not byte
  // 1.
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
  // GLib returns a newly allocated string, which is copied and then freed with g_free.
  gchar* u = g_utf8_strup(s.c_str(), static_cast<gssize>(s.size()));
  std::string out(u);
  g_free(u);
  return out;
}

// Horizontal padding inside the field, used only when a border is drawn.
constexpr double kInset = 4;

void drawCaret(cairo_t* cr, double x, double y, double height) {
  cairo_rectangle(cr, x, y, 2, height);
  cairo_set_source_rgb(cr, 0.26, 0.42, 0.95);
  cairo_fill(cr);
}

}  // namespace

TextField::TextField(const Rect& frame) : Control(frame) {
  // The field stays see-through, so a rounded-rect field can paint its own white face inside the
  // border.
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
  // Both ends go to the byte length, which leaves an empty selection at the end.
  anchor_ = caret_ = text_.size();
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
  // Editing needs a window, and the delegate can refuse to begin.
  if (!window() || (delegate_ && !delegate_->textFieldShouldBeginEditing(this))) return false;
  if (!Control::becomeFirstResponder()) return false;
  // editing_ is set only after the base class has accepted first-responder status. The delegate
  // and the action targets then see the field already editing.
  editing_ = true;
  setNeedsDisplay();
  if (delegate_) delegate_->textFieldDidBeginEditing(this);
  sendActions(ControlEventEditingDidBegin, nullptr);
  return true;
}

bool TextField::resignFirstResponder() {
  if (!isFirstResponder()) return true;
  if (delegate_ && !delegate_->textFieldShouldEndEditing(this)) return false;
  // The base class's result is not checked; once the delegate agrees, the field always stops
  // editing.
  Control::resignFirstResponder();
  editing_ = false;
  setNeedsDisplay();
  if (delegate_) delegate_->textFieldDidEndEditing(this);
  sendActions(ControlEventEditingDidEnd, nullptr);
  return true;
}

void TextField::userEdit(size_t from, size_t to, const std::string& replacement) {
  // The delegate is given UTF-16 units. In "é!", bytes [2, 3) become location 1 and length 1,
  // because the 2-byte é counts as one unit.
  const size_t location = utf16Length(text_.substr(0, from));
  const TextRange range{location, utf16Length(text_.substr(from, to - from))};
  if (delegate_ && !delegate_->textField_shouldChangeCharactersInRange_replacementString(this, range, replacement)) {
    return;
  }
  // The delegate may have changed the text itself: keep the edit inside it.
  from = std::min(from, text_.size());
  // If the text is now shorter, both ends are cut back so that the replace stays in bounds, and
  // `to` is never before `from`.
  to = std::clamp(to, from, text_.size());
  text_.replace(from, to - from, replacement);
  // The caret is a byte offset directly after the inserted bytes.
  anchor_ = caret_ = from + replacement.size();
  setNeedsDisplay();
  base::NotificationCenter::defaultCenter().post(kTextDidChangeNotification, this);
  sendActions(ControlEventEditingChanged, nullptr);
}

void TextField::insertText(const std::string& typed) {
  if (typed.empty() || !isEnabled()) return;
  // Only AllCharacters changes the typed text here; Words and Sentences insert it as typed.
  const std::string t = capitalization_ == TextAutocapitalizationType::AllCharacters ? upper(typed) : typed;
  userEdit(selectionStart(), selectionEnd(), t);
}

void TextField::deleteBackward() {
  if (!isEnabled()) return;
  if (anchor_ != caret_) {
    userEdit(selectionStart(), selectionEnd(), "");
    return;
  }
  if (caret_ == 0) return;
  // The character before the caret, two units when outside the basic plane.
  const char* prev = g_utf8_find_prev_char(text_.c_str(), text_.c_str() + caret_);
  // A null from GLib (no earlier character) falls back to the start of the text.
  userEdit(prev ? static_cast<size_t>(prev - text_.c_str()) : 0, caret_, "");
}

void TextField::deleteForward() {
  if (!isEnabled()) return;
  if (anchor_ != caret_) {
    userEdit(selectionStart(), selectionEnd(), "");
    return;
  }
  if (caret_ >= text_.size()) return;
  const char* next = g_utf8_find_next_char(text_.c_str() + caret_, text_.c_str() + text_.size());
  // A null result, when no further character starts before the end, deletes up to the end of the
  // text.
  userEdit(caret_, next ? static_cast<size_t>(next - text_.c_str()) : text_.size(), "");
}

TextRange TextField::selectedRange() const {
  const size_t start = selectionStart(), end = selectionEnd();
  // Both parts are measured in UTF-16 units: the text before the selection, then the selection
  // itself.
  return {utf16Length(text_.substr(0, start)), utf16Length(text_.substr(start, end - start))};
}

void TextField::setSelectedRange(TextRange range) {
  // Both ends are clamped to the text by byteOffsetOfUnits. The anchor takes the location and the
  // caret the far end, so the caret is always the later end after this call.
  anchor_ = byteOffsetOfUnits(text_, range.location);
  caret_ = byteOffsetOfUnits(text_, range.location + range.length);
  setNeedsDisplay();
}

void TextField::selectAll() {
  anchor_ = 0;
  caret_ = text_.size();
  setNeedsDisplay();
}

void TextField::moveCaretTo(size_t byte, bool extend) {
  // Offsets past the end are clamped to the text's byte length.
  caret_ = std::min(byte, text_.size());
  if (!extend) anchor_ = caret_;
  setNeedsDisplay();
}

void TextField::copy() {
  // A password never leaves its field.
  if (secure_ || anchor_ == caret_) return;
  Pasteboard::generalPasteboard().setString(text_.substr(selectionStart(), selectionEnd() - selectionStart()));
}

void TextField::cut() {
  if (secure_ || anchor_ == caret_ || !isEnabled()) return;
  // The pasteboard is written before the delegate is asked about the removal, so a refused removal
  // still leaves the copy.
  copy();
  userEdit(selectionStart(), selectionEnd(), "");
}

void TextField::paste() {
  std::string pasted = Pasteboard::generalPasteboard().string();
  // One line: a pasted line break ends the text there.
  pasted = pasted.substr(0, pasted.find_first_of("\r\n"));
  // Empty or invalid UTF-8 is dropped. insertText then applies the enabled check and
  // capitalization.
  if (!pasted.empty() && g_utf8_validate(pasted.c_str(), static_cast<gssize>(pasted.size()), nullptr))
    insertText(pasted);
}

bool TextField::keyPressed(Key key, unsigned modifiers) {
  const bool shift = modifiers & KeyModifierShift;
  const bool control = modifiers & KeyModifierControl;
  const char* begin = text_.c_str();
  const char* end = begin + text_.size();
  switch (key) {
    case Key::Left:
      // Control with an arrow key is left unused, so the key is reported as not handled.
      if (control) return false;
      // Without Shift, a selection collapses to its start instead of moving the caret further.
      if (anchor_ != caret_ && !shift) {
        moveCaretTo(selectionStart(), false);
      } else if (caret_ > 0) {
        const char* prev = g_utf8_find_prev_char(begin, begin + caret_);
        moveCaretTo(prev ? static_cast<size_t>(prev - begin) : 0, shift);
      } else {
        moveCaretTo(0, shift);
      }
      return true;
    case Key::Right:
      if (control) return false;
      if (anchor_ != caret_ && !shift) {
        moveCaretTo(selectionEnd(), false);
      } else if (caret_ < text_.size()) {
        const char* next = g_utf8_find_next_char(begin + caret_, end);
        moveCaretTo(next ? static_cast<size_t>(next - begin) : text_.size(), shift);
      }
      return true;
    case Key::Home:
      moveCaretTo(0, shift);
      return true;
    case Key::End:
      moveCaretTo(text_.size(), shift);
      return true;
    case Key::Delete:
      deleteForward();
      return true;
    case Key::A:
      // Letter keys act only with Control; a plain letter returns false here.
      if (!control) return false;
      selectAll();
      return true;
    case Key::C:
      if (!control) return false;
      copy();
      return true;
    case Key::X:
      if (!control) return false;
      cut();
      return true;
    case Key::V:
      if (!control) return false;
      paste();
      return true;
  }
  // Keys not listed fall through and are reported as not used.
  return false;
}

std::string TextField::shownText(size_t bytes) const {
  const std::string part = text_.substr(0, bytes);
  if (!secure_) return part;
  std::string dots;
  // One dot for each UTF-16 unit, so an emoji shows as two dots. drawRect measures caret offsets
  // with this same function, so the caret lines up with the dots.
  for (size_t i = 0, n = utf16Length(part); i < n; ++i) dots += "\u2022";
  return dots;
}

void TextField::insertNewline() {
  // The delegate's answer is not used.
  if (delegate_) delegate_->textFieldShouldReturn(this);
  // The field resigns only when some target is registered for EditingDidEndOnExit.
  if (actionCount(ControlEventEditingDidEndOnExit) > 0) {
    sendActions(ControlEventEditingDidEndOnExit, nullptr);
    resignFirstResponder();
  }
}

void TextField::touchesEnded_withEvent(const TouchSet& touches, Event* event) {
  Control::touchesEnded_withEvent(touches, event);
  // The field starts editing only when the touch lifts inside its bounds.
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
      // The half-point offset centres the 1-point stroke on whole pixels.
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
      // Draws four quarter arcs of radius 5, starting at the top right and going clockwise, to
      // make the rounded outline.
      const double r = 5, x0 = b.x() + 0.5, y0 = b.y() + 0.5, x1 = b.maxX() - 0.5, y1 = b.maxY() - 0.5;
      cairo_new_sub_path(cr);
      cairo_arc(cr, x1 - r, y0 + r, r, -M_PI / 2, 0);
      cairo_arc(cr, x1 - r, y1 - r, r, 0, M_PI / 2);
      cairo_arc(cr, x0 + r, y1 - r, r, M_PI / 2, M_PI);
      cairo_arc(cr, x0 + r, y0 + r, r, M_PI, 3 * M_PI / 2);
      cairo_close_path(cr);
      // A field given a face of its own (a dark box) keeps it inside the
      // rounded border; otherwise the face is white.
      if (!backgroundColor().isClear())
        backgroundColor().setSourceOn(cr);
      else
        cairo_set_source_rgb(cr, 1, 1, 1);
      // fill_preserve keeps the path, so the grey border is stroked along the same outline.
      cairo_fill_preserve(cr);
      cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
      cairo_set_line_width(cr, 1);
      cairo_stroke(cr);
      break;
    }
    case TextBorderStyle::None:
      break;
  }
  const double inset = borderStyle_ == TextBorderStyle::None ? 0 : kInset;
  const Rect area = b.insetBy(inset, 0);
  TextStyle style;
  style.font = font_;
  style.alignment = alignment_;
  style.lineBreakMode = LineBreakMode::Clip;
  style.numberOfLines = 1;
  const double height = font_.lineHeight();
  // The single line is centred vertically. With a 30-point-high field and a 14-point line height,
  // it starts 7 points above the middle.
  Rect textRect(area.x(), area.midY() - height / 2, area.width(), height);
  if (text_.empty()) {
    style.color = Color::colorWithWhite_alpha(0.7, 1);
    if (!placeholder_.empty()) drawText(*ctx, placeholder_, textRect, style);
    if (editing_) {
      double x = textRect.x();
      if (alignment_ == TextAlignment::Center) x = textRect.midX();
      // The 2-point caret is drawn 2 points in from the right edge, so it stays inside the text
      // area.
      if (alignment_ == TextAlignment::Right) x = textRect.maxX() - 2;
      drawCaret(cr, x, textRect.y(), height);
    }
    return;
  }
  style.color = textColor_;
  const std::string shown = shownText(text_.size());
  const double width = sizeWithFont(shown, font_).width;
  // Where the text starts: by its alignment, and scrolled left when it is
  // wider than the field so that the caret stays in view.
  double x0 = textRect.x();
  if (alignment_ == TextAlignment::Center) x0 = textRect.midX() - width / 2;
  if (alignment_ == TextAlignment::Right) x0 = textRect.maxX() - width;
  const auto offsetOf = [&](size_t bytes) { return sizeWithFont(shownText(bytes), font_).width; };
  const double caretX = offsetOf(caret_);
  // Alignment is ignored once the text is wider than the field. With a 100-point field, text 150
  // points wide and the caret at the end (caretX 150), x0 moves 52 points left and the caret sits
  // at the right edge. With the caret at 10 points, the text stays at its start.
  if (width > textRect.width()) x0 = textRect.x() - std::max(0.0, caretX + 2 - textRect.width());
  cairo_save(cr);
  cairo_rectangle(cr, area.x(), area.y(), area.width(), area.height());
  cairo_clip(cr);
  // The selection is highlighted only while editing and only when it is not empty.
  if (editing_ && anchor_ != caret_) {
    const double a = offsetOf(selectionStart()), b = offsetOf(selectionEnd());
    cairo_rectangle(cr, x0 + a, textRect.y(), b - a, height);
    cairo_set_source_rgba(cr, 0.04, 0.52, 1.0, 0.35);
    cairo_fill(cr);
  }
  // x0 already holds the alignment, so the text is drawn from the left. The rectangle is at least
  // the text's width plus one, so clipping never cuts off the last glyph.
  style.alignment = TextAlignment::Left;
  drawText(*ctx, shown, Rect(x0, textRect.y(), std::max(width + 1, textRect.width()), height), style);
  if (editing_) drawCaret(cr, x0 + caretX, textRect.y(), height);
  cairo_restore(cr);
}

}  // namespace ui
