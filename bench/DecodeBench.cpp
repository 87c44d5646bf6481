#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>

#include "engine/TAVDecoderContext.h"

// Video decode throughput through the decoder context, next to the ffmpeg
// tool decoding the same clip with the same thread count in the same run.
// Counters: fps (ours), tool_fps, ratio (ours / tool).

namespace {

namespace fs = std::filesystem;

int decoder_threads() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

// The generated fixtures sit next to the bench folder in the build tree;
// PETREL_FIXTURE_DIR overrides.
fs::path fixture_dir() {
  if (const char* dir = std::getenv("PETREL_FIXTURE_DIR")) return dir;
  return fs::canonical("/proc/self/exe").parent_path().parent_path() / "fixtures";
}

std::string run_capture(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    pclose(pipe);
  }
  return out;
}

// A 720p HEVC clip made once per run in a temporary folder.
const std::string& hevc_clip() {
  static const std::string path = [] {
    const fs::path dir = fs::temp_directory_path() / ("petrel-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path clip = dir / "hevc_720p.mp4";
    run_capture("ffmpeg -nostdin -y -v error -f lavfi -i testsrc2=size=1280x720:rate=30:duration=4 "
                "-c:v libx265 -preset ultrafast -x265-params log-level=error -pix_fmt yuv420p '" +
                clip.string() + "' 2>&1");
    std::atexit([] { fs::remove_all(fs::temp_directory_path() / ("petrel-bench-" + std::to_string(getpid()))); });
    return clip.string();
  }();
  return path;
}

// Frames per second of the ffmpeg tool decoding the clip's video (best of three).
double tool_fps(const std::string& clip) {
  double best = 0;
  for (int i = 0; i < 3; ++i) {
    const std::string out =
        run_capture("ffmpeg -nostdin -hide_banner -benchmark -threads " + std::to_string(decoder_threads()) +
                    " -i '" + clip + "' -an -f null - 2>&1");
    std::smatch rtime, frames;
    static const std::regex kRtime("rtime=([0-9.]+)s");
    static const std::regex kFrames("frame=\\s*([0-9]+)");
    std::string::const_iterator from = out.begin();
    int lastFrames = 0;
    while (std::regex_search(from, out.end(), frames, kFrames)) {
      lastFrames = std::stoi(frames[1]);
      from = frames[0].second;
    }
    if (!std::regex_search(out, rtime, kRtime) || lastFrames == 0) continue;
    best = std::max(best, lastFrames / std::stod(rtime[1]));
  }
  return best;
}

// Opens the clip, decodes every video packet and drains the decoder: the
// number of pictures.
int decode_clip(const std::string& clip) {
  TAVDecoderShared shared;
  std::vector<StreamTitle> titles;
  if (avdecoder_open(clip.c_str(), &shared, &titles, 0, -2, -1, -1, decoder_threads()) != 0) return 0;
  TAVDecoderContext* ctx = shared.iVideoProperties.AVDecoderHnd;
  int pictures = 0;
  yuv2rgb yuv;
  DecoderPacket* packet = avdecoder_packet_alloc();
  packet->decodebframe = 1;
  packet->deblockenabled = 1;
  while (avdecoder_read_packet(ctx, packet) >= 0) {
    if (packet->pkt->stream_index == ctx->video_index) {
      avdecoder_decode_video(ctx, packet, &yuv);
      pictures += yuv.got_yuvframe;
    }
    av_packet_unref(packet->pkt.get());
  }
  for (;;) {
    avdecoder_decode_video(ctx, nullptr, &yuv);
    if (!yuv.got_yuvframe) break;
    ++pictures;
  }
  avdecoder_packet_free(packet);
  avdecoder_close_video(ctx);
  avdecoder_close(ctx, &shared);
  return pictures;
}

void run_decode(benchmark::State& state, const std::string& clip) {
  if (!fs::exists(clip)) {
    state.SkipWithError(("missing clip " + clip + " (build the fixtures target)").c_str());
    return;
  }
  const double tool = tool_fps(clip);
  int64_t pictures = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) pictures += decode_clip(clip);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double ours = seconds > 0 ? pictures / seconds : 0;
  state.counters["fps"] = ours;
  state.counters["tool_fps"] = tool;
  state.counters["ratio"] = tool > 0 ? ours / tool : 0;
  state.counters["threads"] = decoder_threads();
}

void BM_DecodeH264_1080p(benchmark::State& state) { run_decode(state, (fixture_dir() / "h264_1080p.mp4").string()); }
BENCHMARK(BM_DecodeH264_1080p)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_DecodeHevc_720p(benchmark::State& state) { run_decode(state, hevc_clip()); }
BENCHMARK(BM_DecodeHevc_720p)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
