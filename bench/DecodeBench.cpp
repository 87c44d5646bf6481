// Video decode throughput of the engine's decoder context against the plain
// libavcodec loop the ffmpeg tool runs, warm in one process: the same 30 s
// clips, the same decoder and thread count, the two in turn (the order
// swapped every pair) so the machine's load falls on both alike. Counters:
// fps and ref_fps (medians), ratio (the median of the pairs' fps ratios,
// engine / libavcodec) with ratio_min and ratio_max, threads.
//
// Run: petrel_bench --benchmark_filter=Decode
// Cold processes against the ffmpeg tool: scripts/bench-vs-peers.sh decode
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "bench/BenchMedia.h"
#include "bench/ClipDecode.h"

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Pictures a second of one whole decode of the clip.
template <typename Decode>
double fps(Decode decode, const std::string& clip, int threads) {
  const auto start = Clock::now();
  const int pictures = decode(clip, threads);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return pictures > 0 && seconds > 0 ? pictures / seconds : 0;
}

void runDecodePairs(benchmark::State& state, const char* name) {
  const std::string clip = benchmedia::clip(name);
  if (clip.empty()) {
    state.SkipWithError("cannot make the clip (bench/make-bench-media.sh needs ffmpeg with libx264 and libx265)");
    return;
  }
  const int threads = benchmedia::threads();
  std::vector<double> ours, reference, ratios;
  for (auto _ : state) {
    double a = 0, b = 0;
    if (ratios.size() % 2 == 0) {
      a = fps(clipdecode::withEngine, clip, threads);
      b = fps(clipdecode::withLibavcodec, clip, threads);
    } else {
      b = fps(clipdecode::withLibavcodec, clip, threads);
      a = fps(clipdecode::withEngine, clip, threads);
    }
    if (a <= 0 || b <= 0) {
      state.SkipWithError("the clip did not decode");
      return;
    }
    ours.push_back(a);
    reference.push_back(b);
    ratios.push_back(a / b);
  }
  state.counters["fps"] = median(ours);
  state.counters["ref_fps"] = median(reference);
  state.counters["ratio"] = median(ratios);
  state.counters["ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
  state.counters["ratio_max"] = *std::max_element(ratios.begin(), ratios.end());
  state.counters["threads"] = threads;
}

void BM_DecodeH264High1080p30s(benchmark::State& state) { runDecodePairs(state, benchmedia::kH264_1080p); }
BENCHMARK(BM_DecodeH264High1080p30s)->Iterations(7)->Unit(benchmark::kSecond);

void BM_DecodeHevc720p30s(benchmark::State& state) { runDecodePairs(state, benchmedia::kHevc_720p); }
BENCHMARK(BM_DecodeHevc720p30s)->Iterations(7)->Unit(benchmark::kSecond);

}  // namespace
