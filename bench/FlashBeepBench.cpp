// Picture against sound as seen and heard: plays a 1080p clip whose
// pictures flash white for two pictures every 1.3 s while a beep sounds
// for as long, with the sound written to a WAV file as the output hears it
// and each picture drawn logged with its time and brightness. Each beep
// found in the WAV is matched to the first white picture drawn near it, and
// the bench reports the offsets (picture drawn minus beep heard) over all
// the flashes of its plays, and how the plays opened: the latest first
// picture, and the longest time without a new picture in the first second.
// Arguments: the speed in tenths (10: 1x, 20: 2x), the plays pooled.
// Decoding threads: PETREL_BENCH_THREADS. The WAV files stay in
// PETREL_FLASH_WAV_DIR when it is set (else a temporary folder, removed),
// with flashes.txt, a line a beep: the WAV, when it was heard (s from the
// start), the flash drawn with it and their offset.
//
// Run: petrel_bench --benchmark_filter=BM_FlashAndBeep
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bench/BenchMedia.h"
#include "bench/HeadlessPlay.h"
#include "engine/AvDecoderLib.h"
#include "tests/support/engine/HeadlessParent.h"
#include "engine/TAVDecoderShared.h"
#include "platform/audio/AudioQueue.h"
#include "platform/audio/NullSink.h"
#include "platform/audio/WavCaptureSink.h"
#include "platform/base/Clock.h"

namespace {

constexpr int kScreenRefreshHz = 60;
constexpr int64_t kFlashEveryMs = 1300;
// A beep and a flash farther apart than this are not each other's.
constexpr int64_t kPairWithinUs = 500'000;

// When each stretch of the captured sound was heard: the WAV's byte offset
// of each hand-over and the null output's time for its first byte.
struct HeardTimeline {
  std::mutex mutex;
  int bytesPerSecond = 0;
  int bytesPerFrame = 0;
  std::vector<std::pair<uint64_t, int64_t>> handOvers;  // (byte offset, heard at, µs)
  int underruns = 0;                                    // times the null output ran dry while sound was still to come

  // The time the byte at `offset` was heard; -1 before the first hand-over.
  int64_t heardAtUs(uint64_t offset) {
    std::lock_guard lock(mutex);
    auto it = std::upper_bound(handOvers.begin(), handOvers.end(), std::make_pair(offset, INT64_MAX));
    if (it == handOvers.begin() || bytesPerSecond == 0) return -1;
    --it;
    return it->second + int64_t((offset - it->first) * 1'000'000 / uint64_t(bytesPerSecond));
  }
};

// The WAV capture over the null output, noting when each hand-over is heard.
class TimedCaptureSink : public audio::AudioSink {
 public:
  TimedCaptureSink(std::string path, std::shared_ptr<HeardTimeline> timeline)
      : capture_(std::make_unique<audio::NullSink>(audio::AudioSink::kDeviceLead), std::move(path)),
        timeline_(std::move(timeline)) {}
  bool open(const audio::StreamFormat& format) override {
    std::lock_guard lock(timeline_->mutex);
    timeline_->bytesPerSecond = format.bytesPerSecond();
    timeline_->bytesPerFrame = format.bytesPerFrame();
    timeline_->handOvers.clear();
    written_ = 0;
    return capture_.open(format);
  }
  size_t play(const uint8_t* data, size_t size, audio::Interrupter& interrupter) override {
    return note(capture_.play(data, size, interrupter));
  }
  size_t playFiller(const uint8_t* data, size_t size, audio::Interrupter& interrupter) override {
    return note(capture_.playFiller(data, size, interrupter));
  }
  void idle() override { capture_.idle(); }
  void pause() override { capture_.pause(); }
  void resume() override { capture_.resume(); }
  void discard() override { capture_.discard(); }
  uint64_t latencyBytes() const override { return capture_.latencyBytes(); }
  uint64_t latencyGrainBytes() const override { return capture_.latencyGrainBytes(); }
  const char* name() const override { return "timed-capture"; }

 private:
  size_t note(size_t played) {
    if (played == 0) return 0;
    const auto at = static_cast<audio::NullSink&>(capture_.inner()).lastHeardAt();
    std::lock_guard lock(timeline_->mutex);
    timeline_->handOvers.emplace_back(
        written_, std::chrono::duration_cast<std::chrono::microseconds>(at.time_since_epoch()).count());
    timeline_->underruns = static_cast<audio::NullSink&>(capture_.inner()).underruns();
    written_ += played;
    return played;
  }

