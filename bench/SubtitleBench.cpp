#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "platform/ui/Window.h"
#include "player/StHelper.h"
#include "player/SubtitleLabel.h"
#include "player/SubtitleStyle.h"
#include "player/SubtitleTextDecoder.h"

namespace {

// A SubRip file of `count` one-line cues, one a second, in a temporary file
// removed when the benchmark program ends.
class SubRipFile {
 public:
  explicit SubRipFile(int count) {
    char name[] = "/tmp/petrel-bench-XXXXXX.srt";
    const int fd = ::mkstemps(name, 4);
    if (fd < 0) std::abort();
    ::close(fd);
    path_ = name;
    std::ofstream out(path_, std::ios::binary);
    char line[128];
    for (int n = 1; n <= count; ++n) {
      std::snprintf(line, sizeof line, "%d\r\n%02d:%02d:%02d,000 --> %02d:%02d:%02d,500\r\nCue number %d\r\n\r\n", n,
                    n / 3600, n / 60 % 60, n % 60, n / 3600, n / 60 % 60, n % 60, n);
      out << line;
      text_ += line;
    }
  }
  ~SubRipFile() { std::remove(path_.c_str()); }
  const std::string& path() const { return path_; }
  const std::string& text() const { return text_; }

 private:
  std::string path_, text_;
};

const SubRipFile& subRipFile(int count) {
  static std::map<int, std::unique_ptr<SubRipFile>> files;
  auto& file = files[count];
  if (!file) file = std::make_unique<SubRipFile>(count);
  return *file;
}

}  // namespace

// Reading, decoding ("Auto") and parsing every cue of a file of N cues:
// what a lookup past the last cue costs a new reader. Goal for 25,000
// cues: under 50 ms; four times the cues should take about four times as
// long (parsing is linear).
static void BM_SubRipReadAndParseAll(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const SubRipFile& file = subRipFile(count);
  for (auto _ : state) {
    StHelper sh;
    sh.setStEncoding("Auto");
    sh.initSubtitleDirectly_withTime(file.path(), 0);
    std::string st;
    sh.getMatchedSubTitle_toSt(int64_t(count) * 1000 + 250, st);
    if (sh.subTitleArray().size() != size_t(count)) state.SkipWithError("wrong cue count");
    benchmark::DoNotOptimize(st);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.text().size()));
}
BENCHMARK(BM_SubRipReadAndParseAll)->Arg(25000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The first lookup of a new reader (made at every start and seek): one batch.
static void BM_SubRip25000FirstLookup(benchmark::State& state) {
  const SubRipFile& file = subRipFile(25000);
  for (auto _ : state) {
    StHelper sh;
    sh.setStEncoding("Auto");
    sh.initSubtitleDirectly_withTime(file.path(), 0);
    std::string st;
    sh.getMatchedSubTitle_toSt(1250, st);
    benchmark::DoNotOptimize(st);
  }
}
BENCHMARK(BM_SubRip25000FirstLookup)->Unit(benchmark::kMillisecond);

// Detection and strict decoding alone.
static void BM_SubRip25000DecodeAuto(benchmark::State& state) {
  const std::string& text = subRipFile(25000).text();
  for (auto _ : state) benchmark::DoNotOptimize(SubtitleTextDecoder::decode(text, "Auto"));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_SubRip25000DecodeAuto)->Unit(benchmark::kMillisecond);

// The player's 0.1 s subtitle tick over 60 s of cues two seconds long (20
// ticks a cue, the text changing every 20th): each tick applies the style
// and text to the subtitle label, as the player screen does, and the window
// repaints what changed. Counters: layouts_per_change (goal 1),
// layouts_per_same_tick (goal 0), repainted_px_per_same_tick (what a tick
// whose text did not change still repaints; 0 is the goal), and
// us_per_same_tick.
static void BM_SubtitleTickLayouts(benchmark::State& state) {
  constexpr int kTicks = 600, kTicksPerCue = 20;
  const ui::Size video{768, 432};
  const SubtitleStyle style;
  for (auto _ : state) {
    auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, video.width, video.height));
    auto label = std::make_shared<SubtitleLabel>();
    window->addSubview(label);
    window->renderChanges(1);
    int changes = 0, sameTicks = 0, layoutsOnChange = 0, layoutsOnSame = 0;
    double repaintedSame = 0, sameSeconds = 0;
    for (int tick = 0; tick < kTicks; ++tick) {
      const bool change = tick % kTicksPerCue == 0;
      const std::string text = "Cue number " + std::to_string(tick / kTicksPerCue) + "\nits second line";
      const int before = label->layoutCount();
      const auto start = std::chrono::steady_clock::now();
      style.applyTo(*label, text, video, false);
      double area = 0;
      for (const ui::Rect& r : window->renderChanges(1)) area += r.width() * r.height();
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      const int layouts = label->layoutCount() - before;
      if (change) {
        ++changes;
        layoutsOnChange += layouts;
      } else {
        ++sameTicks;
        layoutsOnSame += layouts;
        repaintedSame += area;
        sameSeconds += seconds;
      }
    }
    state.counters["layouts_per_change"] = double(layoutsOnChange) / changes;
    state.counters["layouts_per_same_tick"] = double(layoutsOnSame) / sameTicks;
    state.counters["repainted_px_per_same_tick"] = repaintedSame / sameTicks;
    state.counters["us_per_same_tick"] = sameSeconds * 1e6 / sameTicks;
  }
}
BENCHMARK(BM_SubtitleTickLayouts)->Unit(benchmark::kMillisecond);
