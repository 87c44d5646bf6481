// Plays a 30-second 1080p file in real time with no window and a null
// audio output, and reports the engine's CPU time, pictures not shown or
// shown late, and the offset between pictures and the sound as heard.
// Arguments are the speed in tenths (10: 1x, 20: 2x). The same file is
// played by mpv with null outputs at the same speed, when it is installed,
// for comparison of the CPU time.
//
// Run: petrel_bench --benchmark_filter=Playback
// The file is made with the ffmpeg tool on first use (PETREL_BENCH_MEDIA
// names another one with the same beep track).
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "app/DataHelper.h"
#include "engine/AvDecoderLib.h"
#include "engine/HeadlessParent.h"
#include "platform/audio/AudioQueue.h"
#include "platform/audio/NullSink.h"
#include "platform/base/Clock.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"

namespace {

constexpr int kSeconds = 30;

double cpuSeconds(const rusage& r) {
  return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// Runs a command to its end; its CPU seconds, or -1 when it did not run.
double childCpu(const std::vector<std::string>& argv) {
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    freopen("/dev/null", "w", stdout);
    freopen("/dev/null", "w", stderr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) < 0) return -1;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return cpuSeconds(usage);
}

// CPU seconds of this process's threads whose names start with `prefix`.
double threadCpuSeconds(const std::string& prefix) {
  double total = 0;
  DIR* dir = opendir("/proc/self/task");
  if (dir == nullptr) return -1;
  const double tick = double(sysconf(_SC_CLK_TCK));
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    const std::string base = std::string("/proc/self/task/") + e->d_name;
    char comm[64] = {};
    if (FILE* f = fopen((base + "/comm").c_str(), "r")) {
      if (fgets(comm, sizeof comm, f) == nullptr) comm[0] = 0;
      fclose(f);
    }
    if (std::string(comm).rfind(prefix, 0) != 0) continue;
    if (FILE* f = fopen((base + "/stat").c_str(), "r")) {
      char buf[1024] = {};
      const size_t n = fread(buf, 1, sizeof buf - 1, f);
      fclose(f);
      buf[n] = 0;
      // Fields after the command's closing parenthesis: utime and stime are the 12th and 13th.
      const char* p = strrchr(buf, ')');
      unsigned long utime = 0, stime = 0;
      if (p != nullptr && sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) == 2)
        total += double(utime + stime) / tick;
    }
  }
  closedir(dir);
  return total;
}

// 1080p H.264 at 30 fps (60 pictures a second at 2x, as many as a screen
// shows) with a stereo AAC track that is silent but for a
// 20 ms beep at the start of every second.
std::string benchMedia() {
  if (const char* path = std::getenv("PETREL_BENCH_MEDIA")) return path;
  const std::string path = "/tmp/petrel_bench_1080p30_30s.mp4";
  if (access(path.c_str(), R_OK) == 0) return path;
  const std::string d = std::to_string(kSeconds);
  const std::string cmd =
      "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=1920x1080:rate=30:duration=" + d +
      " -f lavfi -i 'aevalsrc=if(lt(mod(t\\,1)\\,0.02)\\,0.5*sin(2*PI*1000*t)\\,0):s=48000:c=stereo:d=" + d +
      "' -c:v libx264 -preset veryfast -bf 2 -g 50 -pix_fmt yuv420p -c:a aac -b:a 128k " + path;
  return std::system(cmd.c_str()) == 0 ? path : std::string();
}

// The request for the bench file: its video, its sound, no subtitles, all
// decoded in software.
PlayRequest benchRequest(AvDecoderLib& lib, const std::string& media) {
  MediaPreview item;
  item.mediaPath = media;
  lib.codec_get_preview(item);
  TAVDecoderShared* sh = lib.get_shareinfo();
  sh->need_sw_video = sh->need_sw_audio = sh->need_sw_subtitle = 1;
  PlayRequest request;
  request.mediaPath = media;
  request.width = item.width;
  request.height = item.height;
  request.videoValid = item.videoValid;
  request.videoIndex = 0;
  request.audioIndex = 1;
  request.subtitleIndex = -1;
  return request;
}