  audio::WavCaptureSink capture_;
  std::shared_ptr<HeardTimeline> timeline_;
  uint64_t written_ = 0;
};

// The screen with no screen, noting how bright each picture drawn is.
class BrightnessParent : public HeadlessParent {
 public:
  struct Shown {
    int64_t pts = 0;
    int64_t atUs = 0;
    bool white = false;
  };
  explicit BrightnessParent(AvDecoderLib* lib) : HeadlessParent(lib), lib_(lib) {}
  void drawToScreen(int slot) override {
    const TAVDecoderShared* sh = lib_->get_shareinfo();
    // The mean of a sparse grid of the luma plane: white is 235.
    const int w = sh->widthmod8, h = sh->heightmod2;
    uint64_t sum = 0, n = 0;
    for (int y = 0; y < h; y += 16)
      for (int x = 0; x < w; x += 16, ++n) sum += sh->sharedyuv[slot].y[size_t(y) * size_t(w) + size_t(x)];
    HeadlessParent::drawToScreen(slot);
    Shown s;
    s.pts = sh->sharedyuv[slot].pts;
    s.atUs = base::monotonicUs();
    s.white = n > 0 && sum / n >= 220;
    shown_.push_back(s);  // the display worker's only
  }
  const std::vector<Shown>& shown() const { return shown_; }

