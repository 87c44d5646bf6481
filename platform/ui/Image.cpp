/*
 * Loads, caches and draws images. Each Image shares a Source holding either an SVG handle or one
 * ARGB32 bitmap; an SVG is rasterised lazily once per whole-number pixel ratio and the rasters are
 * kept until the Source goes, so stretchable copies of one image reuse them. imageNamed() finds a
 * resource by name and caches it, while the other constructors copy their input pixels into a new
 * bitmap. Drawing goes through paintPart(), which scales a pixel rectangle of the raster into a
 * point rectangle, either once or as a grid of up to nine pieces for capped images.
 */
#include "platform/ui/Image.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cmath>
#include <cstring>

#include "platform/base/Bundle.h"
#include "platform/base/Logger.h"
#include "platform/ui/GraphicsContext.h"

namespace ui {

namespace {

const base::Logger log("ui/image");

bool endsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::mutex cacheMutex;
// Function-local so the map exists whenever it is first used; every access is under cacheMutex.
std::map<std::string, std::shared_ptr<Image>>& cache() {
  static std::map<std::string, std::shared_ptr<Image>> c;
  return c;
}

}  // namespace

struct Image::Source {
  RsvgHandle* svg = nullptr;          // vector source, or
  cairo_surface_t* bitmap = nullptr;  // pixels (ARGB32)
  double bitmapScale = 1;
  Size size;
  mutable std::mutex mutex;
  // Keyed by pixel ratio k; each surface is owned here and freed in the destructor.
  mutable std::map<double, cairo_surface_t*> rasters;  // SVG at each scale drawn

  ~Source() {
    if (svg) g_object_unref(svg);
    if (bitmap) cairo_surface_destroy(bitmap);
    for (auto& [scale, s] : rasters) cairo_surface_destroy(s);
  }

  cairo_surface_t* raster(double deviceScale) {
    // A bitmap has one fixed resolution and is answered for every scale, without taking the lock.
    if (bitmap) return bitmap;
    // Whole pixel ratios only: drawing at 1.5 uses the 2x raster.
    const double k = std::max(1.0, std::ceil(deviceScale - 1e-6));
    // The lock covers both the lookup and the render, so two threads asking for the same k render
    // it once.
    std::lock_guard lock(mutex);
    auto it = rasters.find(k);
    if (it != rasters.end()) return it->second;
    // Pixel sizes round up and are at least 1, so an SVG under one point in size still makes a
    // surface.
    const int w = std::max(1, static_cast<int>(std::ceil(size.width * k)));
    const int h = std::max(1, static_cast<int>(std::ceil(size.height * k)));
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    RsvgRectangle viewport{0, 0, size.width * k, size.height * k};
    GError* error = nullptr;
    // A failed render is logged and its blank surface cached anyway, so it is not retried at that
    // k.
    if (!rsvg_handle_render_document(svg, cr, &viewport, &error)) {
      log.warn("cannot render SVG: %s", error ? error->message : "?");
      if (error) g_error_free(error);
    }
    cairo_destroy(cr);
    cairo_surface_flush(s);
    rasters[k] = s;
    return s;
  }

