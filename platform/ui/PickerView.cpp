/*
 * Implements the picker's wheels. Row counts are fetched lazily on first use (ensureLoaded) and
 * titles only when a row is drawn. Each wheel's offset is its scroll position, and settle snaps
 * offset and selection to a row. The touch handlers track one component per gesture. Movement past
 * the slop turns a touch into a drag that settles on the nearest row; shorter movement is a tap
 * that picks the row under the finger.
 */
#include "platform/ui/PickerView.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/StringDrawing.h"

namespace ui {

namespace {
// Vertical movement under this many points is treated as a tap, not a drag.
constexpr double kTouchSlop = 6;
constexpr double kSideInset = 8;
// Returned by reference for rows out of range, so it must outlive every call.
const std::string kEmpty;
}  // namespace

// An empty frame gets the default size 320×216 at the given origin.
PickerView::PickerView(const Rect& frame) : View(frame.isEmpty() ? Rect(frame.origin, Size{320, 216}) : frame) {
  setBackgroundColor(Color::colorWithRed_green_blue_alpha(0.97, 0.97, 0.98, 1));
  setClipsToBounds(true);
}

void PickerView::setDataSource(PickerViewDataSource* dataSource) {
  dataSource_ = dataSource;
  // Clearing loaded_ makes the next query or draw ask the new source again.
  loaded_ = false;
  setNeedsDisplay();
}

void PickerView::setDelegate(PickerViewDelegate* delegate) {
  delegate_ = delegate;
  loaded_ = false;
  setNeedsDisplay();
}

void PickerView::setShowsSelectionIndicator(bool shows) {
  showsIndicator_ = shows;
  setNeedsDisplay();
}

void PickerView::ensureLoaded() {
  if (!loaded_) reloadAllComponents();
}

void PickerView::reloadAllComponents() {
  loaded_ = true;
  const int count = dataSource_ ? std::max(0, dataSource_->numberOfComponentsInPickerView(this)) : 0;
  // resize keeps existing wheels, so their selections survive the reload and are clamped in
  // loadWheel.
  wheels_.resize(static_cast<size_t>(count));
  for (int c = 0; c < count; ++c) loadWheel(c);
  setNeedsDisplay();
}

void PickerView::reloadComponent(int component) {
  ensureLoaded();
  if (component < 0 || component >= static_cast<int>(wheels_.size())) return;
  loadWheel(component);
  setNeedsDisplay();
}

void PickerView::loadWheel(int component) {
  Wheel& w = wheels_[static_cast<size_t>(component)];
  w.rows = dataSource_ ? std::max(0, dataSource_->pickerView_numberOfRowsInComponent(this, component)) : 0;
  // Titles are only sized here; titleFor fills each one the first time it is drawn.
  w.titles.assign(static_cast<size_t>(w.rows), std::string());
  w.known.assign(static_cast<size_t>(w.rows), false);
  // Example: selected 7 with 5 rows becomes 4; with 0 rows it becomes 0.
  w.selected = std::clamp(w.selected, 0, std::max(0, w.rows - 1));
  w.offset = w.selected * kRowHeight;
}

int PickerView::numberOfComponents() {
  ensureLoaded();
  return static_cast<int>(wheels_.size());
}

int PickerView::numberOfRowsInComponent(int component) {
  ensureLoaded();
  return component >= 0 && component < static_cast<int>(wheels_.size()) ? wheels_[component].rows : 0;
}

int PickerView::selectedRowInComponent(int component) {
  ensureLoaded();
  if (component < 0 || component >= static_cast<int>(wheels_.size()) || wheels_[component].rows == 0) return -1;
  return wheels_[component].selected;
}

void PickerView::selectRow_inComponent_animated(int row, int component, bool) {
  ensureLoaded();
  if (component < 0 || component >= static_cast<int>(wheels_.size())) return;
  // Out-of-range rows are ignored rather than clamped, and the delegate is not told.
  if (row < 0 || row >= wheels_[component].rows) return;
  settle(component, row, false);
}

void PickerView::settle(int component, int row, bool notify) {
  Wheel& w = wheels_[static_cast<size_t>(component)];
  // Clamping covers scrollWheel, which can ask for one past either end.
  row = std::clamp(row, 0, std::max(0, w.rows - 1));
  w.selected = row;
  w.offset = row * kRowHeight;
  setNeedsDisplay();
  // The delegate hears only user-driven changes, and never when the wheel has no rows.
  if (notify && delegate_ && w.rows > 0) delegate_->pickerView_didSelectRow_inComponent(this, row, component);
}

Rect PickerView::componentRect(int component) const {
  const Rect b = bounds();
  // Example: width 320 and two wheels gives (320−16)/2 = 152 each, so wheel 1 starts at x 160.
  const double width = (b.width() - 2 * kSideInset) / std::max<size_t>(1, wheels_.size());
  return {b.x() + kSideInset + component * width, b.y(), width, b.height()};
}

int PickerView::componentAt(double x) const {
  for (int c = 0; c < static_cast<int>(wheels_.size()); ++c) {
    const Rect r = componentRect(c);
    if (x >= r.minX() && x < r.maxX()) return c;
  }
  // Points in the side insets map to the nearer end wheel.
  return wheels_.empty() ? -1 : (x < bounds().midX() ? 0 : static_cast<int>(wheels_.size()) - 1);
}

Rect PickerView::rectForRow_inComponent(int row, int component) {
  ensureLoaded();
  if (component < 0 || component >= static_cast<int>(wheels_.size())) return {};
  const Rect c = componentRect(component);
  // The row at offset/kRowHeight sits centred on the band. Example: height 216 and offset 80 put
  // row 2 at y 88..128.
  const double y = c.midY() - kRowHeight / 2 + row * kRowHeight - wheels_[component].offset;
  return {c.x(), y, c.width(), kRowHeight};
}

const std::string& PickerView::titleFor(int component, int row) {
  Wheel& w = wheels_[static_cast<size_t>(component)];
  if (row < 0 || row >= w.rows) return kEmpty;
  if (!w.known[row]) {
    w.titles[row] = delegate_ ? delegate_->pickerView_titleForRow_forComponent(this, row, component) : std::string();
    w.known[row] = true;
  }
  return w.titles[row];
}

void PickerView::drawRect(const Rect&) {
  ensureLoaded();
  GraphicsContext* ctx = GraphicsContext::current();
  cairo_t* cr = ctx->cairo();
  const Rect b = bounds();
  const double bandTop = b.midY() - kRowHeight / 2;
  // Wheels: a white face per component.
  for (int c = 0; c < static_cast<int>(wheels_.size()); ++c) {
    const Rect r = componentRect(c).insetBy(2, 6);
    cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill(cr);
    cairo_save(cr);
    cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
    cairo_clip(cr);
    const Wheel& w = wheels_[c];
    // Only rows within half a height of the band are drawn. Example: offset 80 and height 216 give
    // first 0 and last min(rows−1, 5).
    const int first = std::max(0, static_cast<int>(std::floor((w.offset - b.height() / 2) / kRowHeight)));
    const int last = std::min(w.rows - 1, static_cast<int>(std::ceil((w.offset + b.height() / 2) / kRowHeight)));
    for (int row = first; row <= last; ++row) {
      const Rect rr = rectForRow_inComponent(row, c);
      // Rows fade with their distance from the band.
      const double distance = std::fabs(rr.midY() - b.midY()) / (b.height() / 2);
      TextStyle style;
      style.font = Font::systemFontOfSize(20);
      style.alignment = TextAlignment::Center;
      style.numberOfLines = 1;
      style.color = Color::colorWithWhite_alpha(0.1, std::clamp(1.0 - 0.75 * distance, 0.15, 1.0));
      const double textY = rr.midY() - style.font.lineHeight() / 2;
      drawText(*ctx, titleFor(c, row), Rect(rr.x() + 6, textY, rr.width() - 12, style.font.lineHeight() + 2), style);
    }
    cairo_restore(cr);
  }
  if (showsIndicator_) {
    // A translucent blue band across every wheel marks the chosen rows.
    cairo_rectangle(cr, b.x() + 2, bandTop, b.width() - 4, kRowHeight);
    cairo_set_source_rgba(cr, 0.25, 0.45, 0.85, 0.18);
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 0.25, 0.45, 0.85, 0.55);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  }
  // Shading at the top and bottom gives the wheels their depth.
  cairo_pattern_t* g = cairo_pattern_create_linear(0, b.y(), 0, b.maxY());
  cairo_pattern_add_color_stop_rgba(g, 0, 0.55, 0.56, 0.6, 0.55);
  cairo_pattern_add_color_stop_rgba(g, 0.3, 0.55, 0.56, 0.6, 0);
  cairo_pattern_add_color_stop_rgba(g, 0.7, 0.55, 0.56, 0.6, 0);
  cairo_pattern_add_color_stop_rgba(g, 1, 0.55, 0.56, 0.6, 0.55);
  cairo_rectangle(cr, b.x(), b.y(), b.width(), b.height());
  cairo_set_source(cr, g);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
}

