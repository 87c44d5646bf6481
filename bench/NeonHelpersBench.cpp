#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "engine/NeonHelpers.h"

// Still-image conversion of a 1080p YUV 4:2:0 frame to 4-byte pixels, against
// libswscale's unscaled YUV420P -> RGBA path on the same frame (video range,
// BT.601 on both sides).

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

struct Frame {
  std::vector<uint8_t> y, u, v;
  Frame() : y(kWidth * kHeight), u(kWidth * kHeight / 4), v(kWidth * kHeight / 4) {
    std::mt19937 random(42);
    for (auto* plane : {&y, &u, &v})
      for (auto& sample : *plane) sample = static_cast<uint8_t>(random());
  }
};

struct SwsDeleter {
  void operator()(SwsContext* context) const { sws_freeContext(context); }
};

void BM_YuvRgb888aNeon1080p(benchmark::State& state) {
  Frame frame;
  std::vector<uint8_t> out(4 * kWidth * kHeight);
  const uint8_t* const planes[3] = {frame.y.data(), frame.u.data(), frame.v.data()};
  for (auto _ : state) {
    benchmark::DoNotOptimize(yuv_rgb888a_neon(planes, kWidth, out.data(), kWidth, kHeight, 0));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_YuvRgb888aNeon1080p)->Unit(benchmark::kMillisecond);

// Both flags take the same unscaled converter when source and destination
// sizes match; both are measured to show it.
void BM_SwscaleYuv420pToRgba1080p(benchmark::State& state, int flags) {
  Frame frame;
  std::vector<uint8_t> out(4 * kWidth * kHeight);
  std::unique_ptr<SwsContext, SwsDeleter> context(
      sws_getContext(kWidth, kHeight, AV_PIX_FMT_YUV420P, kWidth, kHeight, AV_PIX_FMT_RGBA,
                     flags, nullptr, nullptr, nullptr));
  if (!context) {
    state.SkipWithError("sws_getContext failed");
    return;
  }
  const uint8_t* const source[3] = {frame.y.data(), frame.u.data(), frame.v.data()};
  const int sourceStrides[3] = {kWidth, kWidth / 2, kWidth / 2};
  uint8_t* const destination[1] = {out.data()};
  const int destinationStrides[1] = {4 * kWidth};
  for (auto _ : state) {
    benchmark::DoNotOptimize(sws_scale(context.get(), source, sourceStrides, 0, kHeight,
                                       destination, destinationStrides));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK_CAPTURE(BM_SwscaleYuv420pToRgba1080p, bilinear, SWS_BILINEAR)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SwscaleYuv420pToRgba1080p, fast_bilinear, SWS_FAST_BILINEAR)
    ->Unit(benchmark::kMillisecond);

// The audio path's per-callback work: 8192 bytes of 16-bit stereo.
void BM_AmplifyVolume16(benchmark::State& state) {
  std::vector<int16_t> in(4096), out(4096);
  std::mt19937 random(7);
  for (auto& sample : in) sample = static_cast<int16_t>(random());
  for (auto _ : state) {
    amplify_volume(in.data(), 8192 / 64, 16, 3 * 2048, out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * 8192);
}
BENCHMARK(BM_AmplifyVolume16);

void BM_CopyChannelLr16(benchmark::State& state) {
  std::vector<int16_t> buffer(4096, 1);
  for (auto _ : state) {
    copy_channel_lr(buffer.data(), 8192 / 64, 16, 1);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * 8192);
}
BENCHMARK(BM_CopyChannelLr16);

}  // namespace
