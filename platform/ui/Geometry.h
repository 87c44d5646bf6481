/*
 * Value types for layout geometry in points: Point, Size, EdgeInsets and Rect, plus a 2-D affine
 * transform that maps points and bounds rectangles. A Rect keeps an origin and a size that may be
 * negative, and its min and max edges are taken from both ends, so every query and set operation
 * works on the normalised box. Transforms compose with concat() in the order they are applied, and
 * apply(Rect) turns a transformed rectangle back into an axis-aligned Rect.
 */
#pragma once

#include <algorithm>
#include <cmath>

namespace ui {

// Points, sizes and rectangles in points (not pixels).
// Point and Size have constructors, not only members, so that Point(x, y)
// compiles on compilers without parenthesised aggregate initialisation
// (clang before 16, which the fuzz build uses).
struct Point {
  double x = 0, y = 0;
  constexpr Point() = default;
  constexpr Point(double px, double py) : x(px), y(py) {}
  bool operator==(const Point&) const = default;
};

struct Size {
  double width = 0, height = 0;
  constexpr Size() = default;
  constexpr Size(double w, double h) : width(w), height(h) {}
  bool operator==(const Size&) const = default;
};

struct EdgeInsets {
  double top = 0, left = 0, bottom = 0, right = 0;
  bool operator==(const EdgeInsets&) const = default;
};

struct Rect {
  Point origin;
  Size size;

  Rect() = default;
  Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}
  Rect(Point o, Size s) : origin(o), size(s) {}
  bool operator==(const Rect&) const = default;

  double x() const { return origin.x; }
  double y() const { return origin.y; }
  double width() const { return size.width; }
  double height() const { return size.height; }
  // The smaller of the two ends, so a negative size still counts: Rect(10, 0, -4, 2) spans x from
  // 6 to 10.
  double minX() const { return std::min(origin.x, origin.x + size.width); }
  double minY() const { return std::min(origin.y, origin.y + size.height); }
  double maxX() const { return std::max(origin.x, origin.x + size.width); }
  double maxY() const { return std::max(origin.y, origin.y + size.height); }
  double midX() const { return origin.x + size.width / 2; }
  double midY() const { return origin.y + size.height / 2; }
  // A negative width or height counts as empty, as does zero.
  bool isEmpty() const { return size.width <= 0 || size.height <= 0; }

  // Half-open: the min edges are inside and the max edges are not, so two abutting rectangles
  // never both hold a point.
  bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
  Rect offsetBy(double dx, double dy) const { return {origin.x + dx, origin.y + dy, size.width, size.height}; }
  // Positive insets shrink from both sides and negative ones grow the rectangle; an inset over
  // half the size leaves a negative, empty size.
  Rect insetBy(double dx, double dy) const {
    return {origin.x + dx, origin.y + dy, size.width - 2 * dx, size.height - 2 * dy};
  }
  Rect inset(const EdgeInsets& e) const {
    return {origin.x + e.left, origin.y + e.top, size.width - e.left - e.right, size.height - e.top - e.bottom};
  }
  Rect intersection(const Rect& o) const {
    const double x0 = std::max(minX(), o.minX()), y0 = std::max(minY(), o.minY());
    const double x1 = std::min(maxX(), o.maxX()), y1 = std::min(maxY(), o.maxY());
    // Touching or disjoint rectangles give the all-zero Rect, which isEmpty().
    if (x1 <= x0 || y1 <= y0) return {};
    return {x0, y0, x1 - x0, y1 - y0};
  }
  Rect unionWith(const Rect& o) const {
    // An empty side is ignored rather than stretching the result out to its origin.
    if (isEmpty()) return o;
    if (o.isEmpty()) return *this;
    const double x0 = std::min(minX(), o.minX()), y0 = std::min(minY(), o.minY());
    return {x0, y0, std::max(maxX(), o.maxX()) - x0, std::max(maxY(), o.maxY()) - y0};
  }
  // The smallest rectangle with whole-number edges that holds this one.
  Rect integral() const {
    // Floors the min edges and ceils the max ones: Rect(0.5, 1.2, 2, 3) becomes Rect(0, 1, 3, 4).
    const double x0 = std::floor(minX()), y0 = std::floor(minY());
    return {x0, y0, std::ceil(maxX()) - x0, std::ceil(maxY()) - y0};
  }
};

// A 2-D affine transform: x' = a x + c y + tx, y' = b x + d y + ty.
struct AffineTransform {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  bool operator==(const AffineTransform&) const = default;

  static AffineTransform identity() { return {}; }
  static AffineTransform rotation(double radians) {
    // Quarter turns come out exact, so frames stay whole.
    double s = std::sin(radians), co = std::cos(radians);
    // Values within 1e-12 of zero are snapped; cos(pi/2) alone is about 6e-17.
    if (std::fabs(s) < 1e-12) s = 0;
    if (std::fabs(co) < 1e-12) co = 0;
    return {co, s, -s, co, 0, 0};
  }
  static AffineTransform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
  static AffineTransform translation(double x, double y) { return {1, 0, 0, 1, x, y}; }

  bool isIdentity() const { return *this == AffineTransform{}; }
  Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  // This transform followed by `then`.
  AffineTransform concat(const AffineTransform& then) const {
    // Row-vector product, this then `then`: translation(1, 0).concat(scale(2, 2)) sends (0, 0) to
    // (2, 0), moving first and scaling after.
    return {a * then.a + b * then.c,
            a * then.b + b * then.d,
            c * then.a + d * then.c,
            c * then.b + d * then.d,
            tx * then.a + ty * then.c + then.tx,
            tx * then.b + ty * then.d + then.ty};
  }
  AffineTransform inverted() const {
    const double det = a * d - b * c;
    // A singular transform such as scale(0, 1) has no inverse and comes back unchanged.
    if (det == 0) return *this;
    return {d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
  }
  // The axis-aligned box holding the transformed rectangle.
  Rect apply(const Rect& r) const {
    // All four corners are mapped because a rotation can carry any of them to an extreme:
    // rotation(pi/2) turns Rect(0, 0, 2, 1) into Rect(-1, 0, 1, 2).
    const Point p[4] = {apply(Point{r.minX(), r.minY()}), apply(Point{r.maxX(), r.minY()}),
                        apply(Point{r.minX(), r.maxY()}), apply(Point{r.maxX(), r.maxY()})};
    double x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (const Point& q : p) {
      x0 = std::min(x0, q.x), x1 = std::max(x1, q.x);
      y0 = std::min(y0, q.y), y1 = std::max(y1, q.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
  }
};

}  // namespace ui
