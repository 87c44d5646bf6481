/*
 * Loads a picture file into RGBA pixels with gdk-pixbuf, pairs it with the orientation read from
 * its EXIF tag, and draws it upright and scaled into a new cairo bitmap. OrientedImage keeps the
 * pixels as they are stored. Its size() swaps width and height for the four sideways orientations,
 * so callers see upright dimensions. scaleToSize picks the largest uniform scale that fits the
 * target. createScaledUprightImage combines that scale with uprightMatrix's mapping from stored to
 * upright coordinates. Each failure check returns nullopt or nullptr, never a partly drawn image.
 */
#include "library/ImageScaling.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <libexif/exif-data.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/base/Logger.h"
#include "platform/ui/Image.h"

namespace {

constexpr base::Logger kLog("library/image");
constexpr int kArgbLittleFirst = 8194;  // premultiplied first | 32-bit little-endian
constexpr int kRgbSkipFirst = 8198;     // no alpha, skip first | 32-bit little-endian

// Falls back to 1, upright, when the file has no EXIF data or the tag is not a single SHORT; the
// value is read in the file's own byte order.
int exifOrientation(const std::string& path) {
  ExifData* data = exif_data_new_from_file(path.c_str());
  if (!data) return 1;
  int tag = 1;
  if (ExifEntry* entry = exif_data_get_entry(data, EXIF_TAG_ORIENTATION);
      entry && entry->format == EXIF_FORMAT_SHORT && entry->components == 1 && entry->size >= 2)
    tag = exif_get_short(entry->data, exif_data_get_byte_order(data));
  exif_data_unref(data);
  return tag;
}

// Stored pixel (x, y) -> upright pixel, for a stored picture w x h.
cairo_matrix_t uprightMatrix(ImageOrientation o, double w, double h) {
  cairo_matrix_t m;
  // Example, Right with a stored 400x300 picture: x' = h − y and y' = x. Corner (0,0) lands at
  // (300,0) and corner (400,300) at (0,400), filling the 300x400 upright frame.
  switch (o) {
    case ImageOrientation::Up:
      cairo_matrix_init(&m, 1, 0, 0, 1, 0, 0);
      break;
    case ImageOrientation::UpMirrored:
      cairo_matrix_init(&m, -1, 0, 0, 1, w, 0);
      break;
    case ImageOrientation::Down:
      cairo_matrix_init(&m, -1, 0, 0, -1, w, h);
      break;
    case ImageOrientation::DownMirrored:
      cairo_matrix_init(&m, 1, 0, 0, -1, 0, h);
      break;
    case ImageOrientation::LeftMirrored:
      cairo_matrix_init(&m, 0, 1, 1, 0, 0, 0);
      break;
    case ImageOrientation::Right:
      cairo_matrix_init(&m, 0, 1, -1, 0, h, 0);
      break;
    case ImageOrientation::RightMirrored:
      cairo_matrix_init(&m, 0, -1, -1, 0, h, w);
      break;
    case ImageOrientation::Left:
      cairo_matrix_init(&m, 0, -1, 1, 0, 0, w);
      break;
  }
  return m;
}

}  // namespace

ImageOrientation orientationFromExif(int tag) {
  // Tag 1 and any value outside 2 to 8 map to Up.
  switch (tag) {
    case 2:
      return ImageOrientation::UpMirrored;
    case 3:
      return ImageOrientation::Down;
    case 4:
      return ImageOrientation::DownMirrored;
    case 5:
      return ImageOrientation::LeftMirrored;
    case 6:
      return ImageOrientation::Right;
    case 7:
      return ImageOrientation::RightMirrored;
    case 8:
      return ImageOrientation::Left;
    default:
      return ImageOrientation::Up;
  }
}

bool isSideways(ImageOrientation o) {
  return o == ImageOrientation::Left || o == ImageOrientation::Right || o == ImageOrientation::LeftMirrored ||
         o == ImageOrientation::RightMirrored;
}

ui::Size OrientedImage::size() const {
  // No pixels or no surface both report 0x0, which makes scaleToSize use scale 0.
  if (!pixels) return {0, 0};
  int w = 0, h = 0;
  cairo_surface_t* s = pixels->surfaceForScale(1);
  if (s) {
    w = cairo_image_surface_get_width(s);
    h = cairo_image_surface_get_height(s);
  }
  return isSideways(orientation) ? ui::Size{double(h), double(w)} : ui::Size{double(w), double(h)};
}

