#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "engine/NeonHelpers.h"

// Still-image conversion of a 1080p YUV 4:2:0 frame to RGBA as the video
// view's still image does it (the helper with offset 0, then its pass that
// makes every pixel opaque), against libswscale doing the same conversion
// in one pass: video-range BT.601 input, full-range output, and its luma
// offset moved by the same 16 levels the helper leaves in (offset 0 keeps
// the black level). One thread on both sides. Counter max_diff: the largest
// channel difference between the two outputs on the frame, which shows
// they compute the same picture. The helper is also timed alone, without
// the caller's alpha pass, to tell the two costs apart. Run with
// --benchmark_enable_random_interleaving=true to alternate the sides.

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
// libswscale's brightness is 16.16 and moves luma by brightness / 256 levels.
constexpr int kSwsBlackLevelKept = 16 * 256;

struct Frame {
  std::vector<uint8_t> y, u, v;
  Frame() : y(kWidth * kHeight), u(kWidth * kHeight / 4), v(kWidth * kHeight / 4) {
    std::mt19937 random(42);
    for (auto* plane : {&y, &u, &v})
      for (auto& sample : *plane) sample = static_cast<uint8_t>(random());
  }
  const uint8_t* const* planes() const {
    planes_[0] = y.data();
    planes_[1] = u.data();
    planes_[2] = v.data();
    return planes_;
  }

 private:
  mutable const uint8_t* planes_[3] = {};
};

struct SwsDeleter {
  void operator()(SwsContext* context) const { sws_freeContext(context); }
};
using SwsPtr = std::unique_ptr<SwsContext, SwsDeleter>;

// The helper and the caller's alpha pass, as the view's still image runs them.
void helperWithAlpha(const Frame& frame, std::vector<uint8_t>& out) {
  yuv_rgb888a_neon(frame.planes(), kWidth, out.data(), kWidth, kHeight, 0);
  rgba_fill_alpha(out.data(), out.size() / 4);
}

SwsPtr sameConversion() {
  SwsPtr context(sws_getContext(kWidth, kHeight, AV_PIX_FMT_YUV420P, kWidth, kHeight, AV_PIX_FMT_RGBA, SWS_BILINEAR,
                                nullptr, nullptr, nullptr));
  if (!context) return nullptr;
  const int* bt601 = sws_getCoefficients(SWS_CS_ITU601);
  if (sws_setColorspaceDetails(context.get(), bt601, 0, bt601, 1, kSwsBlackLevelKept, 1 << 16, 1 << 16) < 0)
    return nullptr;
  return context;
}

void swsConvert(SwsContext* context, const Frame& frame, std::vector<uint8_t>& out) {
  const int sourceStrides[3] = {kWidth, kWidth / 2, kWidth / 2};
  uint8_t* const destination[1] = {out.data()};
  const int destinationStrides[1] = {4 * kWidth};
  sws_scale(context, frame.planes(), sourceStrides, 0, kHeight, destination, destinationStrides);
}

int maxDifference(const Frame& frame) {
  std::vector<uint8_t> ours(4 * kWidth * kHeight), theirs(4 * kWidth * kHeight);
  SwsPtr context = sameConversion();
  if (!context) return -1;
  helperWithAlpha(frame, ours);
  swsConvert(context.get(), frame, theirs);
  int most = 0;
  for (size_t i = 0; i < ours.size(); ++i) most = std::max(most, std::abs(int(ours[i]) - int(theirs[i])));
  return most;
}

void BM_YuvToRgbaHelper1080p(benchmark::State& state) {
  Frame frame;
  std::vector<uint8_t> out(4 * kWidth * kHeight);
  for (auto _ : state) {
    helperWithAlpha(frame, out);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
  state.counters["max_diff"] = maxDifference(frame);
}
BENCHMARK(BM_YuvToRgbaHelper1080p)->Unit(benchmark::kMillisecond);

void BM_YuvToRgbaHelperAlone1080p(benchmark::State& state) {
  Frame frame;
  std::vector<uint8_t> out(4 * kWidth * kHeight);
  for (auto _ : state) {
    yuv_rgb888a_neon(frame.planes(), kWidth, out.data(), kWidth, kHeight, 0);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_YuvToRgbaHelperAlone1080p)->Unit(benchmark::kMillisecond);

void BM_YuvToRgbaSwscale1080p(benchmark::State& state) {
  Frame frame;
  std::vector<uint8_t> out(4 * kWidth * kHeight);
  SwsPtr context = sameConversion();
  if (!context) {
    state.SkipWithError("libswscale refused the conversion");
    return;
  }
  for (auto _ : state) {
    swsConvert(context.get(), frame, out);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_YuvToRgbaSwscale1080p)->Unit(benchmark::kMillisecond);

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
