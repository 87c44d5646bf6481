#pragma once

// Reading rendered screens in tests (header only: the users link the
// toolkit, the support library does not).

#include <cairo.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/base/Device.h"
#include "platform/ui/Geometry.h"

namespace testsupport {

// The pixel of an ARGB32 surface under a point (in points, at `scale`
// pixels per point) as 0xRRGGBB.
inline std::uint32_t rgbAt(cairo_surface_t* surface, ui::Point p, double scale) {
  cairo_surface_flush(surface);
  const int x = static_cast<int>(p.x * scale), y = static_cast<int>(p.y * scale);
  const unsigned char* row =
      cairo_image_surface_get_data(surface) + static_cast<size_t>(y) * cairo_image_surface_get_stride(surface);
  return reinterpret_cast<const std::uint32_t*>(row)[x] & 0xffffffu;
}

// The two device kinds a screen is drawn for, at their screen sizes.
struct DeviceScreen {
  base::Device::Kind kind;
  ui::Rect frame;
  const char* name;
};
inline const DeviceScreen kDeviceScreens[] = {{base::Device::Kind::Phone, {0, 0, 320, 480}, "phone"},
                                              {base::Device::Kind::Pad, {0, 0, 768, 1024}, "pad"}};

// Writes the picture as <name>.png into $PETREL_SCREENSHOT_DIR when it is
// set, for a person to look at; nothing otherwise.
inline void keepScreenshot(cairo_surface_t* surface, const std::string& name) {
  if (const char* dir = std::getenv("PETREL_SCREENSHOT_DIR")) {
    cairo_surface_write_to_png(surface, (std::string(dir) + "/" + name + ".png").c_str());
  }
}

}  // namespace testsupport