std::optional<OrientedImage> loadOrientedImage(const std::string& path) {
  GError* error = nullptr;
  GdkPixbuf* raw = gdk_pixbuf_new_from_file(path.c_str(), &error);
  if (!raw) {
    kLog.warn("cannot read the picture %s: %s", path.c_str(), error ? error->message : "unknown format");
    if (error) g_error_free(error);
    return std::nullopt;
  }
  // Ties the pixbuf's release to every return path below.
  std::unique_ptr<GdkPixbuf, decltype(&g_object_unref)> pixbuf(raw, g_object_unref);
  const int w = gdk_pixbuf_get_width(raw), h = gdk_pixbuf_get_height(raw);
  const int channels = gdk_pixbuf_get_n_channels(raw), stride = gdk_pixbuf_get_rowstride(raw);
  const guchar* src = gdk_pixbuf_read_pixels(raw);
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
  // Rows are read through the stride because pixbuf rows may be padded. Example: with 3 channels
  // and stride 32, pixel (2,1) starts at byte 38.
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const guchar* p = src + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * channels;
      uint8_t* q = &rgba[(static_cast<size_t>(y) * w + x) * 4];
      q[0] = p[0];
      q[1] = p[1];
      q[2] = p[2];
      // Pictures without alpha get opaque pixels.
      q[3] = channels == 4 ? p[3] : 255;
    }
  }
  OrientedImage image;
  // The copy is tightly packed, so its row length is exactly w*4 bytes.
  image.pixels = ui::Image::imageWithRGBA(w, h, rgba.data(), w * 4);
  image.orientation = orientationFromExif(exifOrientation(path));
  // The orientation is read from the file before this check, even when the pixels fail.
  if (!image.pixels) return std::nullopt;
  return image;
}

void CairoContextCloser::operator()(cairo_t* cr) const { cairo_destroy(cr); }

CairoContext createBitmapContext(int width, int height, int bitmapInfo) {
  // Non-positive sizes and any layout besides the two named ones get no context; a negative layout
  // picks premultiplied ARGB.
  if (width <= 0 || height <= 0) return nullptr;
  if (bitmapInfo < 0) bitmapInfo = kArgbLittleFirst;
  cairo_format_t format;
  if (bitmapInfo == kArgbLittleFirst) {
    format = CAIRO_FORMAT_ARGB32;
  } else if (bitmapInfo == kRgbSkipFirst) {
    format = CAIRO_FORMAT_RGB24;
  } else {
    kLog.warn("no bitmap layout %d", bitmapInfo);
    return nullptr;
  }
  cairo_surface_t* surface = cairo_image_surface_create(format, width, height);
  CairoContext cr(cairo_create(surface));
  cairo_surface_destroy(surface);  // the context holds it
  // A failed surface still yields a context, but one whose status is an error, so this check
  // catches both failures.
  if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  return cr;
}

std::shared_ptr<ui::Image> createScaledUprightImage(const OrientedImage& image, double scale) {
  // Written as !(scale > 0), which also rejects NaN.
  if (!image.pixels || !(scale > 0)) return nullptr;
  cairo_surface_t* source = image.pixels->surfaceForScale(1);
  if (!source) return nullptr;
  const double w = cairo_image_surface_get_width(source), h = cairo_image_surface_get_height(source);
  const ui::Size upright = image.size();
  // Example: a 1000x750 upright picture at scale 0.3 gives 300x225. A scale so small that either
  // side floors to 0 makes the context creation fail.
  const int outW = static_cast<int>(std::floor(upright.width * scale));
  const int outH = static_cast<int>(std::floor(upright.height * scale));
  CairoContext cr = createBitmapContext(outW, outH, kArgbLittleFirst);
  if (!cr) return nullptr;
  cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);  // copy, no blending
  // Scale is applied before the turn, so the turn works in unscaled upright coordinates and the
  // result is then shrunk.
  cairo_scale(cr.get(), scale, scale);
  const cairo_matrix_t turn = uprightMatrix(image.orientation, w, h);
  cairo_transform(cr.get(), &turn);
  cairo_set_source_surface(cr.get(), source, 0, 0);
  // A whole-pixel turn at scale 1 keeps every pixel; smaller pictures are filtered.
  cairo_pattern_set_filter(cairo_get_source(cr.get()), scale == 1 ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
  // The rectangle is in stored pixel space, and after both transforms it covers the whole output.
  cairo_rectangle(cr.get(), 0, 0, w, h);
  cairo_fill(cr.get());
  return ui::Image::imageWithSurface(cairo_get_target(cr.get()), 1);
}

std::shared_ptr<ui::Image> scaleToSize(const OrientedImage& image, ui::Size target) {
  const ui::Size size = image.size();
  // Takes the smaller ratio so both sides fit. Example: a 400x300 picture into 200x200 gives
  // min(0.5, 0.667) = 0.5, so 200x150.
  const double scale =
      size.width <= 0 || size.height <= 0 ? 0 : std::min(target.width / size.width, target.height / size.height);
  return createScaledUprightImage(image, scale);
}
