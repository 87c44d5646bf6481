// Plays a 30-second 1080p H.264 High file in real time with no window, a
// null audio output and a 60 Hz screen, and reports the engine's CPU time,
// pictures not shown or shown late, and the offset between pictures and the
// sound as heard.
// Arguments are the speed in tenths (10: 1x, 20: 2x). Decoding threads:
// PETREL_BENCH_THREADS, or every processor as the player uses them.
//
// Run: petrel_bench --benchmark_filter=Playback
// Whole processes against mpv with the same threads:
// scripts/bench-vs-peers.py playback
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "bench/BenchMedia.h"
#include "bench/HeadlessPlay.h"
#include "engine/AvDecoderLib.h"
#include "platform/audio/AudioQueue.h"
#include "platform/audio/NullSink.h"
#include "platform/base/Clock.h"
#include "platform/base/RunLoop.h"
#include "tests/support/engine/HeadlessParent.h"

namespace {

constexpr int kSeconds = benchmedia::kSeconds;
constexpr int kScreenRefreshHz = 60;

// The bench file, or empty with the bench marked skipped.
std::string benchMediaOrSkip(benchmark::State& state) {
  std::string media = benchmedia::clip(benchmedia::kH264_1080p);
  if (media.empty()) state.SkipWithError("cannot make the 1080p file (bench/make-bench-media.sh needs ffmpeg)");
  return media;
}

// A null output that notes when each beep starts to be heard.
struct BeepLog {
  std::mutex mutex;
  std::vector<int64_t> onsetUs;
  int64_t lateHandOverUs = 0;  // the most a buffer was handed over after it was due
};

class BeepSink : public audio::AudioSink {
 public:
  explicit BeepSink(std::shared_ptr<BeepLog> log) : log_(std::move(log)) {}
  bool open(const audio::StreamFormat& format) override {
    format_ = format;
    soundEndsUs_ = -1;
    return inner_.open(format);
  }
  size_t play(const uint8_t* data, size_t size, audio::Interrupter& interrupter) override {
    const int64_t handedUs = base::monotonicUs();
    return note(data, inner_.play(data, size, interrupter), handedUs);
  }
  size_t playFiller(const uint8_t* data, size_t size, audio::Interrupter& interrupter) override {
    const int64_t handedUs = base::monotonicUs();
    return note(data, inner_.playFiller(data, size, interrupter), handedUs);
  }
  size_t note(const uint8_t* data, size_t played, int64_t handedUs) {
    // Heard when the null output's own timeline reaches these bytes (or from
    // the hand-over, when it ran dry), not when this thread got round to
    // handing them over: a late wake-up within its slack is not a late sound.
    const int64_t at =
        std::chrono::duration_cast<std::chrono::microseconds>(inner_.lastHeardAt().time_since_epoch()).count();
    std::lock_guard lock(log_->mutex);
    if (soundEndsUs_ >= 0) log_->lateHandOverUs = std::max(log_->lateHandOverUs, handedUs - soundEndsUs_);
    soundEndsUs_ = at + int64_t(uint64_t(played) * 1'000'000 / uint64_t(format_.bytesPerSecond()));
    const auto* s = reinterpret_cast<const int16_t*>(data);
    const size_t frames = played / size_t(format_.bytesPerFrame());
    for (size_t i = 0; i < frames; ++i) {
      if (std::abs(s[i * size_t(format_.channels)]) < 200) {
        ++quiet_;
        continue;
      }
      if (quiet_ > uint64_t(format_.sampleRate) / 4)
        log_->onsetUs.push_back(at + int64_t(i) * 1'000'000 / format_.sampleRate);
      quiet_ = 0;
    }
    return played;
  }
  // After these the null output starts its timeline afresh: a silence, not
  // a late hand-over.
  void idle() override {
    soundEndsUs_ = -1;
    inner_.idle();
  }
  void pause() override {
    soundEndsUs_ = -1;
    inner_.pause();
  }
  void discard() override {
    soundEndsUs_ = -1;
    inner_.discard();
  }
  void resume() override { inner_.resume(); }
  uint64_t latencyBytes() const override { return inner_.latencyBytes(); }
  uint64_t latencyGrainBytes() const override { return inner_.latencyGrainBytes(); }
  const char* name() const override { return "beep-null"; }

