/*
 * Runs PictureScaler's pipeline. scale first halves the picture with 2 x 2 means while it is at
 * least twice the target size both ways. It then hands the rest to two PlaneScalers, one for Y and
 * one shared by U and V, or to a cached libswscale context when either plane size fails
 * PlaneScaler's rule. The output goes into one owned buffer laid out as Y, then U, then V, and the
 * plane pointers are set only after the chosen scaler succeeds.
 */
#include "render/PictureScaler.h"

#include "engine/NeonHelpers.h"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

void PictureScaler::Free::operator()(SwsContext* context) const { sws_freeContext(context); }

PictureScaler::PictureScaler() = default;
PictureScaler::~PictureScaler() = default;
PictureScaler::PictureScaler(PictureScaler&&) noexcept = default;
PictureScaler& PictureScaler::operator=(PictureScaler&&) noexcept = default;

bool PictureScaler::scale(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, int height, int toWidth,
                          int toHeight) {
  if (width <= 0 || height <= 0 || toWidth <= 0 || toHeight <= 0) return false;
  const uint8_t* in[3] = {y, u, v};
  halveWhileLarge(in, width, height, toWidth, toHeight);
  // Example: a 250 x 141 target gives stride 256 and padded height 142, so luma is 36352 bytes, U
  // and V start at 36352 and 45440, and the buffer holds 54528 bytes.
  stride_ = (toWidth + 7) / 8 * 8;
  paddedHeight_ = (toHeight + 1) / 2 * 2;
  const size_t luma = size_t(stride_) * size_t(paddedHeight_);
  bytes_.resize(luma + luma / 2);  // the padding stays as it was: it is never shown
  uint8_t* out[3] = {bytes_.data(), bytes_.data() + luma, bytes_.data() + luma + luma / 4};
  // Both the chroma size and the luma size must pass PlaneScaler's rule; a picture 1 pixel wide,
  // for instance, has chroma width 0 and goes to libswscale.
  const bool scaled = PlaneScaler::suits(width / 2, height / 2, (toWidth + 1) / 2, (toHeight + 1) / 2) &&
                              PlaneScaler::suits(width, height, toWidth, toHeight)
                          ? scaleOwn(in, width, height, out, toWidth, toHeight)
                          : scaleWithLibrary(in, width, height, out, toWidth, toHeight);
  if (!scaled) return false;
  for (int i = 0; i < 3; ++i) planes_[i] = out[i];
  return true;
}

bool PictureScaler::scaleOwn(const uint8_t* const in[3], int width, int height, uint8_t* const out[3], int toWidth,
                             int toHeight) {
  // chroma_ serves both U and V with identical sizes, so its prepared tables are reused for V
  // instead of rebuilt; the input strides equal the widths because source rows are tightly packed.
  const int chromaWidth = (toWidth + 1) / 2, chromaHeight = (toHeight + 1) / 2;
  return luma_.scale(in[0], width, width, height, out[0], stride_, toWidth, toHeight) &&
         chroma_.scale(in[1], width / 2, width / 2, height / 2, out[1], stride_ / 2, chromaWidth, chromaHeight) &&
         chroma_.scale(in[2], width / 2, width / 2, height / 2, out[2], stride_ / 2, chromaWidth, chromaHeight);
}

bool PictureScaler::scaleWithLibrary(const uint8_t* const in[3], int width, int height, uint8_t* const out[3],
                                     int toWidth, int toHeight) {
  // Made again only when a size changes.
  SwsContext* context = sws_getCachedContext(context_.release(), width, height, AV_PIX_FMT_YUV420P, toWidth, toHeight,
                                             AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
  context_.reset(context);
  if (!context) return false;
  const int outStrides[3] = {stride_, stride_ / 2, stride_ / 2};
  const int inStrides[3] = {width, width / 2, width / 2};
  // sws_scale returns the number of output rows it wrote; anything short of toHeight counts as
  // failure.
  return sws_scale(context, in, inStrides, 0, height, out, outStrides) == toHeight;
}

void PictureScaler::halveWhileLarge(const uint8_t* planes[3], int& width, int& height, int toWidth, int toHeight) {
  // Example: 1920 x 1080 shown at 400 x 200 halves to 960 x 540 and then to 480 x 270. Since 270
  // is not divisible by 4 the loop stops, and PlaneScaler takes 480 x 270 to 400 x 200.
  for (int step = 0; halves(width, height, toWidth, toHeight); ++step) {
    std::vector<uint8_t>& half = halves_[step % 2];  // never the buffer being read
    // Each halved picture is packed tightly as Y, then U, then V, so its strides are simply its
    // new widths; step 0 reads the caller's planes, and later steps alternate between the two
    // buffers.
    const size_t luma = size_t(width / 2) * size_t(height / 2);
    half.resize(luma + luma / 2);
    uint8_t* out[3] = {half.data(), half.data() + luma, half.data() + luma + luma / 4};
    plane_halve(planes[0], width, out[0], width / 2, width / 2, height / 2);
    // Chroma planes are half the luma width, so they halve from width / 2 to width / 4.
    plane_halve(planes[1], width / 2, out[1], width / 4, width / 4, height / 4);
    plane_halve(planes[2], width / 2, out[2], width / 4, width / 4, height / 4);
    for (int i = 0; i < 3; ++i) planes[i] = out[i];
    width /= 2;
    height /= 2;
  }
}
