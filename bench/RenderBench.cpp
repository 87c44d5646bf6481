// The video view's cost on the display worker's side: showing one 1080p
// picture (the copy out of its frame slot; the window's compositing pass
// is measured in WindowPictureBench), and the share of one core the view
// takes while the engine plays a 1080p file in real time (headless, null
// audio).
//
// Run: petrel_bench --benchmark_filter=Render
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "shell/AppDelegate_Pad.h"
#include "app/DataHelper.h"
#include "engine/AvDecoderLib.h"
#include "engine/TAVDecoderShared.h"
#include "platform/audio/AudioQueue.h"
#include "platform/audio/NullSink.h"
#include "platform/base/Clock.h"
#include "platform/base/Device.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"
#include "platform/ui/Screen.h"
#include "render/EAGLView.h"
#include "tests/render/playback/ViewParent.h"

namespace {

// Frame size shared by the view's rect, the buffer set-up and the luma fill, so one slot's luma
// plane is 1920 × 1080 = 2,073,600 bytes.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// Only the calling thread's CPU time counts, so a draw timed on the display worker excludes the
// decoder's and audio threads' work; for example, tv_sec 2 and tv_nsec 500,000,000 give 2.5 s.
double threadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Scale 1 keeps the view's 1920×1080 rect at one pixel per point; the result is nullptr when no GL
// context can be made, and each caller then skips.
std::shared_ptr<EAGLView> makeView() {
  ui::Screen::mainScreen().setScale(1);
  auto view = std::make_shared<EAGLView>(ui::Rect(0, 0, kWidth, kHeight));
  if (!view->Opengl_Init_Context()) return nullptr;
  view->layoutIfNeeded();
  return view;
}

void BM_RenderUploadDraw1080p(benchmark::State& state) {
  // The defaults must be installed before makeView and are cleared again after the buffers are
  // released.
  base::UserDefaults defaults("/tmp/petrel_render_bench_defaults.plist");
  DataHelper::setUserDefaults(&defaults);
  auto view = makeView();
  if (!view) {
    state.SkipWithError("no OpenGL ES context");
    return;
  }
  TAVDecoderShared shared;
  shared.yuvnum = 4;
  shared.widthmod8 = kWidth;
  shared.heightmod2 = kHeight;
  view->Opengl_Init_Yuvbuf(&shared);
  // All four slots get different luma, from 16 + (i*7 + s*31) % 220, which stays within 16..235;
  // for example, i = 0 in slot 1 gives 47.
  for (int s = 0; s < 4; ++s)
    for (int i = 0; i < kWidth * kHeight; ++i) shared.sharedyuv[s].y[i] = uint8_t(16 + (i * 7 + s * 31) % 220);
  int slot = 0;
  // Each iteration draws the next slot, 0, 1, 2, 3, 0, ..., so no two draws in a row show the same
  // picture.
  for (auto _ : state) {
    view->Opengl_Draw_Buffer(slot);
    slot = (slot + 1) % 4;
  }
  state.SetItemsProcessed(state.iterations());  // items/s = frames/s
  view->Opengl_Release_Yuvbuf(&shared);
  DataHelper::setUserDefaults(nullptr);
}
// Wall-clock time, so work the draw leaves to other threads still counts.
BENCHMARK(BM_RenderUploadDraw1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

// Times each draw's CPU on the display worker's thread.
class TimedParent : public rendertest::ViewParent {
 public:
  using ViewParent::ViewParent;
  // Times the base draw with thread CPU on whichever thread calls it, and adds whole microseconds
  // to the total, so a 2.7 µs draw adds 2.
  void drawToScreen(int slot) override {
    const double start = threadCpuSeconds();
    ViewParent::drawToScreen(slot);
    const double spent = threadCpuSeconds() - start;
    cpuMicros_ += int64_t(spent * 1e6);
  }
  double cpuSeconds() const { return double(cpuMicros_.load()) / 1e6; }

 private:
  // Atomic because draws add from the display worker while cpuSeconds reads from the benchmark
  // thread.
  std::atomic<int64_t> cpuMicros_{0};
};

void BM_RenderViewShareWhilePlaying1080p(benchmark::State& state) {
  const std::string media = "/tmp/petrel_render_bench_1080p.mp4";
  // test -s keeps an existing non-empty file; otherwise ffmpeg writes a 6 s, 25 fps, 1080p test
  // picture with a sine tone, and any non-zero exit skips the benchmark.
  if (std::system(("test -s " + media +
                   " || ffmpeg -hide_banner -loglevel error -y -f lavfi -i "
                   "testsrc2=size=1920x1080:rate=25:duration=6 -f lavfi -i sine=d=6 -c:v libx264 -preset "
                   "veryfast -pix_fmt yuv420p -c:a aac " +
                   media)
                      .c_str()) != 0) {
    state.SkipWithError("ffmpeg could not make the 1080p file");
    return;
  }
  // A real-clock loop made main, so tasks the engine posts to the main thread run in this
  // function's pumping.
  base::RunLoop loop{base::RunLoop::ClockKind::Real};
  loop.makeMain();
  base::UserDefaults defaults("/tmp/petrel_render_bench_defaults.plist");
  DataHelper::setUserDefaults(&defaults);
  audio::AudioQueue::setDefaultSinkFactory([] { return std::make_unique<audio::NullSink>(); });
  base::Device::current().setKind(base::Device::Kind::Pad);
  auto view = makeView();
  if (!view) {
    state.SkipWithError("no OpenGL ES context");
    return;
  }
  // The hub owns the decoder and is the registered instance until the end.
  AppDelegate_Pad hub;
  hub.setAvDecoder(std::make_shared<AvDecoderLib>());
  hub.avDecoder()->setInitMediaInfo();
  AppDelegate_Pad::setInstance(&hub);

  double share = 0, draws = 0;
  for (auto _ : state) {
    TimedParent parent(hub.avDecoder().get(), view);
    const int64_t start = base::monotonicMs();
    parent.play(media);
    while (parent.stops() == 0 && base::monotonicMs() - start < 20000) loop.runOnce(std::chrono::milliseconds(5));
    const double wall = double(base::monotonicMs() - start) / 1000.0;
    // Stopping, then draining the main loop, runs tasks posted by the stop before the parent goes
    // out of scope.
    hub.avDecoder()->codec_stop();
    loop.runPending();
    // Share of one core, e.g. 0.9 s of draw CPU over 6 s of wall time gives 0.15; the counters
    // keep the last iteration's values.
    share = parent.cpuSeconds() / wall;
    draws = parent.draws();
  }
  state.counters["view_core_share"] = share;
  state.counters["pictures_drawn"] = draws;
  AppDelegate_Pad::setInstance(nullptr);
  audio::AudioQueue::setDefaultSinkFactory(nullptr);
  DataHelper::setUserDefaults(nullptr);
  base::Device::current().reset();
}
BENCHMARK(BM_RenderViewShareWhilePlaying1080p)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
