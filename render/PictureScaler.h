#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "render/PlaneScaler.h"

struct SwsContext;

// Scales a planar YUV 4:2:0 picture to another size, bilinear: a picture
// shown at half its size or less is first halved with 2 x 2 means, then
// PlaneScaler takes it the rest of the way (libswscale where that does not
// suit: sizes not halved evenly, or too small for it; libswscale's own
// filter costs several times as much). Into planes of its own whose rows
// are padded to a multiple of 8 pixels and whose height is even, as the
// picture converter takes them.
// A software GL shows a picture scaled to its view this way for a fraction
// of what filtering it in the GL costs; the GL then only copies it. The
// context and planes are kept while the sizes stay. One thread at a time.
class PictureScaler {
 public:
  PictureScaler();
  ~PictureScaler();
  PictureScaler(PictureScaler&&) noexcept;
  PictureScaler& operator=(PictureScaler&&) noexcept;

  // `y`, `u`, `v`: planes of `width` x `height` (chroma half that), rows
  // tightly packed. False (the planes unchanged) when the scaler cannot be
  // made.
  bool scale(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, int height, int toWidth, int toHeight);
  // Whether a `width` x `height` picture shown at `toWidth` x `toHeight`
  // is halved first: at half its size or less both ways, in a size that
  // halves evenly (divisible by 4, so the chroma planes halve with it).
  static bool halves(int width, int height, int toWidth, int toHeight) {
    return width % 4 == 0 && height % 4 == 0 && 2 * toWidth <= width && 2 * toHeight <= height;
  }

  // The scaled planes: Y of stride() x paddedHeight(), U and V of half that.
  const uint8_t* const* planes() const { return planes_; }
  int stride() const { return stride_; }
  int paddedHeight() const { return paddedHeight_; }

 private:
  struct Free {
    void operator()(SwsContext* context) const;
  };
  // Halves the planes in place of `planes` while the picture is at least
  // twice the shown size both ways, updating the size.
  void halveWhileLarge(const uint8_t* planes[3], int& width, int& height, int toWidth, int toHeight);
  bool scaleOwn(const uint8_t* const in[3], int width, int height, uint8_t* const out[3], int toWidth, int toHeight);
  bool scaleWithLibrary(const uint8_t* const in[3], int width, int height, uint8_t* const out[3], int toWidth,
                        int toHeight);

  PlaneScaler luma_, chroma_;
  std::unique_ptr<SwsContext, Free> context_;
  std::vector<uint8_t> bytes_;
  std::vector<uint8_t> halves_[2];  // the halved planes, in turn
  const uint8_t* planes_[3] = {nullptr, nullptr, nullptr};
  int stride_ = 0, paddedHeight_ = 0;
};
