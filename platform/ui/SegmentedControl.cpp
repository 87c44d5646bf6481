/*
 * Holds a list of segment titles with a selected and a pressed index, draws them as equal-width
 * segments inside a rounded outline, and turns touches into selection. Tracking sets pressed_ on
 * touch down and as the finger moves, and drawRect fills that segment like the selected one. The
 * end of tracking clears it, selects the segment under the touch, and sends value-changed when the
 * selection differs or the control is momentary. Each setter that changes what is shown calls
 * setNeedsDisplay.
 */
#include "platform/ui/SegmentedControl.h"

#include <cairo.h>

#include <cmath>

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/StringDrawing.h"

namespace ui {

namespace {

void roundedRect(cairo_t* cr, const Rect& r, double radius) {
  const double x = r.x(), y = r.y(), w = r.width(), h = r.height();
  // The radius is capped at half the shorter side so the four corner arcs never overlap.
  radius = std::min(radius, std::min(w, h) / 2);
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - radius, y + radius, radius, -M_PI / 2, 0);
  cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, M_PI / 2);
  cairo_arc(cr, x + radius, y + h - radius, radius, M_PI / 2, M_PI);
  cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

}  // namespace

SegmentedControl::SegmentedControl(const Rect& frame) : Control(frame) {}

std::shared_ptr<SegmentedControl> SegmentedControl::initWithItems(const std::vector<std::string>& items) {
  // The frame is 60 points wide per item and 30 high; three items give 180 by 30, and an empty
  // list still gets 60.
  auto control = std::make_shared<SegmentedControl>(Rect(0, 0, 60.0 * std::max<size_t>(1, items.size()), 30));
  control->titles_ = items;
  return control;
}

std::string SegmentedControl::titleForSegmentAtIndex(int index) const {
  // An out-of-range index gives an empty string instead of reading past the vector.
  return index >= 0 && index < numberOfSegments() ? titles_[index] : std::string();
}

void SegmentedControl::setTitle_forSegmentAtIndex(const std::string& title, int index) {
  if (index < 0 || index >= numberOfSegments()) return;
  titles_[index] = title;
  setNeedsDisplay();
}

void SegmentedControl::insertSegmentWithTitle_atIndex_animated(const std::string& title, int index, bool) {
  // The index is clamped to 0..count, so -3 inserts first and a too-large index appends.
  index = std::clamp(index, 0, numberOfSegments());
  titles_.insert(titles_.begin() + index, title);
  // The selection follows its title: with selected_ 1, an insert at 0 moves it to 2. No selection
  // (-1) stays -1, as the clamped index is never below 0.
  if (selected_ >= index) ++selected_;
  setNeedsDisplay();
}

void SegmentedControl::removeAllSegments() {
  titles_.clear();
  selected_ = kNoSegment;
  setNeedsDisplay();
}

void SegmentedControl::setSelectedSegmentIndex(int index) {
  // Any out-of-range index, including one equal to the count, clears the selection.
  selected_ = index >= 0 && index < numberOfSegments() ? index : kNoSegment;
  setNeedsDisplay();
}

void SegmentedControl::setSegmentedControlStyle(SegmentedControlStyle style) {
  style_ = style;
  setNeedsDisplay();
}

void SegmentedControl::setTintColor(const std::optional<Color>& tint) {
  tint_ = tint;
  setNeedsDisplay();
}

Rect SegmentedControl::rectForSegmentAtIndex(int index) const {
  const Rect b = bounds();
  // The bounds are split evenly; max(1, ...) avoids dividing by zero when there are no segments.
  // With 180 points and 3 segments, each is 60 wide and segment 2 starts at x + 120. The index is
  // not range-checked.
  const double w = b.width() / std::max(1, numberOfSegments());
  return {b.x() + index * w, b.y(), w, b.height()};
}

int SegmentedControl::segmentAt(Point p) const {
  for (int i = 0; i < numberOfSegments(); ++i) {
    if (rectForSegmentAtIndex(i).contains(p)) return i;
  }
  // Also returned for a control with no segments.
  return kNoSegment;
}

