/*
 * Lays out and paints a horizontal bar of button items. setItems replaces the item list, takes
 * away the views it added before, adds each item's bar view as a subview and lays the bar out at
 * once. layoutSubviews makes two passes over the items: the first sums the width that edges, fixed
 * spaces, views and gaps take, and the second places the views left to right while each flexible
 * space takes an equal share of what is left. drawRect fills the bounds with a vertical gradient
 * picked from the tint or the bar style, then draws a faint line along the top.
 */
#include "platform/ui/Toolbar.h"

#include <cairo.h>

#include <cmath>

#include "platform/ui/GraphicsContext.h"

namespace ui {

namespace {
constexpr double kEdge = 6;  // space before the first and after the last item
constexpr double kGap = 10;  // between two items with no space item between them
// Width of a fixed space item whose own width is zero or negative.
constexpr double kFixedSpace = 10;
}  // namespace

Toolbar::Toolbar(const Rect& frame) : View(frame) {}

void Toolbar::setItems(std::vector<std::shared_ptr<BarButtonItem>> items) {
  // Only views still parented here are removed; a view that has since moved to another superview
  // is left where it is.
  for (auto& v : shown_) {
    if (v->superview() == this) v->removeFromSuperview();
  }
  shown_.clear();
  items_ = std::move(items);
  for (auto& item : items_) {
    // Null items and items without a bar view stay in items_ but add nothing to shown_, and layout
    // skips them too.
    if (auto v = item ? item->barView() : nullptr) {
      addSubview(v);
      shown_.push_back(v);
    }
  }
  setNeedsLayout();
  // Laid out at once, so the new items have their places before this returns instead of at the
  // next frame.
  layoutIfNeeded();
}

void Toolbar::setBarStyle(BarStyle style) {
  barStyle_ = style;
  setNeedsDisplay();
}

void Toolbar::setTintColor(const std::optional<Color>& tint) {
  tint_ = tint;
  setNeedsDisplay();
}

void Toolbar::layoutSubviews() {
  const Rect b = bounds();
  double fixed = 2 * kEdge;
  int flexible = 0;
  // A gap is added only between two neighbouring views; any space item between them, fixed or
  // flexible, resets this.
  bool previousWasView = false;
  for (auto& item : items_) {
    if (!item) continue;
    if (item->systemItem() == BarButtonSystemItem::FlexibleSpace) {
      ++flexible;
      previousWasView = false;
    } else if (item->systemItem() == BarButtonSystemItem::FixedSpace) {
      fixed += item->width() > 0 ? item->width() : kFixedSpace;
      previousWasView = false;
    } else if (auto v = item->barView()) {
      fixed += v->frame().width() + (previousWasView ? kGap : 0);
      previousWasView = true;
    }
  }
  // Leftover width is split evenly among flexible spaces and is never negative. Example: bounds
  // 320 and fixed 200 with two flexible spaces give 60 each; if the items take more than the
  // bounds, share is 0.
  const double share = flexible ? std::max(0.0, (b.width() - fixed) / flexible) : 0;
  double x = kEdge;
  previousWasView = false;
  for (auto& item : items_) {
    if (!item) continue;
    if (item->systemItem() == BarButtonSystemItem::FlexibleSpace) {
      x += share;
      previousWasView = false;
    } else if (item->systemItem() == BarButtonSystemItem::FixedSpace) {
      x += item->width() > 0 ? item->width() : kFixedSpace;
      previousWasView = false;
    } else if (auto v = item->barView()) {
      if (previousWasView) x += kGap;
      const Rect f = v->frame();
      // Views keep their own size; only the origin moves, floored to whole points, with each view
      // centred vertically. Example: bar height 44 and view height 30 give y 7.
      v->setFrame({std::floor(x), std::floor((b.height() - f.height()) / 2), f.width(), f.height()});
      x += f.width();
      previousWasView = true;
    }
  }
}

void Toolbar::drawRect(const Rect&) {
  cairo_t* cr = GraphicsContext::current()->cairo();
  const Rect b = bounds();
  double r = 0.16, g = 0.18, bl = 0.22, a = 1;
  if (tint_) {
    // A tint whose components cannot be read falls back to an opaque dark grey.
    if (!tint_->getRed_green_blue_alpha(&r, &g, &bl, &a)) {
      r = g = bl = 0.1;
      a = 1;
    }
  } else if (barStyle_ != BarStyle::Default) {
    // A non-default style without a tint draws darker and keeps alpha 1.
    r = g = bl = 0.08;
  }
  // A see-through tint draws a see-through bar: a clear one only its items.
  if (a <= 0) return;
  // The gradient runs top to bottom: the top stop is 0.08 lighter in each channel, clamped at 1,
  // and the bottom stop is the base colour.
  cairo_pattern_t* p = cairo_pattern_create_linear(0, b.y(), 0, b.maxY());
  cairo_pattern_add_color_stop_rgba(p, 0, std::min(1.0, r + 0.08), std::min(1.0, g + 0.08), std::min(1.0, bl + 0.08),
                                    a);
  cairo_pattern_add_color_stop_rgba(p, 1, r, g, bl, a);
  cairo_rectangle(cr, b.x(), b.y(), b.width(), b.height());
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
  // A half-point white line along the top edge, its opacity scaled by the bar's alpha.
  cairo_rectangle(cr, b.x(), b.y(), b.width(), 0.5);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.15 * a);
  cairo_fill(cr);
}

}  // namespace ui
