/*
 * Builds colours from red-green-blue, grey, hue-saturation-brightness or an image, clamping every
 * component into 0 to 1, and reads them back or sets them as a cairo source. Grey and RGB colours
 * share one path: getRed_green_blue_alpha spreads a grey level into three equal channels, and both
 * the HSB getter and setSourceOn go through it. A pattern colour holds only an alpha of 1 and its
 * image; it answers false to every getter and is drawn as a repeating surface instead.
 */
#include "platform/ui/Color.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "platform/ui/Image.h"

namespace ui {

namespace {
double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
}  // namespace

Color Color::colorWithRed_green_blue_alpha(double r, double g, double b, double a) {
  return Color(Space::Rgb, {clamp01(r), clamp01(g), clamp01(b), clamp01(a)});
}

Color Color::colorWithWhite_alpha(double white, double a) { return Color(Space::White, {clamp01(white), clamp01(a)}); }

Color Color::colorWithHue_saturation_brightness_alpha(double h, double s, double v, double a) {
  // Wraps any hue into one turn, e.g. 1.25 becomes 0.25 and -0.25 becomes 0.75; alpha is clamped
  // later by colorWithRed_green_blue_alpha.
  h = h - std::floor(h);  // hue 1.0 is hue 0.0
  s = clamp01(s);
  v = clamp01(v);
  // The hue circle splits into six sectors: i picks the sector and f the place within it. The % 6
  // folds a sector of 6, which h - floor(h) rounds to for a tiny negative hue, back to 0. Example:
  // h 0.5, s 1, v 1 gives sector 3, f 0, p 0, q 1, so case 3 yields (0, 1, 1), cyan.
  const double sector = h * 6;
  const int i = static_cast<int>(sector) % 6;
  const double f = sector - std::floor(sector);
  const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  switch (i) {
    case 0:
      return colorWithRed_green_blue_alpha(v, t, p, a);
    case 1:
      return colorWithRed_green_blue_alpha(q, v, p, a);
    case 2:
      return colorWithRed_green_blue_alpha(p, v, t, a);
    case 3:
      return colorWithRed_green_blue_alpha(p, q, v, a);
    case 4:
      return colorWithRed_green_blue_alpha(t, p, v, a);
    default:
      return colorWithRed_green_blue_alpha(v, p, q, a);
  }
}

Color Color::colorWithPatternImage(std::shared_ptr<Image> image) {
  Color c(Space::Pattern, {1.0});
  c.pattern_ = std::move(image);
  return c;
}

Color Color::blackColor() { return colorWithWhite_alpha(0, 1); }
Color Color::darkGrayColor() { return colorWithWhite_alpha(1.0 / 3, 1); }
Color Color::lightGrayColor() { return colorWithWhite_alpha(2.0 / 3, 1); }
Color Color::whiteColor() { return colorWithWhite_alpha(1, 1); }
Color Color::grayColor() { return colorWithWhite_alpha(0.5, 1); }
Color Color::redColor() { return colorWithRed_green_blue_alpha(1, 0, 0, 1); }
Color Color::greenColor() { return colorWithRed_green_blue_alpha(0, 1, 0, 1); }
Color Color::blueColor() { return colorWithRed_green_blue_alpha(0, 0, 1, 1); }
Color Color::cyanColor() { return colorWithRed_green_blue_alpha(0, 1, 1, 1); }
Color Color::yellowColor() { return colorWithRed_green_blue_alpha(1, 1, 0, 1); }
Color Color::magentaColor() { return colorWithRed_green_blue_alpha(1, 0, 1, 1); }
Color Color::orangeColor() { return colorWithRed_green_blue_alpha(1, 0.5, 0, 1); }
Color Color::purpleColor() { return colorWithRed_green_blue_alpha(0.5, 0, 0.5, 1); }
Color Color::brownColor() { return colorWithRed_green_blue_alpha(0.6, 0.4, 0.2, 1); }
Color Color::clearColor() { return colorWithWhite_alpha(0, 0); }

Color Color::colorWithAlphaComponent(double alpha) const {
  Color c = *this;
  // Alpha is the last component in every space, so this one store serves RGB, grey and pattern
  // colours alike.
  c.components_.back() = clamp01(alpha);
  return c;
}

bool Color::getRed_green_blue_alpha(double* r, double* g, double* b, double* a) const {
  double rr, gg, bb;
  switch (space_) {
    case Space::Rgb:
      rr = components_[0], gg = components_[1], bb = components_[2];
      break;
    case Space::White:
      rr = gg = bb = components_[0];
      break;
    // A pattern has no channels; the outputs are left untouched.
    default:
      return false;
  }
  if (r) *r = rr;
  if (g) *g = gg;
  if (b) *b = bb;
  if (a) *a = alpha();
  return true;
}

bool Color::getWhite_alpha(double* white, double* a) const {
  if (space_ != Space::White) return false;
  if (white) *white = components_[0];
  if (a) *a = alpha();
  return true;
}

bool Color::getHue_saturation_brightness_alpha(double* h, double* s, double* v, double* a) const {
  double r, g, b;
  // Also fails for a pattern; alpha is written by the RGB getter.
  if (!getRed_green_blue_alpha(&r, &g, &b, a)) return false;
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
  double hue = 0;
  if (d > 0) {
    // Hue is found in sixths of a turn. When red is largest, (g - b) / d lies in -1..1, and the +
    // 6 with fmod moves negatives to 5..6: r 1, g 0, b 0.5 gives 5.5, so h is about 0.917.
    if (mx == r)
      hue = std::fmod((g - b) / d + 6, 6);
    else if (mx == g)
      hue = (b - r) / d + 2;
    else
      hue = (r - g) / d + 4;
  }
  if (h) *h = hue / 6;
  // Black has no saturation, and the test avoids dividing by zero; any grey has d 0 and so hue 0.
  if (s) *s = mx > 0 ? d / mx : 0;
  if (v) *v = mx;
  return true;
}

void Color::setSourceOn(cairo_t* cr) const {
  if (space_ == Space::Pattern) {
    // Maps the unit vector (1, 0) to device space; its length is the device scale even under
    // rotation, e.g. 2 on a context scaled by 2.
    double dx = 1, dy = 0;
    cairo_user_to_device_distance(cr, &dx, &dy);
    const double deviceScale = std::hypot(dx, dy);
    cairo_surface_t* tile = pattern_ ? pattern_->surfaceForScale(deviceScale) : nullptr;
    // Without an image or a surface for it the source becomes fully transparent, so the fill draws
    // nothing.
    if (!tile) {
      cairo_set_source_rgba(cr, 0, 0, 0, 0);
      return;
    }
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(tile);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
    // The tile is rendered at the image's scale: map its pixels onto points.
    cairo_matrix_t m;
    // The pattern matrix maps user space into the tile's pixel space, so scaling by s makes one
    // point cover s pixels of the tile.
    const double s = pattern_->pixelScaleFor(deviceScale);
    cairo_matrix_init_scale(&m, s, s);
    cairo_pattern_set_matrix(pattern, &m);
    cairo_set_source(cr, pattern);
    // cairo_set_source keeps its own reference, so this releases only the one taken by create.
    cairo_pattern_destroy(pattern);
    return;
  }
  double r = 0, g = 0, b = 0, a = 0;
  // Only RGB or grey reaches here, so the getter succeeds and its result needs no check.
  getRed_green_blue_alpha(&r, &g, &b, &a);
  cairo_set_source_rgba(cr, r, g, b, a);
}

}  // namespace ui
