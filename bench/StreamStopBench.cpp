// How long codec_stop holds the main thread when it stops a stream's play
// while the open still waits on a server that accepted the connection and
// never answers (127.0.0.1). The stop is raised at several moments of the
// open, the moments taken in turn, 20 rounds of each.
//
// Run: petrel_bench --benchmark_filter=BM_StopDuringStreamOpen
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "engine/AvDecoderLib.h"
#include "engine/PlayRequest.h"
#include "engine/TAVDecoderContext.h"
#include "platform/audio/AudioQueue.h"
#include "platform/audio/NullSink.h"
#include "platform/base/Clock.h"
#include "platform/base/RunLoop.h"
#include "tests/support/engine/HeadlessParent.h"

namespace {

// A listening socket on 127.0.0.1 nobody reads from: the kernel completes
// the connections into its backlog.
class SilentListener {
 public:
  SilentListener() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(fd_, 64) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      return;
    port_ = ntohs(addr.sin_port);
  }
  ~SilentListener() {
    if (fd_ >= 0) close(fd_);
  }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

void BM_StopDuringStreamOpen(benchmark::State& state) {
  SilentListener server;
  if (server.port() == 0) {
    state.SkipWithError("cannot listen on 127.0.0.1");
    return;
  }
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/stream.ts";
  base::RunLoop loop;
  loop.makeMain();
  audio::AudioQueue::setDefaultSinkFactory([] { return std::make_unique<audio::NullSink>(); });
  const std::vector<int> momentsMs{0, 1, 5, 20, 50, 150};
  constexpr int kRounds = 20;
  for (auto _ : state) {
    std::vector<std::vector<double>> heldMs(momentsMs.size());
    AvDecoderLib lib;
    HeadlessParent parent(&lib);
    lib.setVideoParent(&parent);
    for (int round = 0; round < kRounds; ++round) {
      for (size_t m = 0; m < momentsMs.size(); ++m) {
        PlayRequest request;
        request.mediaPath = url;
        request.spItem = kItemStream;
        lib.codec_init(&parent, request);
        const int64_t until = base::monotonicMs() + momentsMs[m];
        while (base::monotonicMs() < until) loop.runOnce(std::chrono::milliseconds(1));
        const int64_t t0 = base::monotonicUs();
        lib.codec_stop();
        heldMs[m].push_back(double(base::monotonicUs() - t0) / 1000.0);
      }
    }
    double worst = 0;
    for (size_t m = 0; m < momentsMs.size(); ++m) {
      std::vector<double>& v = heldMs[m];
      std::sort(v.begin(), v.end());
      const std::string at = "at" + std::to_string(momentsMs[m]) + "ms_";
      state.counters[at + "p50_ms"] = v[v.size() / 2];
      state.counters[at + "max_ms"] = v.back();
      worst = std::max(worst, v.back());
    }
    state.counters["max_ms"] = worst;
    loop.runPending();
  }
  audio::AudioQueue::setDefaultSinkFactory(nullptr);
}
BENCHMARK(BM_StopDuringStreamOpen)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