  // Must agree with raster(): for an SVG a scale of 1.5 gives 2 and 0.5 gives 1, while a bitmap
  // answers the scale it was made with.
  double pixelScale(double deviceScale) const {
    return bitmap ? bitmapScale : std::max(1.0, std::ceil(deviceScale - 1e-6));
  }
};

// size_ is read from source_, so source_ must stay declared before size_ in the class.
Image::Image(std::shared_ptr<Source> source, int leftCap, int topCap)
    : source_(std::move(source)), size_(source_->size), leftCap_(leftCap), topCap_(topCap) {}

Image::~Image() = default;

std::shared_ptr<Image> Image::imageNamed(const std::string& name) {
  std::string base = name;
  // "a" and "a.png" share one cache entry; ".png" alone leaves an empty name and gets nullptr.
  if (endsWith(base, ".png")) base.resize(base.size() - 4);
  if (base.empty()) return nullptr;
  {
    // The lock is dropped while the file loads, so other lookups are not held up.
    std::lock_guard lock(cacheMutex);
    auto it = cache().find(base);
    if (it != cache().end()) return it->second;
  }
  auto path = base::Bundle::main().pathForResource(base, "svg");
  // An SVG is preferred over a PNG of the same name.
  if (!path) path = base::Bundle::main().pathForResource(base, "png");
  if (!path) {
    log.debug("no image named %s", name.c_str());
    return nullptr;
  }
  auto image = imageWithContentsOfFile(*path);
  if (!image) return nullptr;
  std::lock_guard lock(cacheMutex);
  // If another thread cached the name meanwhile, emplace keeps that image and it is answered, so
  // callers share a single instance.
  return cache().emplace(base, image).first->second;
}

void Image::clearCache() {
  std::lock_guard lock(cacheMutex);
  cache().clear();
}

std::shared_ptr<Image> Image::imageWithContentsOfFile(const std::string& path) {
  auto source = std::make_shared<Source>();
  // Any path not ending in ".svg" is read as a PNG.
  if (endsWith(path, ".svg")) {
    GError* error = nullptr;
    source->svg = rsvg_handle_new_from_file(path.c_str(), &error);
    if (!source->svg) {
      log.warn("cannot read %s: %s", path.c_str(), error ? error->message : "?");
      if (error) g_error_free(error);
      return nullptr;
    }
    double w = 0, h = 0;
    // An SVG without an intrinsic size cannot be rasterised, so it is refused; the Source unrefs
    // the handle.
    if (!rsvg_handle_get_intrinsic_size_in_pixels(source->svg, &w, &h)) {
      log.warn("%s has no size", path.c_str());
      return nullptr;
    }
    source->size = {w, h};
  } else {
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(s);
      log.warn("cannot read %s", path.c_str());
      return nullptr;
    }
    auto image = imageWithSurface(s, 1);
    // imageWithSurface copied the pixels, so the loaded surface is freed here.
    cairo_surface_destroy(s);
    return image;
  }
  return std::shared_ptr<Image>(new Image(source, 0, 0));
}

std::shared_ptr<Image> Image::imageWithSurface(cairo_surface_t* surface, double scale) {
  // Only image surfaces expose pixels to copy; anything else gives nullptr.
  if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) return nullptr;
  const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
  cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(copy);
  cairo_set_source_surface(cr, surface, 0, 0);
  // SOURCE replaces rather than blends, so alpha is copied as it is; an RGB24 source paints as
  // opaque.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(copy);
  auto source = std::make_shared<Source>();
  source->bitmap = copy;
  source->bitmapScale = scale > 0 ? scale : 1;
  // Points are pixels over scale: 64 pixels at scale 2 are 32 points; a scale of 0 or below is
  // taken as 1.
  source->size = {w / source->bitmapScale, h / source->bitmapScale};
  return std::shared_ptr<Image>(new Image(source, 0, 0));
}