 private:
  audio::NullSink inner_{audio::AudioSink::kDeviceLead};
  audio::StreamFormat format_;
  std::shared_ptr<BeepLog> log_;
  uint64_t quiet_ = 1u << 30;
  int64_t soundEndsUs_ = -1;  // when the sound handed over so far runs out; -1 after a break
};

void BM_PlaybackRealtime1080p(benchmark::State& state) {
  const std::string media = benchMediaOrSkip(state);
  if (media.empty()) return;
  benchplay::PlaySetting setting;
  base::RunLoop& loop = setting.loop;
  const float speed = float(state.range(0)) / 10.0f;
  auto log = std::make_shared<BeepLog>();
  audio::AudioQueue::setDefaultSinkFactory([log] { return std::make_unique<BeepSink>(log); });

  for (auto _ : state) {
    AvDecoderLib lib;
    HeadlessParent parent(&lib);
    parent.setPlaySpeed(speed);
    // As the player screen on a 60 Hz display: at 2x the 30 fps clip's
    // pictures fall due as often as the screen refreshes.
    parent.setScreenRefreshHz(kScreenRefreshHz);
    lib.setVideoParent(&parent);
    const PlayRequest request = benchplay::request(lib, media);
    const double cpuBefore = benchplay::processCpuSeconds();
    const int64_t start = base::monotonicMs();
    lib.codec_init(&parent, request);
    double videoCpu = 0, audioCpu = 0, displayCpu = 0;
    int64_t sampled = start;
    while (parent.stopReports() == 0 && base::monotonicMs() - start < (kSeconds + 15) * 1000) {
      // The engine's reports wake the loop; the timeout is only for the
      // sampling below, so the harness adds no polling of its own.
      loop.runOnce(std::chrono::milliseconds(250));
      // The workers' own time, sampled while they live (they end with the play).
      if (base::monotonicMs() - sampled >= 500) {
        sampled = base::monotonicMs();
        videoCpu = std::max(videoCpu, benchplay::threadCpuSeconds("petrel-video"));
        audioCpu = std::max(audioCpu, benchplay::threadCpuSeconds("petrel-audio"));
        displayCpu = std::max(displayCpu, benchplay::threadCpuSeconds("petrel-display"));
      }
    }
    lib.codec_stop();
    const double cpu = benchplay::processCpuSeconds() - cpuBefore;

    const auto draws = parent.draws();
    const int expected = kSeconds * 30;
    std::vector<double> offsets;
    int late = 0;
    double worst = -1, worstAtS = -1, worstSigned = 0;  // the largest offset, its picture's time, its sign
    std::vector<int64_t> onsets;
    int64_t lateHandOverUs = 0;
    {
      std::lock_guard lock(log->mutex);
      onsets = log->onsetUs;
      lateHandOverUs = log->lateHandOverUs;
      log->onsetUs.clear();
      log->lateHandOverUs = 0;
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
      if (std::fabs(offset) > worst) {
        worst = std::fabs(offset);
        worstAtS = double(d.pts) / 1000.0;
        worstSigned = offset;
      }
      if (offset < -40.0) ++late;
    }
    std::sort(offsets.begin(), offsets.end());
    const auto pct = [&](double p) { return offsets.empty() ? -1.0 : offsets[size_t(double(offsets.size() - 1) * p)]; };
    state.counters["cpu_s"] = cpu;
    state.counters["video_worker_cpu_s"] = videoCpu;
    state.counters["audio_worker_cpu_s"] = audioCpu;
    state.counters["display_worker_cpu_s"] = displayCpu;
    state.counters["threads"] = request.numberOfCores;
    state.counters["wall_s"] = double(base::monotonicMs() - start) / 1000.0;
    state.counters["shown"] = double(draws.size());
    state.counters["not_shown"] = double(std::max(0, expected - int(draws.size())));
    state.counters["late_40ms"] = late;
    state.counters["av_p50_ms"] = pct(0.50);
    state.counters["av_p95_ms"] = pct(0.95);
    state.counters["av_max_ms"] = pct(1.0);
    state.counters["av_max_at_s"] = worstAtS;
    // Above 0 the picture was ahead of the sound, below 0 behind it.
    state.counters["av_max_signed_ms"] = worstSigned;
    state.counters["sound_handover_late_max_ms"] = double(lateHandOverUs) / 1000.0;
  }
}
BENCHMARK(BM_PlaybackRealtime1080p)->Arg(10)->Arg(20)->Iterations(1)->Unit(benchmark::kSecond);

// How long the main thread is held by the seek controls while the 1080p
// file plays: a seek prepared as a drag of the position bar begins
// (codec_seek_prepare, then codec_start) and one started at once, as a tap
// on the bar does (codec_start alone), in turn, 20 times.
void BM_SeekControls1080p(benchmark::State& state) {
  const std::string media = benchMediaOrSkip(state);
  if (media.empty()) return;
  benchplay::PlaySetting setting;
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
    lib.codec_init(&parent, benchplay::request(lib, media));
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

// The time of the key frame a seek to `targetMs` lands on, as the engine
// seeks (any stream, the nearest key frame either side), ms; -1 when the
// file cannot be read.
int64_t landingKeyMs(const std::string& path, int64_t targetMs) {
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) != 0) return -1;
  int64_t key = -1;
  const int video = avformat_find_stream_info(fmt, nullptr) >= 0
                        ? av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0)
                        : -1;
  const int64_t start = fmt->start_time != AV_NOPTS_VALUE ? fmt->start_time : 0;
  AVPacket* pkt = av_packet_alloc();
  if (video >= 0 && pkt != nullptr &&
      avformat_seek_file(fmt, -1, INT64_MIN, start + targetMs * 1000, INT64_MAX, 0) >= 0) {
    while (key < 0 && av_read_frame(fmt, pkt) >= 0) {
      if (pkt->stream_index == video && (pkt->flags & AV_PKT_FLAG_KEY) != 0 && pkt->pts != AV_NOPTS_VALUE)
        key = av_rescale_q(pkt->pts, fmt->streams[video]->time_base, AVRational{1, 1000});
      av_packet_unref(pkt);
    }
  }
  av_packet_free(&pkt);
  avformat_close_input(&fmt);
  return key;
}

