// One FTP client floods the server with "NOOP\r\n" (up to 20 MiB) and reads
// no reply, while another client asks the upload server (HTTP, on the same
// run loop, as in the program) for /files every 20 ms. Reports how long
// those requests took and the process's resident memory during the flood.
//   petrel_bench --benchmark_filter=FtpNoopFlood --benchmark_repetitions=3
// Goal: every HTTP request answered in under 100 ms (http_max_ms), resident
// memory flat (rss_growth_mib near 0).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "network/DocumentsFileDelegate.h"
#include "network/FileResourceHandler.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UniqueFd.h"
#include "platform/net/DocumentsFolder.h"
#include "platform/net/FtpServer.h"
#include "platform/net/HttpServer.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kFloodBytes = 20u << 20;
constexpr auto kFloodLimit = std::chrono::seconds(8);  // a stalled flood gives up after this

double residentMiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmRSS:")) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
  return 0;
}

base::UniqueFd connectTo(uint16_t port) {
  base::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return {};
  return fd;
}

// Both servers on one loop of their own thread, over a scratch folder.
class Servers {
 public:
  Servers() {
    char pattern[] = "/tmp/petrel-ftpflood-bench-XXXXXX";
    dir_ = ::mkdtemp(pattern);
    ::mkdir((dir_ + "/Documents").c_str(), 0755);
    ::mkdir((dir_ + "/Uploads").c_str(), 0755);
    std::atomic<bool> ready{false};
    thread_ = std::thread([this, &ready] {
      base::RunLoop loop;
      loop.makeMain();
      loop_ = &loop;
      auto documents = std::make_shared<net::DocumentsFolder>(dir_ + "/Documents", dir_ + "/Uploads");
      DocumentsFileDelegate delegate(documents);
      net::HttpServer http;
      http.setPort(0);
      http.setUploadsFolder(dir_ + "/Uploads");
      http.setHandler(std::make_shared<FileResourceHandler>(&delegate));
      http.start();
      net::FtpServer::Options options;
      options.port = 0;
      options.bindAddress = "127.0.0.1";
      options.root = dir_ + "/Documents";
      auto ftp = net::FtpServer::start(loop, options);
      httpPort = http.port();
      ftpPort = ftp ? ftp->port() : 0;
      ready = true;
      loop.run();
      ftp.reset();
      http.stop();
    });
    while (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ~Servers() {
    loop_.load()->stop();
    thread_.join();
    std::system(("rm -rf " + dir_).c_str());
  }
  uint16_t httpPort = 0, ftpPort = 0;

 private:
  std::string dir_;
  std::thread thread_;
  std::atomic<base::RunLoop*> loop_{nullptr};
};

// One GET /files on a new connection; the milliseconds until the whole
// answer came, or the limit when it did not come within it.
double timedRequest(uint16_t port, double limitMs) {
  const auto start = Clock::now();
  base::UniqueFd fd = connectTo(port);
  const std::string request =
      "GET /files HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nConnection: close\r\n\r\n";
  if (!fd || ::send(fd.get(), request.data(), request.size(), MSG_NOSIGNAL) < 0) return limitMs;
  char buffer[4096];
  for (;;) {
    const double spent = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (spent >= limitMs) return limitMs;
    pollfd p{fd.get(), POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(limitMs - spent) + 1) <= 0) continue;
    if (::recv(fd.get(), buffer, sizeof buffer, 0) <= 0) break;
  }
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void BM_FtpNoopFlood(benchmark::State& state) {
  Servers servers;
  const double rssStart = residentMiB();
  double rssMax = rssStart;
  std::vector<double> latencies;
  std::atomic<size_t> sent{0};
  for (auto _ : state) {
    std::atomic<bool> flooding{true};
    std::thread flooder([&] {
      base::UniqueFd fd = connectTo(servers.ftpPort);
      std::string block;
      for (int i = 0; i < 10000; ++i) block += "NOOP\r\n";
      const auto end = Clock::now() + kFloodLimit;
      while (fd && sent < kFloodBytes && Clock::now() < end) {
        pollfd p{fd.get(), POLLOUT, 0};
        if (::poll(&p, 1, 50) <= 0) continue;  // the server stopped reading
        const ssize_t n =
            ::send(fd.get(), block.data(), std::min(block.size(), kFloodBytes - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) sent += static_cast<size_t>(n);
      }
      flooding = false;
    });
    while (flooding) {
      latencies.push_back(timedRequest(servers.httpPort, 5000));
      rssMax = std::max(rssMax, residentMiB());
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    flooder.join();
  }
  std::sort(latencies.begin(), latencies.end());
  state.counters["http_requests"] = static_cast<double>(latencies.size());
  state.counters["http_median_ms"] = latencies.empty() ? 0 : latencies[latencies.size() / 2];
  state.counters["http_max_ms"] = latencies.empty() ? 0 : latencies.back();
  state.counters["flood_sent_mib"] = static_cast<double>(sent.load()) / (1 << 20);
  state.counters["rss_start_mib"] = rssStart;
  state.counters["rss_growth_mib"] = rssMax - rssStart;
}
BENCHMARK(BM_FtpNoopFlood)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
