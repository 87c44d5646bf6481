// The cost of showing one 1080p picture in an on-screen window: the video
// view's draw on the display worker's side plus the window's compositing
// pass, finished on the GPU, how many C++ allocations each picture costs
// and how many pixel read-backs. Two windows: /0 SDL's offscreen driver,
// /1 a real X window on the server named by DISPLAY (run under Xvfb for
// the software GL; skipped without DISPLAY), presented as a person sees
// it. cpu_ms_per_picture is the whole process's CPU (the GL's threads
// too); the X server's own share is not in it.
// Goal: under 5 ms a picture, no allocation, no read-back.
//
// Run: petrel_bench --benchmark_filter=WindowShowPicture --benchmark_repetitions=5
#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>

#include "app/DataHelper.h"
#include "engine/TAVDecoderShared.h"
#include "platform/base/Lifecycle.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"
#include "platform/gl/Context.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowHost.h"
#include "render/EAGLView.h"

namespace {

std::atomic<long> gNews{0};

}  // namespace

// Counts every C++ allocation in the process, to show what a picture costs.
// The replaced operators pair malloc with free, which the compiler cannot see.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  gNews.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kSlots = 4;

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double processCpuMs() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1e3 + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e3;
}

void BM_WindowShowPicture1080p(benchmark::State& state) {
  const bool x11 = state.range(0) == 1;
  if (x11 && !getenv("DISPLAY")) {
    state.SkipWithError("no DISPLAY (run under Xvfb)");
    return;
  }
  base::RunLoop loop{base::RunLoop::ClockKind::Real};
  loop.makeMain();
  base::Lifecycle lifecycle{loop};
  base::UserDefaults defaults("/tmp/petrel_window_bench_defaults.plist");
  DataHelper::setUserDefaults(&defaults);
  gl::Context::preferFewSoftwareThreads();  // as the program does
  setenv("SDL_VIDEODRIVER", x11 ? "x11" : "offscreen", 1);
  ui::WindowHost::Options options;
  options.size = {kWidth, kHeight};
  options.scale = 1;
  auto host = std::make_unique<ui::WindowHost>(loop, lifecycle, options);
  host->open();
  unsetenv("SDL_VIDEODRIVER");
  if (host->isHeadless()) {
    state.SkipWithError("no OpenGL ES window");
    return;
  }
  auto view = std::make_shared<EAGLView>(ui::Rect(0, 0, kWidth, kHeight));
  if (!view->Opengl_Init_Context()) {
    state.SkipWithError("no OpenGL ES context for the view");
    return;
  }
  host->window().addSubview(view);
  TAVDecoderShared shared;
  shared.yuvnum = kSlots;
  shared.widthmod8 = kWidth;
  shared.heightmod2 = kHeight;
  view->Opengl_Init_Yuvbuf(&shared);
  for (int s = 0; s < kSlots; ++s)
    for (int i = 0; i < kWidth * kHeight; ++i) shared.sharedyuv[s].y[i] = uint8_t(16 + (i * 7 + s * 31) % 220);
  // Whatever the window does for a picture: the redraw the view asks for
  // and the composite it leads to (a bounded number of turns).
  auto pump = [&] {
    for (int i = 0; i < 8 && loop.runPending() > 0; ++i) {
    }
    glFinish();  // the window's context is current after a composite
  };
  int slot = 0;
  for (int i = 0; i < 2 * kSlots; ++i, slot = (slot + 1) % kSlots) {
    view->Opengl_Draw_Buffer(slot);
    pump();
  }

  const long frames = host->framesPresented();
  const long news = gNews.load();
  const uint64_t readBacks = gl::Context::readBackCount();
  const double cpuBefore = processCpuMs();
  double drawMs = 0, compositeMs = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    view->Opengl_Draw_Buffer(slot);
    const auto drawn = Clock::now();
    pump();
    drawMs += std::chrono::duration<double, std::milli>(drawn - start).count();
    compositeMs += msSince(drawn);
    slot = (slot + 1) % kSlots;
  }
  const double n = double(state.iterations());
  state.counters["cpu_ms_per_picture"] = (processCpuMs() - cpuBefore) / n;
  state.counters["draw_ms"] = drawMs / n;
  state.counters["composite_ms"] = compositeMs / n;
  state.counters["frames_per_picture"] = double(host->framesPresented() - frames) / n;
  state.counters["news_per_picture"] = double(gNews.load() - news) / n;
  state.counters["readbacks_per_picture"] = double(gl::Context::readBackCount() - readBacks) / n;
  view->Opengl_Release_Yuvbuf(&shared);
  view->removeFromSuperview();
  view.reset();
  host.reset();
  ui::Application::sharedApplication().reset();
  DataHelper::setUserDefaults(nullptr);
}
BENCHMARK(BM_WindowShowPicture1080p)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
