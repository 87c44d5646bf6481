// The player screen as people use it, through the test fixture that builds
// it with a real player core and a null sound output.
//
// PlayerControlsToggle: what showing or hiding the controls repaints, in
// pixels of the window's backing store, against the window and the
// controls' own frames (only what changed should be repainted), and the
// time of the toggle with its repaint.
//
// PlayerWindowCpu1080p: CPU seconds of playing the 30 s 1080p clip at 1x on
// the player screen in a real X window (a private Xvfb, software GL), next
// to the engine playing it headless, each for the same seconds, in turn in
// one process. Both count from before the preview's probe that starts
// every play. Counters: window_cpu_s, headless_cpu_s, ratio (median of the
// pairs; goal at most 1.2) and xvfb_cpu_s (the X server's share, not in the
// ratio); window_frames_per_s, the window's frames presented a second;
// main_thread_cpu_s and gl_threads_cpu_s, the windowed play's main thread
// (the screen, compositing, the picture's upload) and the software GL's
// rasterizer threads.
//
// Run: petrel_bench --benchmark_filter=Player
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "bench/BenchMedia.h"
#include "bench/HeadlessPlay.h"
#include "platform/base/Lifecycle.h"
#include "platform/gl/Context.h"
#include "platform/ui/WindowHost.h"
#include "tests/player/screen/PlayerScreenFixture.h"
#include "tests/support/XvfbServer.h"

namespace {

using Clock = std::chrono::steady_clock;

// The fixture run by hand: built, set up and torn down by the benchmark.
class PlayerScreen : public playertest::PlayerScreenFixture {
 public:
  explicit PlayerScreen(base::RunLoop::ClockKind clock) : PlayerScreenFixture(clock) {}
  ~PlayerScreen() override = default;
  void TestBody() override {}
  using PlayerScreenFixture::itemFor;
  using PlayerScreenFixture::loop;
  using PlayerScreenFixture::screen;
  using PlayerScreenFixture::SetUp;
  using PlayerScreenFixture::shared;
  using PlayerScreenFixture::TearDown;
  using PlayerScreenFixture::waitFor;
  using PlayerScreenFixture::window;
};

// The screen in a real X window on a private server, as a person sees it.
class WindowedPlayerScreen : public PlayerScreen {
 public:
  WindowedPlayerScreen() : PlayerScreen(base::RunLoop::ClockKind::Real) {
    if (const char* display = getenv("DISPLAY")) savedDisplay_ = display;
    if (!xvfb.running()) return;
    setenv("DISPLAY", xvfb.display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    gl::Context::preferFewSoftwareThreads();  // as the program does
    ui::WindowHost::Options options;
    options.size = {768, 1024};
    options.scale = 1;
    host = std::make_unique<ui::WindowHost>(loop, lifecycle_, options);
    host->open();
  }
  ~WindowedPlayerScreen() override {
    host.reset();
    unsetenv("SDL_VIDEODRIVER");
    if (savedDisplay_)
      setenv("DISPLAY", savedDisplay_->c_str(), 1);
    else
      unsetenv("DISPLAY");
  }
  ui::Window& hostWindow() override { return host ? host->window() : *window; }
  bool ready() const { return host && !host->isHeadless(); }

  testsupport::XvfbServer xvfb;
  std::unique_ptr<ui::WindowHost> host;

 private:
  std::optional<std::string> savedDisplay_;
  base::Lifecycle lifecycle_{loop};
};

double area(const std::vector<ui::Rect>& rects) {
  double total = 0;
  for (const ui::Rect& r : rects) total += r.width() * r.height();
  return total;
}

void BM_PlayerControlsToggle(benchmark::State& state) {
  PlayerScreen fixture(base::RunLoop::ClockKind::Virtual);
  fixture.SetUp();
  ui::Window& window = *fixture.window;
  VideoDisplayViewController& screen = *fixture.screen;
  window.renderChanges(1);
  double repainted = 0, seconds = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    screen.toggleControls();
    repainted += area(window.renderChanges(1));
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
  }
  // What the controls cover: every view the toggle shows or hides.
  std::vector<ui::Rect> controls;
  for (ui::View* v : {screen.topView.get(), screen.HUDView.get(), screen.toolView.get(), screen.leftPane.get(),
                      static_cast<ui::View*>(screen.infoLabel.get())})
    if (v != nullptr) controls.push_back(v->convertRect_toView(v->bounds(), nullptr));
  const double n = double(state.iterations());
  state.counters["repainted_px"] = repainted / n;
  state.counters["window_px"] = window.bounds().width() * window.bounds().height();
  state.counters["controls_px"] = area(controls);
  state.counters["ms_per_toggle"] = seconds * 1000 / n;
  fixture.TearDown();
}
BENCHMARK(BM_PlayerControlsToggle)->Unit(benchmark::kMillisecond);

// CPU seconds so far of this process's child named `name` (the X server).
double childCpuSeconds(const std::string& name) {
  std::ifstream children("/proc/self/task/" + std::to_string(getpid()) + "/children");
  const double tick = double(sysconf(_SC_CLK_TCK));
  int pid = 0;
  while (children >> pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t open = text.find('('), close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || text.substr(open + 1, close - open - 1) != name)
      continue;
    std::istringstream fields(text.substr(close + 2));
    std::string skip;
    for (int i = 0; i < 11; ++i) fields >> skip;  // state .. cmajflt
    unsigned long utime = 0, stime = 0;
    fields >> utime >> stime;
    return double(utime + stime) / tick;
  }
  return 0;
}