void SegmentedControl::drawRect(const Rect&) {
  GraphicsContext* ctx = GraphicsContext::current();
  cairo_t* cr = ctx->cairo();
  // Inset by half a point so the 1-point stroke lands on whole pixels.
  const Rect b = bounds().insetBy(0.5, 0.5);
  double r = 0.0, g = 0.45, bl = 0.9, a = 1;
  // Without a tint the colour is a default blue; a tint whose RGBA can't be read falls back to
  // near black.
  if (tint_ && !tint_->getRed_green_blue_alpha(&r, &g, &bl, &a)) r = g = bl = 0.1;
  const bool bar = style_ == SegmentedControlStyle::Bar;
  // Bar style fills the whole control with the tint; the others are an
  // outline with the chosen segment filled.
  roundedRect(cr, b, bar ? 5 : 7);
  if (bar) {
    cairo_set_source_rgb(cr, r, g, bl);
  } else {
    cairo_set_source_rgb(cr, 1, 1, 1);
  }
  // fill_preserve keeps the outline path for the stroke that follows.
  cairo_fill_preserve(cr);
  // In bar style the outline is the tint lightened by 0.3 per channel, capped at 1: the default
  // (0, 0.45, 0.9) gives (0.3, 0.75, 1.0).
  cairo_set_source_rgb(cr, bar ? std::min(1.0, r + 0.3) : r, bar ? std::min(1.0, g + 0.3) : g,
                       bar ? std::min(1.0, bl + 0.3) : bl);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  for (int i = 0; i < numberOfSegments(); ++i) {
    const Rect s = rectForSegmentAtIndex(i);
    const bool on = i == selected_ || i == pressed_;
    if (on) {
      cairo_save(cr);
      // Clipping to the rounded outline makes the end segments' fill follow the corners.
      roundedRect(cr, b, bar ? 5 : 7);
      cairo_clip(cr);
      cairo_rectangle(cr, s.x(), s.y(), s.width(), s.height());
      if (bar) {
        cairo_set_source_rgba(cr, 1, 1, 1, 0.25);
      } else {
        cairo_set_source_rgb(cr, r, g, bl);
      }
      cairo_fill(cr);
      cairo_restore(cr);
    }
    if (i > 0) {
      // A 1-point divider centred on each inner boundary; the first segment has none at its left.
      cairo_rectangle(cr, s.x() - 0.5, s.y(), 1, s.height());
      cairo_set_source_rgba(cr, bar ? 1 : r, bar ? 1 : g, bar ? 1 : bl, bar ? 0.4 : 1);
      cairo_fill(cr);
    }
    TextStyle style;
    style.font = Font::boldSystemFontOfSize(bar ? 12 : 13);
    style.alignment = TextAlignment::Center;
    style.numberOfLines = 1;
    // Text is white in bar style or on a filled segment, otherwise in the tint.
    style.color = bar || on ? Color::whiteColor() : Color::colorWithRed_green_blue_alpha(r, g, bl, 1);
    const double h = style.font.lineHeight();
    // Centres one line vertically and leaves 2 points on each side.
    drawText(*ctx, titles_[i], Rect(s.x() + 2, s.midY() - h / 2, s.width() - 4, h + 2), style);
  }
}

bool SegmentedControl::beginTrackingWithTouch_withEvent(Touch* touch, Event*) {
  pressed_ = segmentAt(touch->locationInView(this));
  setNeedsDisplay();
  // A touch outside every segment does not start tracking.
  return pressed_ != kNoSegment;
}

bool SegmentedControl::continueTrackingWithTouch_withEvent(Touch* touch, Event*) {
  const int now = segmentAt(touch->locationInView(this));
  if (now != pressed_) {
    pressed_ = now;
    setNeedsDisplay();
  }
  return true;
}

void SegmentedControl::endTrackingWithTouch_withEvent(Touch* touch, Event* event) {
  // A null touch counts as no segment, so the end only clears the pressed state.
  const int index = touch ? segmentAt(touch->locationInView(this)) : kNoSegment;
  pressed_ = kNoSegment;
  setNeedsDisplay();
  if (index == kNoSegment) return;
  // A momentary control sends the event on every tap, even on the same segment.
  const bool changed = index != selected_ || momentary_;
  selected_ = index;
  if (changed) sendActions(ControlEventValueChanged, event);
  // For a momentary control the new index is visible only to action handlers during sendActions,
  // then cleared.
  if (momentary_) setSelectedSegmentIndex(kNoSegment);
}

void SegmentedControl::cancelTrackingWithEvent(Event*) {
  pressed_ = kNoSegment;
  setNeedsDisplay();
}

}  // namespace ui