// What a play needs around it: the main run loop, settings in a folder of
// their own, and the sound output put back as it was at the end.
struct PlaySetting {
  PlaySetting() : home(makeHome()), defaults(home + "/defaults.plist") {
    loop.makeMain();
    DataHelper::setUserDefaults(&defaults);
  }
  ~PlaySetting() {
    audio::AudioQueue::setDefaultSinkFactory(nullptr);
    DataHelper::setUserDefaults(nullptr);
  }
  static std::string makeHome() {
    char tmpl[] = "/tmp/petrel_bench_XXXXXX";
    return mkdtemp(tmpl) ? tmpl : "/tmp";
  }
  base::RunLoop loop;
  std::string home;
  base::UserDefaults defaults;
};

// The bench file, or empty with the bench marked skipped.
std::string benchMediaOrSkip(benchmark::State& state) {
  std::string media = benchMedia();
  if (media.empty()) state.SkipWithError("cannot make the 1080p file (ffmpeg with libx264 needed)");
  return media;
}

// A null output that notes when each beep starts to be heard.
struct BeepLog {
  std::mutex mutex;
  std::vector<int64_t> onsetUs;
};

class BeepSink : public audio::AudioSink {
 public:
  explicit BeepSink(std::shared_ptr<BeepLog> log) : log_(std::move(log)) {}
  bool open(const audio::StreamFormat& format) override {
    format_ = format;
    return inner_.open(format);
  }
  size_t play(const uint8_t* data, size_t size, audio::Interrupter& interrupter) override {
    const int64_t at = base::monotonicUs();
    const auto* s = reinterpret_cast<const int16_t*>(data);
    const size_t frames = size / size_t(format_.bytesPerFrame());
    for (size_t i = 0; i < frames; ++i) {
      if (std::abs(s[i * size_t(format_.channels)]) < 200) {
        ++quiet_;
        continue;
      }
      if (quiet_ > uint64_t(format_.sampleRate) / 4) {
        std::lock_guard lock(log_->mutex);
        log_->onsetUs.push_back(at + int64_t(i) * 1'000'000 / format_.sampleRate);
      }
      quiet_ = 0;
    }
    return inner_.play(data, size, interrupter);
  }
  void idle() override { inner_.idle(); }
  void pause() override { inner_.pause(); }
  const char* name() const override { return "beep-null"; }

 private:
  audio::NullSink inner_;
  audio::StreamFormat format_;
  std::shared_ptr<BeepLog> log_;
  uint64_t quiet_ = 1u << 30;
};

