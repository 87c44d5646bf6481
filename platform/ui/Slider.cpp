/*
 * Keeps a float value clamped to min_..max_ and draws it as a track split at the thumb's centre,
 * using per-state images for the two track halves and the thumb, falling back to the Normal-state
 * image and then to plain drawing. The same geometry, trackRectForBounds then
 * thumbRectForBounds_trackRect_value, serves drawing, hit testing and tracking, and valueForX
 * inverts it. A drag starts only on or near the thumb, keeps the grab offset so the thumb does not
 * jump, and sends value-changed on each change when continuous_ is set or once at the end
 * otherwise.
 */
#include "platform/ui/Slider.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ImageView.h"

namespace ui {

namespace {
constexpr double kDefaultTrackHeight = 9;
constexpr double kDefaultThumb = 23;
constexpr double kThumbGrabMargin = 10;  // the thumb can be caught a little outside it
}  // namespace

Slider::Slider(const Rect& frame) : Control(frame) {
  setOpaque(false);
  setBackgroundColor(Color::clearColor());
}

void Slider::setValue(float value) {
  // Clamped first, so 1.5 on a 0..1 slider stores 1; an unchanged value skips the redraw.
  value = std::clamp(value, min_, max_);
  if (value == value_) return;
  value_ = value;
  setNeedsDisplay();
}

void Slider::setMinimumValue(float v) {
  min_ = v;
  // Raising the minimum above the maximum drags the maximum along so the range never inverts, and
  // setValue then pulls the current value into the new range.
  if (max_ < min_) max_ = min_;
  setValue(value_);
  setNeedsDisplay();
}

void Slider::setMaximumValue(float v) {
  max_ = v;
  if (min_ > max_) min_ = max_;
  setValue(value_);
  setNeedsDisplay();
}

// A missing state falls back to the Normal-state image, then to null.
std::shared_ptr<Image> Slider::pick(const Images& images, unsigned state) {
  auto it = images.find(state);
  if (it == images.end()) it = images.find(ControlStateNormal);
  return it == images.end() ? nullptr : it->second;
}

void Slider::setMinimumTrackImage_forState(std::shared_ptr<Image> image, unsigned state) {
  // Storing a null image keeps an entry, so pick returns null for that state instead of falling
  // back to Normal.
  minTrack_[state] = std::move(image);
  setNeedsDisplay();
}
void Slider::setMaximumTrackImage_forState(std::shared_ptr<Image> image, unsigned state) {
  maxTrack_[state] = std::move(image);
  setNeedsDisplay();
}
void Slider::setThumbImage_forState(std::shared_ptr<Image> image, unsigned state) {
  thumb_[state] = std::move(image);
  setNeedsDisplay();
}
std::shared_ptr<Image> Slider::minimumTrackImageForState(unsigned state) const { return pick(minTrack_, state); }
std::shared_ptr<Image> Slider::maximumTrackImageForState(unsigned state) const { return pick(maxTrack_, state); }
std::shared_ptr<Image> Slider::thumbImageForState(unsigned state) const { return pick(thumb_, state); }

Size Slider::thumbSize() const {
  const auto t = thumbImageForState(state());
  return t ? t->size() : Size{kDefaultThumb, kDefaultThumb};
}

Rect Slider::trackRectForBounds(const Rect& b) const {
  const auto img = minimumTrackImageForState(state());
  // The track spans the full bounds width, centred vertically, as tall as the minimum-track image
  // or 9 points.
  const double h = img ? img->size().height : kDefaultTrackHeight;
  return Rect(b.x(), b.midY() - h / 2, b.width(), h);
}

Rect Slider::thumbRectForBounds_trackRect_value(const Rect& b, const Rect& track, float value) const {
  const Size t = thumbSize();
  // The thumb travels the track width less its own width so it stays on the track: a 280-wide
  // track, a 23-point thumb and 0.3 of 0..1 put it at track.x + 77.1. An empty range puts it at
  // the left end.
  const double f = max_ > min_ ? (value - min_) / (max_ - min_) : 0;
  return Rect(track.x() + (track.width() - t.width) * f, b.midY() - t.height / 2, t.width, t.height);
}

float Slider::valueForX(double x) const {
  const Rect track = trackRectForBounds(bounds());
  const double usable = track.width() - thumbSize().width;
  // A track no wider than the thumb maps every x to the minimum.
  if (usable <= 0) return min_;
  // x is taken as the thumb's centre: with the track at 20, 280 wide and a 23-point thumb, x 160
  // gives (160 - 20 - 11.5) / 257 = 0.5.
  const double f = (x - track.x() - thumbSize().width / 2) / usable;
  return static_cast<float>(min_ + std::clamp(f, 0.0, 1.0) * (max_ - min_));
}

void Slider::drawRect(const Rect&) {
  GraphicsContext* ctx = GraphicsContext::current();
  cairo_t* cr = ctx->cairo();
  const Rect b = bounds();
  const Rect track = trackRectForBounds(b);
  const Rect thumb = thumbRectForBounds_trackRect_value(b, track, value_);
  // Splitting at the thumb's centre puts the join under the thumb.
  const double split = thumb.midX();
  const Rect minPart(track.x(), track.y(), split - track.x(), track.height());
  const Rect maxPart(split, track.y(), track.maxX() - split, track.height());
  const auto minImg = minimumTrackImageForState(state()), maxImg = maximumTrackImageForState(state());
  auto plainTrack = [&](const Rect& part, double r, double g, double bl) {
    cairo_save(cr);
    // The plain track is drawn 2 points thinner at top and bottom than the track rect.
    cairo_rectangle(cr, part.x(), part.y() + 2, part.width(), part.height() - 4);
    cairo_set_source_rgb(cr, r, g, bl);
    cairo_fill(cr);
    cairo_restore(cr);
  };
  // Each image covers the whole track and shows only its part, so the caps
  // stay at the track's ends.
  auto imageTrack = [&](const std::shared_ptr<Image>& img, const Rect& part) {
    cairo_save(cr);
    cairo_rectangle(cr, part.x(), part.y(), part.width(), part.height());
    cairo_clip(cr);
    img->drawInRect(cr, track);
    cairo_restore(cr);
  };
  if (minImg)
    imageTrack(minImg, minPart);
  else
    plainTrack(minPart, 0.2, 0.45, 0.9);
  if (maxImg)
    imageTrack(maxImg, maxPart);
  else
    plainTrack(maxPart, 0.75, 0.75, 0.75);
  if (const auto t = thumbImageForState(state())) {
    t->drawInRect(cr, thumb);
  } else {
    cairo_save(cr);
    cairo_arc(cr, thumb.midX(), thumb.midY(), thumb.width() / 2 - 1, 0, 2 * M_PI);
    // The plain thumb greys a little while highlighted.
    cairo_set_source_rgb(cr, isHighlighted() ? 0.85 : 1, isHighlighted() ? 0.85 : 1, isHighlighted() ? 0.85 : 1);
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    cairo_restore(cr);
  }
}

bool Slider::pointInside_withEvent(Point p, const Event* event) const {
  // The thumb may reach past short bounds; it still takes touches.
  const Rect b = bounds();
  const Rect thumb = thumbRectForBounds_trackRect_value(b, trackRectForBounds(b), value_);
  // The hit area grows by 10 points around the thumb even where it sticks out of the bounds.
  return View::pointInside_withEvent(p, event) || thumb.insetBy(-kThumbGrabMargin, -kThumbGrabMargin).contains(p);
}

bool Slider::beginTrackingWithTouch_withEvent(Touch* touch, Event*) {
  const Rect b = bounds();
  const Rect thumb = thumbRectForBounds_trackRect_value(b, trackRectForBounds(b), value_);
  const Point p = touch->locationInView(this);
  if (!thumb.insetBy(-kThumbGrabMargin, -kThumbGrabMargin).contains(p)) return false;
  // The touch's distance from the thumb's centre is subtracted while dragging, so the thumb keeps
  // its place under the finger.
  grabOffset_ = p.x - thumb.midX();
  changedWhileDragging_ = false;
  return true;
}

bool Slider::continueTrackingWithTouch_withEvent(Touch* touch, Event* event) {
  setHighlighted(true);  // stays highlighted even when the finger strays off
  const float v = valueForX(touch->locationInView(this).x - grabOffset_);
  if (v != value_) {
    setValue(v);
    changedWhileDragging_ = true;
    if (continuous_) sendActions(ControlEventValueChanged, event);
  }
  return true;
}

void Slider::endTrackingWithTouch_withEvent(Touch*, Event* event) {
  // A non-continuous slider sends once here, and only if the value moved during the drag.
  if (!continuous_ && changedWhileDragging_) sendActions(ControlEventValueChanged, event);
  changedWhileDragging_ = false;
}

// A cancel ends like a normal end, so a non-continuous slider that moved still sends
// value-changed.
void Slider::cancelTrackingWithEvent(Event* event) { endTrackingWithTouch_withEvent(nullptr, event); }

}  // namespace ui
