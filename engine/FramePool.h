#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

extern "C" {
struct AVBufferPool;
struct AVBufferRef;
struct AVCodecContext;
struct AVFrame;
}

// Picture buffers for the video decoders, kept for the life of the program.
// The codec library gives each decoder context a pool of its own, built
// from freshly zeroed pages and given back to the system when the context
// closes; the preview's probe, then the play, then every later play so
// paid again for pages the kernel must zero and map, which on a busy
// machine held each of a play's first pictures up by tens of ms. Here one
// pool per picture layout serves every decoder in turn. Buffers are not
// zeroed: a decoder writes every pixel of the pictures it gives out.
class FramePool {
 public:
  // Layouts kept; a new one beyond them retires the least recently used.
  static constexpr size_t kLayouts = 4;

  FramePool() = default;
  ~FramePool();
  FramePool(const FramePool&) = delete;
  FramePool& operator=(const FramePool&) = delete;

  // The pool every decoder of the program shares.
  static FramePool& shared();
  // Makes `ctx`, a video decoder not yet opened, take its picture buffers
  // from the shared pool when it can use buffers from outside (else it
  // keeps the library's own).
  static void attach(AVCodecContext* ctx);

  // Gives `frame` buffers for a picture of its format and size, as the
  // library's get_buffer2 does; 0 or a negative error.
  int getBuffer(AVCodecContext* ctx, AVFrame* frame);
  // Buffers made so far, rather than taken back from a pool.
  int64_t freshBuffers() const;

 private:
  struct Layout {
    int format = -1;
    int width = 0;
    int height = 0;
    int linesize[4] = {};
    AVBufferPool* pools[4] = {};
  };
  static int getBuffer2(AVCodecContext* ctx, AVFrame* frame, int flags);
  // A pool's allocator: a buffer as it comes, counted.
  static AVBufferRef* allocUncleared(void* opaque, size_t size);
  // The layout for the frame, made when missing; null when it cannot be.
  Layout* layoutFor(AVCodecContext* ctx, const AVFrame* frame);
  static void release(Layout& layout);

  mutable std::mutex mutex_;
  // Most recently used first; under mutex_. A layout's pools are
  // thread-safe by themselves once made.
  std::vector<Layout> layouts_;
  std::atomic<int64_t> fresh_{0};
};
