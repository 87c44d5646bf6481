#include "render/PictureScaler.h"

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
  // Made again only when a size changes.
  SwsContext* context = sws_getCachedContext(context_.release(), width, height, AV_PIX_FMT_YUV420P, toWidth,
                                             toHeight, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
  context_.reset(context);
  if (!context) return false;
  stride_ = (toWidth + 7) / 8 * 8;
  paddedHeight_ = (toHeight + 1) / 2 * 2;
  const size_t luma = size_t(stride_) * size_t(paddedHeight_);
  bytes_.resize(luma + luma / 2);  // the padding stays as it was: it is never shown
  uint8_t* out[3] = {bytes_.data(), bytes_.data() + luma, bytes_.data() + luma + luma / 4};
  const int outStrides[3] = {stride_, stride_ / 2, stride_ / 2};
  const uint8_t* const in[3] = {y, u, v};
  const int inStrides[3] = {width, width / 2, width / 2};
  if (sws_scale(context, in, inStrides, 0, height, out, outStrides) != toHeight) return false;
  for (int i = 0; i < 3; ++i) planes_[i] = out[i];
  return true;
}
