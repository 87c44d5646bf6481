#include "engine/FramePool.h"

#include <algorithm>
#include <climits>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/buffer.h>
#include <libavutil/imgutils.h>
}

namespace {

// The widest SIMD alignment the codec library is built for, and the
// padding its own pool adds after each plane (decoders read a little past
// the end).
constexpr int kStrideAlign = 64;
constexpr size_t kPlanePadding = 16 + kStrideAlign - 1;

}  // namespace

AVBufferRef* FramePool::allocUncleared(void* opaque, size_t size) {
  AVBufferRef* buf = av_buffer_alloc(size);
  if (buf != nullptr) static_cast<FramePool*>(opaque)->fresh_.fetch_add(1, std::memory_order_relaxed);
  return buf;
}

FramePool::~FramePool() {
  for (Layout& layout : layouts_) release(layout);
}

FramePool& FramePool::shared() {
  static FramePool pool;
  return pool;
}

void FramePool::attach(AVCodecContext* ctx) {
  if (ctx == nullptr || ctx->codec == nullptr || ctx->codec_type != AVMEDIA_TYPE_VIDEO) return;
  if ((ctx->codec->capabilities & AV_CODEC_CAP_DR1) == 0) return;
  ctx->get_buffer2 = &FramePool::getBuffer2;
#if LIBAVCODEC_VERSION_MAJOR < 60
  // The pool takes its lock for every buffer, so frame threads may call it
  // at once. Saying so keeps the codec library from warning, on every open
  // with frame threads, that the callback might not be thread-safe.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  ctx->thread_safe_callbacks = 1;
#pragma GCC diagnostic pop
#endif
}

int FramePool::getBuffer2(AVCodecContext* ctx, AVFrame* frame, int flags) {
  if (ctx->hw_frames_ctx != nullptr) return avcodec_default_get_buffer2(ctx, frame, flags);
  return shared().getBuffer(ctx, frame);
}

int64_t FramePool::freshBuffers() const { return fresh_.load(std::memory_order_relaxed); }

void FramePool::release(Layout& layout) {
  // Buffers still in use are freed as they come back.
  for (AVBufferPool*& pool : layout.pools)
    if (pool != nullptr) av_buffer_pool_uninit(&pool);
}

FramePool::Layout* FramePool::layoutFor(AVCodecContext* ctx, const AVFrame* frame) {
  auto it = std::find_if(layouts_.begin(), layouts_.end(), [frame](const Layout& l) {
    return l.format == frame->format && l.width == frame->width && l.height == frame->height;
  });
  if (it != layouts_.end()) {
    std::rotate(layouts_.begin(), it, it + 1);
    return &layouts_.front();
  }
  // The same plane sizes and strides the library's own pool would use.
  const auto format = static_cast<AVPixelFormat>(frame->format);
  int w = frame->width;
  int h = frame->height;
  int strideAlign[AV_NUM_DATA_POINTERS] = {};
  avcodec_align_dimensions2(ctx, &w, &h, strideAlign);
  Layout layout;
  bool unaligned = false;
  do {
    if (av_image_fill_linesizes(layout.linesize, format, w) < 0) return nullptr;
    w += w & ~(w - 1);
    unaligned = false;
    for (int i = 0; i < 4; ++i)
      if (strideAlign[i] > 0 && layout.linesize[i] % strideAlign[i] != 0) unaligned = true;
  } while (unaligned);
  ptrdiff_t linesizes[4];
  for (int i = 0; i < 4; ++i) linesizes[i] = layout.linesize[i];
  size_t sizes[4] = {};
  if (av_image_fill_plane_sizes(sizes, format, h, linesizes) < 0) return nullptr;
  for (int i = 0; i < 4; ++i) {
    if (sizes[i] == 0) continue;
    if (sizes[i] > INT_MAX - kPlanePadding) {
      release(layout);
      return nullptr;
    }
    layout.pools[i] = av_buffer_pool_init2(sizes[i] + kPlanePadding, this, &FramePool::allocUncleared, nullptr);
    if (layout.pools[i] == nullptr) {
      release(layout);
      return nullptr;
    }
  }
  layout.format = frame->format;
  layout.width = frame->width;
  layout.height = frame->height;
  if (layouts_.size() >= kLayouts) {
    release(layouts_.back());
    layouts_.pop_back();
  }
  layouts_.insert(layouts_.begin(), layout);
  return &layouts_.front();
}

int FramePool::getBuffer(AVCodecContext* ctx, AVFrame* frame) {
  if (frame->data[0] != nullptr || frame->width <= 0 || frame->height <= 0) return AVERROR(EINVAL);
  std::lock_guard lock(mutex_);
  const Layout* layout = layoutFor(ctx, frame);
  if (layout == nullptr) return AVERROR(ENOMEM);
  for (int i = 0; i < 4 && layout->pools[i] != nullptr; ++i) {
    frame->buf[i] = av_buffer_pool_get(layout->pools[i]);
    if (frame->buf[i] == nullptr) {
      av_frame_unref(frame);
      return AVERROR(ENOMEM);
    }
    frame->data[i] = frame->buf[i]->data;
    frame->linesize[i] = layout->linesize[i];
  }
  frame->extended_data = frame->data;
  return 0;
}