// How a play opens after a seek while the 1080p file plays: ten seeks to
// spread targets, each followed by 1.2 s of play. The picture a seek lands
// on is the key frame nearest its target; `not_at_target` counts the
// seeks whose first picture drawn was another, `first_off_ms_max` the
// largest difference, `gap_max_ms` the longest time between two pictures
// drawn in the second after a seek (from the seek's first picture).
void BM_SeekOpening1080p(benchmark::State& state) {
  const std::string media = benchMediaOrSkip(state);
  if (media.empty()) return;
  std::vector<int> targets;
  std::vector<int64_t> keys;
  for (int i = 0; i < 10; ++i) {
    targets.push_back(1000 + (i * 7919) % ((kSeconds - 4) * 1000));
    keys.push_back(landingKeyMs(media, targets.back()));
    if (keys.back() < 0) {
      state.SkipWithError("cannot read the file's key frames");
      return;
    }
  }
  benchplay::PlaySetting setting;
  audio::AudioQueue::setDefaultSinkFactory([] { return std::make_unique<audio::NullSink>(); });
  const auto pump = [&](int ms) {
    const int64_t until = base::monotonicMs() + ms;
    while (base::monotonicMs() < until) setting.loop.runOnce(std::chrono::milliseconds(10));
  };
  for (auto _ : state) {
    AvDecoderLib lib;
    HeadlessParent parent(&lib);
    parent.setScreenRefreshHz(kScreenRefreshHz);
    lib.setVideoParent(&parent);
    lib.codec_init(&parent, benchplay::request(lib, media));
    pump(1000);
    int notAtTarget = 0;
    double offMax = 0, gapMax = 0;
    for (size_t i = 0; i < targets.size(); ++i) {
      lib.codec_seek_prepare();
      lib.codec_start(targets[i]);
      // The start returns with the display quiet: what was drawn until now came before the seek.
      const size_t before = parent.draws().size();
      pump(1200);
      const auto draws = parent.draws();
      if (draws.size() <= before) {
        ++notAtTarget;
        continue;
      }
      const double off = std::fabs(double(draws[before].pts - keys[i]));
      offMax = std::max(offMax, off);
      if (off > 1) ++notAtTarget;
      for (size_t k = before + 1; k < draws.size() && draws[k].atUs - draws[before].atUs < 1'000'000; ++k)
        gapMax = std::max(gapMax, double(draws[k].atUs - draws[k - 1].atUs) / 1000.0);
    }
    lib.codec_stop();
    state.counters["threads"] = benchmedia::threads();
    state.counters["not_at_target"] = notAtTarget;
    state.counters["first_off_ms_max"] = offMax;
    state.counters["gap_max_ms"] = gapMax;
  }
}
BENCHMARK(BM_SeekOpening1080p)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