void PickerView::touchesBegan_withEvent(const TouchSet& touches, Event*) {
  ensureLoaded();
  if (touches.empty() || wheels_.empty()) return;
  const Point p = touches.front()->locationInView(this);
  touchedComponent_ = componentAt(p.x);
  touchStartY_ = p.y;
  // componentAt returns a valid index whenever wheels_ is non-empty, which was just checked.
  offsetAtStart_ = wheels_[touchedComponent_].offset;
  dragged_ = false;
}

void PickerView::touchesMoved_withEvent(const TouchSet& touches, Event*) {
  if (touches.empty() || touchedComponent_ < 0) return;
  const double dy = touches.front()->locationInView(this).y - touchStartY_;
  if (!dragged_ && std::fabs(dy) < kTouchSlop) return;
  dragged_ = true;
  Wheel& w = wheels_[touchedComponent_];
  // The offset stays between the first and last row's centres.
  w.offset = std::clamp(offsetAtStart_ - dy, 0.0, std::max(0.0, (w.rows - 1) * kRowHeight));
  setNeedsDisplay();
}

void PickerView::touchesEnded_withEvent(const TouchSet& touches, Event*) {
  if (touches.empty() || touchedComponent_ < 0) return;
  const int c = touchedComponent_;
  touchedComponent_ = -1;
  const Wheel& w = wheels_[c];
  if (w.rows == 0) return;
  int row;
  if (dragged_) {
    // A drag settles on the row nearest the current offset.
    row = static_cast<int>(std::lround(w.offset / kRowHeight));
  } else {
    // A tap picks the row under the finger.
    const double y = touches.front()->locationInView(this).y;
    // Example: band top 88 and offset 0 make a tap at y 140 give floor(52/40) = 1; taps outside
    // the rows do nothing.
    row = static_cast<int>(std::floor((y - (componentRect(c).midY() - kRowHeight / 2) + w.offset) / kRowHeight));
    if (row < 0 || row >= w.rows) return;
  }
  settle(c, row, true);
}

void PickerView::touchesCancelled_withEvent(const TouchSet&, Event*) {
  // A cancelled drag snaps the wheel back to its previous selection without telling the delegate.
  if (touchedComponent_ >= 0) settle(touchedComponent_, wheels_[touchedComponent_].selected, false);
  touchedComponent_ = -1;
}

bool PickerView::scrollWheel(double, double dy) {
  ensureLoaded();
  if (wheels_.empty() || dy == 0) return false;
  // Only the first wheel responds to the scroll wheel, one row per event; dy > 0 moves to the
  // previous row.
  const int c = 0;
  const int step = dy > 0 ? -1 : 1;
  settle(c, wheels_[c].selected + step, true);
  return true;
}

}  // namespace ui