constexpr int kPlaySeconds = 12;

// What the windowed play cost besides the process's whole CPU.
struct WindowedShares {
  double xvfb = 0, mainThread = 0, glThreads = 0, framesPerSecond = 0;
};

// CPU seconds of the screen playing `media` for kPlaySeconds; nullopt when
// no X window or no play.
std::optional<double> windowedCpuSeconds(const std::string& media, WindowedShares& shares) {
  WindowedPlayerScreen fixture;
  if (!fixture.ready()) return std::nullopt;
  avplayer::UriPolicy::shared().setAllowedFolders({std::filesystem::path(media).parent_path().string()});
  fixture.SetUp();
  DataHelper::setUseIpod(false);  // the engine, not the system player, plays an MP4 here
  const double before = benchplay::processCpuSeconds(), xvfbBefore = childCpuSeconds("Xvfb");
  const double mainBefore = benchplay::callerThreadCpuSeconds();
  const double glBefore = benchplay::threadCpuSeconds("llvmpipe");
  const int32_t idle = fixture.shared().iPlaying;
  fixture.screen->StartPlayvideoUsingTimer(fixture.itemFor(media));
  // The screen starts the play from a timer; the seconds played count from
  // then, as the headless play's count from its start.
  fixture.waitFor([&] { return fixture.shared().iPlaying != idle; });
  const auto start = Clock::now();
  const long frames = fixture.host->framesPresented();
  const bool playing = fixture.waitFor([&] { return fixture.shared().iPlaying == 1; });
  const auto left = std::chrono::seconds(kPlaySeconds) - (Clock::now() - start);
  fixture.loop.runFor(std::chrono::duration_cast<std::chrono::milliseconds>(left));
  const double cpu = benchplay::processCpuSeconds() - before;
  shares.xvfb = childCpuSeconds("Xvfb") - xvfbBefore;
  shares.mainThread = benchplay::callerThreadCpuSeconds() - mainBefore;
  shares.glThreads = benchplay::threadCpuSeconds("llvmpipe") - glBefore;
  shares.framesPerSecond = double(fixture.host->framesPresented() - frames) / kPlaySeconds;
  fixture.TearDown();
  if (!playing) return std::nullopt;
  return cpu;
}

void BM_PlayerWindowCpu1080p(benchmark::State& state) {
  const std::string media = benchmedia::clip(benchmedia::kH264_1080p);
  if (media.empty()) {
    state.SkipWithError("cannot make the 1080p clip (bench/make-bench-media.sh needs ffmpeg)");
    return;
  }
  std::vector<double> windowed, headless, ratios, xvfb, frameRates, mainThread, glThreads;
  for (auto _ : state) {
    WindowedShares shares;
    double h = 0;
    const bool windowFirst = ratios.size() % 2 == 0;
    if (!windowFirst) h = benchplay::headlessCpuSeconds(media, kPlaySeconds);
    const std::optional<double> shown = windowedCpuSeconds(media, shares);
    if (!shown) {
      state.SkipWithError("no X window (Xvfb and an OpenGL ES driver needed) or the clip did not play");
      return;
    }
    if (windowFirst) h = benchplay::headlessCpuSeconds(media, kPlaySeconds);
    windowed.push_back(*shown);
    headless.push_back(h);
    xvfb.push_back(shares.xvfb);
    frameRates.push_back(shares.framesPerSecond);
    mainThread.push_back(shares.mainThread);
    glThreads.push_back(shares.glThreads);
    ratios.push_back(h > 0 ? *shown / h : 0);
  }
  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  state.counters["window_cpu_s"] = median(windowed);
  state.counters["headless_cpu_s"] = median(headless);
  state.counters["xvfb_cpu_s"] = median(xvfb);
  state.counters["main_thread_cpu_s"] = median(mainThread);
  state.counters["gl_threads_cpu_s"] = median(glThreads);
  state.counters["ratio"] = median(ratios);
  state.counters["window_frames_per_s"] = median(frameRates);
  state.counters["threads"] = benchmedia::threads();
}
BENCHMARK(BM_PlayerWindowCpu1080p)->Iterations(5)->Unit(benchmark::kSecond);

}  // namespace
