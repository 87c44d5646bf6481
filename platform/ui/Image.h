#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui/Geometry.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace ui {

// A picture: an SVG source (resources keep images as SVG and they are
// rasterised at whatever scale they are drawn, so they stay crisp) or
// pixels. Immutable; shared by pointer.
class Image {
 public:
  ~Image();
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  // The bundle's image `name`, with or without ".png": looks for
  // <name>.svg, then <name>.png, among the resources. Cached by name;
  // nullptr when there is none.
  static std::shared_ptr<Image> imageNamed(const std::string& name);
  static void clearCache();
  // An .svg or .png file; nullptr when it cannot be read.
  static std::shared_ptr<Image> imageWithContentsOfFile(const std::string& path);
  // Straight (not premultiplied) RGBA bytes, rows `stride` bytes apart;
  // `scale` pixels per point.
  static std::shared_ptr<Image> imageWithRGBA(int width, int height, const uint8_t* rgba, int stride, double scale = 1);
  // A copy of an ARGB32 or RGB24 surface's pixels.
  static std::shared_ptr<Image> imageWithSurface(cairo_surface_t* surface, double scale);

  // Size in points.
  Size size() const { return size_; }
  // Pixels per point of a bitmap image; 1 for an SVG image.
  double scale() const;
  bool isVector() const;

  // The same picture where only the centre stretches when drawn bigger:
  // `left` points stay at the left and the rest past the one centre point
  // at the right, likewise `top` and the bottom. A cap of 0 stretches that
  // whole direction.
  std::shared_ptr<Image> stretchableImageWithLeftCapWidth_topCapHeight(int left, int top) const;
  int leftCapWidth() const { return leftCap_; }
  int topCapHeight() const { return topCap_; }

  // Draws into the current graphics context, or into `cr`.
  void drawInRect(const Rect& rect) const;
  void drawAtPoint(Point p) const;
  void drawInRect(cairo_t* cr, const Rect& rect, double alpha = 1) const;

  // The picture's pixels for drawing at `deviceScale` pixels per point: an
  // SVG is rasterised at that scale (cached), a bitmap comes as it is.
  // Owned by the image.
  cairo_surface_t* surfaceForScale(double deviceScale) const;
  // Pixels per point of surfaceForScale(deviceScale).
  double pixelScaleFor(double deviceScale) const;

  bool writePNG(const std::string& path) const;
  // Straight RGBA bytes of the picture at `deviceScale`, row after row.
  std::vector<uint8_t> rgbaPixels(double deviceScale, int* width, int* height) const;

 private:
  struct Source;
  Image(std::shared_ptr<Source> source, int leftCap, int topCap);
  void drawStretched(cairo_t* cr, const Rect& rect, double alpha) const;

  std::shared_ptr<Source> source_;
  Size size_;
  int leftCap_ = 0;
  int topCap_ = 0;
};

}  // namespace ui
