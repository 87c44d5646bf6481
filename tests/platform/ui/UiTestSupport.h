#pragma once

// Small helpers for the interface tests: pixel reads from rendered
// surfaces and a throw-away bundle holding SVG pictures.

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/base/Bundle.h"
#include "platform/ui/Image.h"
#include "tests/support/TempDir.h"

namespace uitest {

// An unpremultiplied pixel.
struct Rgba {
  int r, g, b, a;
};

inline Rgba pixelAt(cairo_surface_t* s, int x, int y) {
  cairo_surface_flush(s);
  const int stride = cairo_image_surface_get_stride(s);
  const auto* row =
      reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) + static_cast<size_t>(y) * stride);
  const uint32_t p = row[x];
  const int a = static_cast<int>(p >> 24);
  auto un = [a](uint32_t c) { return a ? static_cast<int>((c * 255 + a / 2) / a) : 0; };
  return {un((p >> 16) & 0xff), un((p >> 8) & 0xff), un(p & 0xff), a};
}

// Within `tol` per channel.
inline ::testing::AssertionResult near(const Rgba& got, const Rgba& want, int tol = 3) {
  if (std::abs(got.r - want.r) <= tol && std::abs(got.g - want.g) <= tol && std::abs(got.b - want.b) <= tol &&
      std::abs(got.a - want.a) <= tol) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "pixel (" << got.r << "," << got.g << "," << got.b << "," << got.a << ") != ("
                                       << want.r << "," << want.g << "," << want.b << "," << want.a << ")";
}

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// Pixels whose alpha is above `minAlpha` inside [x0,x1) x [y0,y1).
inline int countInked(cairo_surface_t* s, int x0, int y0, int x1, int y1, int minAlpha = 16) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += pixelAt(s, x, y).a > minAlpha;
  return n;
}

// A bundle folder with SVG pictures, made the main bundle for its life.
class PictureBundle {
 public:
  PictureBundle() {
    std::filesystem::create_directories(dir_.file("images"));
    testsupport::writeFile(dir_.file("Info.plist"), "<plist><dict/></plist>");
    base::Bundle::setMainResourcePath(dir_.path());
    ui::Image::clearCache();
  }
  ~PictureBundle() {
    ui::Image::clearCache();
    base::Bundle::setMainResourcePath("");
  }
  void add(const std::string& name, const std::string& svg) {
    testsupport::writeFile(dir_.file("images/" + name), svg);
  }
  std::string path(const std::string& name) const { return dir_.file(name); }

 private:
  testsupport::TempDir dir_;
};

// An SVG of w x h points: a solid fill with a 1-point frame of another colour.
inline std::string framedSvg(int w, int h, const char* fill, const char* frame) {
  const std::string W = std::to_string(w), H = std::to_string(h);
  return "<svg xmlns='http://www.w3.org/2000/svg' width='" + W + "' height='" + H + "' viewBox='0 0 " + W + " " + H +
         "'><rect width='" + W + "' height='" + H + "' fill='" + frame + "'/><rect x='1' y='1' width='" +
         std::to_string(w - 2) + "' height='" + std::to_string(h - 2) + "' fill='" + fill + "'/></svg>";
}

}  // namespace uitest