 private:
  AvDecoderLib* lib_;
  std::vector<Shown> shown_;
};

// Sample frame indexes where a beep starts in a 16-bit PCM WAV file.
std::vector<uint64_t> beepOnsets(const std::string& wav, int channels) {
  std::ifstream in(wav, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<uint64_t> onsets;
  if (bytes.size() <= 44 || channels <= 0) return onsets;
  const size_t frames = (bytes.size() - 44) / size_t(2 * channels);
  const auto* s = reinterpret_cast<const int16_t*>(bytes.data() + 44);
  uint64_t quiet = UINT64_MAX / 2;
  for (size_t i = 0; i < frames; ++i) {
    // A quarter of the beep's amplitude, after a quarter of a second without.
    if (std::abs(int(s[i * size_t(channels)])) < 4096) {
      ++quiet;
      continue;
    }
    if (quiet > 12000) onsets.push_back(i);
    quiet = 0;
  }
  return onsets;
}

struct FlashResult {
  std::string log;                // a line a beep: its play, its time heard, the flash's offset or "not shown"
  std::vector<double> offsetsMs;  // picture drawn minus beep heard
  int beeps = 0, flashesNotShown = 0, flashesAtOtherTimes = 0, underruns = 0;
  // The opening: the latest first picture of the plays (ms of media), and
  // the longest time between two pictures drawn in their first second (ms).
  int64_t firstPtsMax = 0;
  double openingGapMaxMs = 0;
};

// One play at `speed`, its beeps matched to the flashes drawn.
void playOnce(const std::string& media, float speed, const std::string& wav, FlashResult& result) {
  benchplay::PlaySetting setting;
  auto timeline = std::make_shared<HeardTimeline>();
  audio::AudioQueue::setDefaultSinkFactory([&] { return std::make_unique<TimedCaptureSink>(wav, timeline); });
  AvDecoderLib lib;
  BrightnessParent parent(&lib);
  parent.setPlaySpeed(speed);
  parent.setScreenRefreshHz(kScreenRefreshHz);
  lib.setVideoParent(&parent);
  const PlayRequest request = benchplay::request(lib, media);
  const int64_t startUs = base::monotonicUs();
  lib.codec_init(&parent, request);
  while (parent.stopReports() == 0 && base::monotonicUs() - startUs < (benchmedia::kSeconds + 15) * 1'000'000)
    setting.loop.runOnce(std::chrono::milliseconds(250));
  lib.codec_stop();

  const int channels = timeline->bytesPerFrame / 2;
  result.underruns += timeline->underruns;
  const auto& shown = parent.shown();
  if (!shown.empty()) result.firstPtsMax = std::max(result.firstPtsMax, shown.front().pts);
  for (size_t i = 1; i < shown.size() && shown[i].pts < 1000; ++i)
    result.openingGapMaxMs = std::max(result.openingGapMaxMs, double(shown[i].atUs - shown[i - 1].atUs) / 1000.0);
  for (const uint64_t frame : beepOnsets(wav, channels)) {
    const int64_t heardUs = timeline->heardAtUs(frame * uint64_t(timeline->bytesPerFrame));
    if (heardUs < 0) continue;
    ++result.beeps;
    // The first white picture drawn near the beep.
    auto it = std::find_if(shown.begin(), shown.end(),
                           [&](const auto& s) { return s.white && std::llabs(s.atUs - heardUs) < kPairWithinUs; });
    const double heardS = double(heardUs - startUs) / 1e6;
    if (it == shown.end()) {
      ++result.flashesNotShown;
      result.log += wav + " " + std::to_string(heardS) + " not shown\n";
      continue;
    }
    // A white picture is one of the clip's two at each flash time.
    if (it->pts % kFlashEveryMs > 40) ++result.flashesAtOtherTimes;
    result.offsetsMs.push_back(double(it->atUs - heardUs) / 1000.0);
    result.log += wav + " " + std::to_string(heardS) + " pts " + std::to_string(it->pts) + " offset_ms " +
                  std::to_string(result.offsetsMs.back()) + "\n";
  }
}

void BM_FlashAndBeep(benchmark::State& state) {
  const std::string media = benchmedia::clip(benchmedia::kFlashBeep1080p);
  if (media.empty()) {
    state.SkipWithError("cannot make the flash clip (bench/make-bench-media.sh needs ffmpeg)");
    return;
  }
  const char* keep = std::getenv("PETREL_FLASH_WAV_DIR");
  char tmpl[] = "/tmp/petrel_flash_XXXXXX";
  const std::string dir = keep != nullptr && *keep != 0 ? keep : (mkdtemp(tmpl) ? tmpl : "/tmp");
  std::error_code ignored;
  std::filesystem::create_directories(dir, ignored);
  const float speed = float(state.range(0)) / 10.0f;
  static int playNumber = 0;
  for (auto _ : state) {
    FlashResult result;
    for (int p = 0; p < state.range(1); ++p) {
      const std::string wav =
          dir + "/flash-" + std::to_string(state.range(0)) + "-" + std::to_string(++playNumber) + ".wav";
      playOnce(media, speed, wav, result);
      if (keep == nullptr || *keep == 0) std::remove(wav.c_str());
    }
    if (keep != nullptr && *keep != 0) std::ofstream(dir + "/flashes.txt", std::ios::app) << result.log;
    if (result.beeps == 0) state.SkipWithError(("no beep was heard; is " + dir + " writable?").c_str());
    std::vector<double> absMs;
    for (const double o : result.offsetsMs) absMs.push_back(std::fabs(o));
    std::sort(absMs.begin(), absMs.end());
    std::vector<double> signedMs = result.offsetsMs;
    std::sort(signedMs.begin(), signedMs.end());
    const auto pct = [](const std::vector<double>& v, double p) {
      return v.empty() ? -1.0 : v[size_t(std::lround(double(v.size() - 1) * p))];
    };
    state.counters["threads"] = benchmedia::threads();
    state.counters["beeps"] = result.beeps;
    state.counters["flashes_matched"] = double(result.offsetsMs.size());
    state.counters["flashes_not_shown"] = result.flashesNotShown;
    state.counters["flashes_at_other_times"] = result.flashesAtOtherTimes;
    state.counters["sound_underruns"] = result.underruns;
    state.counters["first_pts_max"] = double(result.firstPtsMax);
    state.counters["opening_gap_max_ms"] = result.openingGapMaxMs;
    state.counters["av_p50_ms"] = pct(absMs, 0.50);
    state.counters["av_p95_ms"] = pct(absMs, 0.95);
    state.counters["av_max_ms"] = pct(absMs, 1.0);
    // Above 0 the flash was drawn after its beep was heard.
    state.counters["signed_min_ms"] = pct(signedMs, 0.0);
    state.counters["signed_p50_ms"] = pct(signedMs, 0.5);
    state.counters["signed_max_ms"] = pct(signedMs, 1.0);
  }
  if (keep == nullptr || *keep == 0) rmdir(dir.c_str());
}
BENCHMARK(BM_FlashAndBeep)->Args({10, 3})->Args({20, 3})->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