void BM_PlaybackRealtime1080p(benchmark::State& state) {
  const std::string media = benchMediaOrSkip(state);
  if (media.empty()) return;
  PlaySetting setting;
  base::RunLoop& loop = setting.loop;
  const float speed = float(state.range(0)) / 10.0f;
  auto log = std::make_shared<BeepLog>();
  audio::AudioQueue::setDefaultSinkFactory([log] { return std::make_unique<BeepSink>(log); });

  for (auto _ : state) {
    AvDecoderLib lib;
    HeadlessParent parent(&lib);
    parent.setPlaySpeed(speed);
    lib.setVideoParent(&parent);
    const PlayRequest request = benchRequest(lib, media);
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    const int64_t start = base::monotonicMs();
    lib.codec_init(&parent, request);
    double videoCpu = 0, audioCpu = 0, displayCpu = 0;
    int64_t sampled = start;
    while (parent.stopReports() == 0 && base::monotonicMs() - start < (kSeconds + 15) * 1000) {
      loop.runOnce(std::chrono::milliseconds(20));
      // The workers' own time, sampled while they live (they end with the play).
      if (base::monotonicMs() - sampled >= 500) {
        sampled = base::monotonicMs();
        videoCpu = std::max(videoCpu, threadCpuSeconds("petrel-video"));
        audioCpu = std::max(audioCpu, threadCpuSeconds("petrel-audio"));
        displayCpu = std::max(displayCpu, threadCpuSeconds("petrel-display"));
      }
    }
    lib.codec_stop();
    getrusage(RUSAGE_SELF, &after);

    const auto draws = parent.draws();
    const int expected = kSeconds * 30;
    std::vector<double> offsets;
    int late = 0;
    std::vector<int64_t> onsets;
    {
      std::lock_guard lock(log->mutex);
      onsets = log->onsetUs;
    }
    for (const auto& d : draws) {
      // The sound heard at the draw: the latest beep onset marks a whole second.
      // Pictures drawn before the first beep is heard count too, against
      // the time still to go until it.
      if (onsets.empty()) break;
      auto it = std::upper_bound(onsets.begin(), onsets.end(), d.atUs);
      const size_t k = it == onsets.begin() ? 0 : size_t(it - onsets.begin()) - 1;
      const double heardMs = double(k) * 1000.0 + double(d.atUs - onsets[k]) / 1000.0 * speed;
      const double offset = double(d.pts) - heardMs;
      offsets.push_back(std::fabs(offset));
      if (offset < -40.0) ++late;
    }
    std::sort(offsets.begin(), offsets.end());
    const auto pct = [&](double p) { return offsets.empty() ? -1.0 : offsets[size_t(double(offsets.size() - 1) * p)]; };
    state.counters["cpu_s"] = cpuSeconds(after) - cpuSeconds(before);
    state.counters["video_worker_cpu_s"] = videoCpu;
    state.counters["audio_worker_cpu_s"] = audioCpu;
    state.counters["display_worker_cpu_s"] = displayCpu;
    state.counters["wall_s"] = double(base::monotonicMs() - start) / 1000.0;
    state.counters["shown"] = double(draws.size());
    state.counters["not_shown"] = double(std::max(0, expected - int(draws.size())));
    state.counters["late_40ms"] = late;
    state.counters["av_p50_ms"] = pct(0.50);
    state.counters["av_p95_ms"] = pct(0.95);
    state.counters["av_max_ms"] = pct(1.0);
  }
  state.counters["mpv_cpu_s"] = childCpu({"mpv", "--no-config", "--really-quiet", "--vo=null", "--ao=null",
                                          "--speed=" + std::to_string(speed), media});
}
BENCHMARK(BM_PlaybackRealtime1080p)->Arg(10)->Arg(20)->Iterations(1)->Unit(benchmark::kSecond);

// How long the main thread is held by the seek controls while the 1080p
// file plays: a seek prepared as a drag of the position bar begins
// (codec_seek_prepare, then codec_start) and one started at once, as a tap
// on the bar does (codec_start alone), in turn, 20 times.
void BM_SeekControls1080p(benchmark::State& state) {
  const std::string media = benchMediaOrSkip(state);
  if (media.empty()) return;
  PlaySetting setting;
  base::RunLoop& loop = setting.loop;
  audio::AudioQueue::setDefaultSinkFactory([] { return std::make_unique<audio::NullSink>(); });
  const auto pump = [&](int ms) {
    const int64_t until = base::monotonicMs() + ms;
    while (base::monotonicMs() < until) loop.runOnce(std::chrono::milliseconds(10));
  };
  for (auto _ : state) {
    AvDecoderLib lib;
    HeadlessParent parent(&lib);
    lib.setVideoParent(&parent);
    lib.codec_init(&parent, benchRequest(lib, media));
    pump(1000);
    std::vector<double> heldMs;
    for (int i = 0; i < 20; ++i) {
      const int target = (i * 7919) % ((kSeconds - 2) * 1000);
      const int64_t t0 = base::monotonicUs();
      if (i % 2 == 0) lib.codec_seek_prepare();
      lib.codec_start(target);
      heldMs.push_back(double(base::monotonicUs() - t0) / 1000.0);
      pump(300);
    }
    lib.codec_stop();
    std::sort(heldMs.begin(), heldMs.end());
    state.counters["held_p50_ms"] = heldMs[heldMs.size() / 2];
    state.counters["held_max_ms"] = heldMs.back();
  }
}
BENCHMARK(BM_SeekControls1080p)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