std::shared_ptr<Image> Image::imageWithRGBA(int width, int height, const uint8_t* rgba, int stride, double scale) {
  // Each row reads width * 4 bytes from rgba, so stride must be at least that.
  if (width <= 0 || height <= 0 || !rgba) return nullptr;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  // Cairo needs a flush before its data is written directly; mark_dirty below tells it the data
  // changed.
  cairo_surface_flush(s);
  uint8_t* dst = cairo_image_surface_get_data(s);
  const int dstStride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < height; ++y) {
    const uint8_t* in = rgba + static_cast<size_t>(y) * stride;
    auto* out = reinterpret_cast<uint32_t*>(dst + static_cast<size_t>(y) * dstStride);
    for (int x = 0; x < width; ++x, in += 4) {
      const uint32_t a = in[3];
      // Premultiplies with rounding: red 200 at alpha 128 becomes (200 * 128 + 127) / 255 = 100.
      const uint32_t r = (in[0] * a + 127) / 255, g = (in[1] * a + 127) / 255, b = (in[2] * a + 127) / 255;
      // Cairo's ARGB32 pixel is a native-endian 32-bit word, so it is built as a word rather than
      // as bytes.
      out[x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  }
  cairo_surface_mark_dirty(s);
  auto source = std::make_shared<Source>();
  source->bitmap = s;
  source->bitmapScale = scale > 0 ? scale : 1;
  source->size = {width / source->bitmapScale, height / source->bitmapScale};
  return std::shared_ptr<Image>(new Image(source, 0, 0));
}

double Image::scale() const { return source_->bitmap ? source_->bitmapScale : 1; }
bool Image::isVector() const { return source_->svg != nullptr; }

std::shared_ptr<Image> Image::stretchableImageWithLeftCapWidth_topCapHeight(int left, int top) const {
  // Caps are clamped to leave at least the one centre point: a 10-point-wide image takes a left
  // cap of at most 9, and a negative cap becomes 0.
  left = std::clamp(left, 0, std::max(0, static_cast<int>(size_.width) - 1));
  top = std::clamp(top, 0, std::max(0, static_cast<int>(size_.height) - 1));
  // The new image shares the Source, and with it the cached rasters.
  return std::shared_ptr<Image>(new Image(source_, left, top));
}

cairo_surface_t* Image::surfaceForScale(double deviceScale) const { return source_->raster(deviceScale); }
double Image::pixelScaleFor(double deviceScale) const { return source_->pixelScale(deviceScale); }

void Image::drawInRect(const Rect& rect) const {
  // Without a current context nothing is drawn.
  if (GraphicsContext* ctx = GraphicsContext::current()) drawInRect(ctx->cairo(), rect);
}

void Image::drawAtPoint(Point p) const { drawInRect(Rect(p, size_)); }

namespace {

// Same measure as GraphicsContext::deviceScale(), for a bare Cairo context.
double deviceScaleOf(cairo_t* cr) {
  double x = 1, y = 0;
  cairo_user_to_device_distance(cr, &x, &y);
  return std::hypot(x, y);
}

// Paints the pixel rectangle `src` of `surface` (k pixels per point) into
// the point rectangle `dst`, edges clamped so nothing bleeds in from
// neighbouring pixels.
void paintPart(cairo_t* cr, cairo_surface_t* surface, double k, const Rect& src, const Rect& dst, double alpha) {
  if (src.isEmpty() || dst.isEmpty()) return;
  // A view onto the pixels rather than a copy; it is freed once painted.
  cairo_surface_t* part = cairo_surface_create_for_rectangle(surface, src.x(), src.y(), src.width(), src.height());
  cairo_save(cr);
  cairo_rectangle(cr, dst.x(), dst.y(), dst.width(), dst.height());
  cairo_clip(cr);
  cairo_translate(cr, dst.x(), dst.y());
  // Maps source pixels onto destination points: a 24-pixel-wide raster drawn into a 12-point rect
  // scales by 0.5.
  cairo_scale(cr, dst.width() / src.width(), dst.height() / src.height());
  cairo_set_source_surface(cr, part, 0, 0);
  // PAD repeats the edge pixels past the sub-rectangle instead of fading to transparent where the
  // filter samples there.
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  if (alpha >= 1)
    cairo_paint(cr);
  else
    cairo_paint_with_alpha(cr, alpha);
  cairo_restore(cr);
  cairo_surface_destroy(part);
  (void)k;
}

}  // namespace

void Image::drawInRect(cairo_t* cr, const Rect& rect, double alpha) const {
  // Empty rectangles and zero or negative alpha draw nothing.
  if (rect.isEmpty() || alpha <= 0) return;
  if (leftCap_ > 0 || topCap_ > 0) {
    drawStretched(cr, rect, alpha);
    return;
  }
  const double ds = deviceScaleOf(cr);
  // Past 4096 device pixels on either side an SVG is not rasterised; the group makes alpha apply
  // to the whole picture at once rather than to each overlapping shape.
  if (source_->svg && (rect.width() * ds > 4096 || rect.height() * ds > 4096)) {
    // Very large: render the vectors straight in, no raster needed.
    cairo_save(cr);
    cairo_push_group(cr);
    RsvgRectangle viewport{rect.x(), rect.y(), rect.width(), rect.height()};
    rsvg_handle_render_document(source_->svg, cr, &viewport, nullptr);
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
    return;
  }
  cairo_surface_t* s = surfaceForScale(ds);
  const double w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  // The whole raster is the source rectangle, scaled into rect whatever its size.
  paintPart(cr, s, pixelScaleFor(ds), Rect(0, 0, w, h), rect, alpha);
}

void Image::drawStretched(cairo_t* cr, const Rect& rect, double alpha) const {
  const double ds = deviceScaleOf(cr);
  cairo_surface_t* s = surfaceForScale(ds);
  const double k = pixelScaleFor(ds);
  const double pw = cairo_image_surface_get_width(s), ph = cairo_image_surface_get_height(s);
  // Column and row splits, in points and in pixels; a cap of 0 makes that
  // direction one stretched piece.
  struct Span {
    double srcFrom, srcTo, dstFrom, dstTo;
  };
  auto spans = [&](int cap, double pointLength, double pixelLength, double dstOrigin, double dstLength) {
    std::vector<Span> out;
    if (cap <= 0) {
      out.push_back({0, pixelLength, dstOrigin, dstOrigin + dstLength});
      return out;
    }
    // endCap is the far cap: what is left after the near cap and the one centre point.
    const double endCap = std::max(0.0, pointLength - cap - 1);
    double a = cap, b = endCap;
    // Example: a 20-point image with cap 9 has endCap 10; drawn 10 points wide, f = 10/19 gives
    // caps of about 4.7 and 5.3 and a centre of zero width, which paintPart skips.
    if (a + b > dstLength) {  // smaller than the caps: shrink them alike
      const double f = dstLength / (a + b);
      a *= f, b *= f;
    }
    out.push_back({0, cap * k, dstOrigin, dstOrigin + a});
    // The centre span is the single source column from cap to cap + 1, in pixels at ratio k,
    // stretched over what the caps leave.
    out.push_back({cap * k, (cap + 1) * k, dstOrigin + a, dstOrigin + dstLength - b});
    out.push_back({(cap + 1) * k, pixelLength, dstOrigin + dstLength - b, dstOrigin + dstLength});
    return out;
  };
  // Rows times columns give up to nine pieces; with one cap 0 that direction is a single span,
  // leaving three.
  const auto cols = spans(leftCap_, size_.width, pw, rect.x(), rect.width());
  const auto rows = spans(topCap_, size_.height, ph, rect.y(), rect.height());
  for (const Span& r : rows) {
    for (const Span& c : cols) {
      paintPart(cr, s, k, Rect(c.srcFrom, r.srcFrom, c.srcTo - c.srcFrom, r.srcTo - r.srcFrom),
                Rect(c.dstFrom, r.dstFrom, c.dstTo - c.dstFrom, r.dstTo - r.dstFrom), alpha);
    }
  }
}

std::vector<uint8_t> Image::rgbaPixels(double deviceScale, int* width, int* height) const {
  cairo_surface_t* s = surfaceForScale(deviceScale);
  // Flushed so pending Cairo writes are in the data read below.
  cairo_surface_flush(s);
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  const int stride = cairo_image_surface_get_stride(s);
  const uint8_t* data = cairo_image_surface_get_data(s);
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
    for (int x = 0; x < w; ++x) {
      const uint32_t p = row[x];
      const uint32_t a = p >> 24;
      uint8_t* o = &out[(static_cast<size_t>(y) * w + x) * 4];
      // Undoes the premultiply with rounding, and a fully transparent pixel comes out as zeros;
      // 100 at alpha 128 gives 199, not the 200 that went in.
      auto un = [a](uint32_t c) { return static_cast<uint8_t>(a ? (c * 255 + a / 2) / a : 0); };
      o[0] = un((p >> 16) & 0xff), o[1] = un((p >> 8) & 0xff), o[2] = un(p & 0xff), o[3] = static_cast<uint8_t>(a);
    }
  }
  // Either out-pointer may be null.
  if (width) *width = w;
  if (height) *height = h;
  return out;
}

bool Image::writePNG(const std::string& path) const {
  // An SVG is written at 1 pixel per point and a bitmap at its own resolution.
  cairo_surface_t* s = surfaceForScale(scale());
  return cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

}  // namespace ui
