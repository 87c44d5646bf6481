#include <benchmark/benchmark.h>

#include <thread>

#include "platform/base/RunLoop.h"

// Cost of one task handed to the main loop from a worker and waited for:
// the engine's threads do this for every call into the screens.
static void BM_PerformOnMainThreadFromWorker(benchmark::State& state) {
  base::RunLoop loop;
  std::atomic<bool> ready{false}, done{false};
  std::thread mainSide([&] {
    loop.makeMain();  // the loop's thread is the main thread here
    ready = true;
    while (!done) loop.runOnce(std::chrono::milliseconds(1));
  });
  while (!ready) std::this_thread::yield();
  int counter = 0;
  for (auto _ : state) base::RunLoop::performOnMainThread([&] { ++counter; }, true);
  done = true;
  mainSide.join();
  benchmark::DoNotOptimize(counter);
}
BENCHMARK(BM_PerformOnMainThreadFromWorker);

// Posting and draining tasks on the loop's own thread.
static void BM_PostAndRun(benchmark::State& state) {
  base::RunLoop loop;
  int counter = 0;
  for (auto _ : state) {
    for (int i = 0; i < 100; ++i) loop.post([&] { ++counter; });
    loop.runPending();
  }
  state.SetItemsProcessed(state.iterations() * 100);
  benchmark::DoNotOptimize(counter);
}
BENCHMARK(BM_PostAndRun);
