// Scaling a 1080p YUV 4:2:0 picture to the size the window shows it at, as
// the video view does on a software GL before converting it: /0 libswscale
// alone (bilinear over the whole source, the way before the view's own
// scaler), /1 PictureScaler (halved with 2 x 2 means while the picture is at
// least twice the shown size, then PlaneScaler's two-tap filter). The
// second argument is the shown width (16:9): 768 is the player screen on
// the pad in portrait (halved once), 1024 in landscape (not halved). One
// thread.
//
// Run: petrel_bench --benchmark_filter=PictureScale --benchmark_repetitions=9
//      --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <memory>
#include <random>
#include <vector>

#include "render/PictureScaler.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

void BM_PictureScale1080p(benchmark::State& state) {
  const bool halving = state.range(0) != 0;
  const int toWidth = int(state.range(1)), toHeight = toWidth * 9 / 16;
  std::vector<uint8_t> picture(size_t(kWidth) * kHeight * 3 / 2);
  std::mt19937 random(7);
  for (auto& sample : picture) sample = static_cast<uint8_t>(random());
  const uint8_t* const in[3] = {picture.data(), picture.data() + kWidth * kHeight,
                                picture.data() + kWidth * kHeight * 5 / 4};
  const int inStrides[3] = {kWidth, kWidth / 2, kWidth / 2};
  std::unique_ptr<SwsContext, decltype(&sws_freeContext)> direct(
      sws_getContext(kWidth, kHeight, AV_PIX_FMT_YUV420P, toWidth, toHeight, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr,
                     nullptr, nullptr),
      &sws_freeContext);
  std::vector<uint8_t> out(size_t(toWidth) * toHeight * 3 / 2);
  uint8_t* const to[3] = {out.data(), out.data() + toWidth * toHeight, out.data() + toWidth * toHeight * 5 / 4};
  const int toStrides[3] = {toWidth, toWidth / 2, toWidth / 2};
  PictureScaler scaler;
  for (auto _ : state) {
    if (halving)
      scaler.scale(in[0], in[1], in[2], kWidth, kHeight, toWidth, toHeight);
    else
      sws_scale(direct.get(), in, inStrides, 0, kHeight, to, toStrides);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PictureScale1080p)
    ->Args({0, 768})
    ->Args({1, 768})
    ->Args({0, 1024})
    ->Args({1, 1024})
    ->Unit(benchmark::kMillisecond);

}  // namespace
