#pragma once

#include <cairo.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Geometry.h"

namespace ui {
class Image;
}

// How a picture's stored pixels are turned to stand upright, in the order
// of the platform's image orientations.
enum class ImageOrientation { Up, Down, Left, Right, UpMirrored, DownMirrored, LeftMirrored, RightMirrored };

// The orientation of an EXIF orientation tag (1 to 8); anything else is Up.
ImageOrientation orientationFromExif(int tag);
bool isSideways(ImageOrientation orientation);

// Stored pixels and how to turn them upright.
struct OrientedImage {
  std::shared_ptr<ui::Image> pixels;
  ImageOrientation orientation = ImageOrientation::Up;
  // The upright size in pixels (stored width and height swapped when sideways).
  ui::Size size() const;
};

// A JPEG or PNG file with the orientation of its EXIF data; nullopt when it
// cannot be read.
std::optional<OrientedImage> loadOrientedImage(const std::string& path);

struct CairoContextCloser {
  void operator()(cairo_t* cr) const;
};
using CairoContext = std::unique_ptr<cairo_t, CairoContextCloser>;

// A drawing context over a new bitmap of 8-bit components. bitmapInfo 8194
// (premultiplied alpha first, 32-bit little-endian) or a negative value gives
// ARGB32; 8198 (no alpha, skip first) gives RGB24; other layouts, and a
// size of 0, give none.
CairoContext createBitmapContext(int width, int height, int bitmapInfo);

// The picture upright, scaled by `scale`: its upright size times scale, cut
// to whole pixels. nullptr when that is empty.
std::shared_ptr<ui::Image> createScaledUprightImage(const OrientedImage& image, double scale);

// The picture upright, as large as fits in `target` keeping its proportions;
// nullptr when either size is 0.
std::shared_ptr<ui::Image> scaleToSize(const OrientedImage& image, ui::Size target);
