// What a request for many byte ranges costs the upload server, whose loop is
// the program's main loop: the server on a run loop thread of its own, a
// 1 MiB file, one GET with N one-byte ranges (spread over the file) read to
// its end over loopback. Up to the server's limit each range is a part of a
// multipart answer; past it the whole file is sent.
//   build/test/bench/petrel_bench --benchmark_filter=ManyRanges --benchmark_repetitions=5
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "network/DocumentsFileDelegate.h"
#include "network/FileResourceHandler.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UniqueFd.h"
#include "platform/net/DocumentsFolder.h"
#include "platform/net/HttpServer.h"

namespace {

constexpr size_t kFileSize = 1 << 20;

// The server and its library folder, made once for the whole run.
class RangeServer {
 public:
  static RangeServer& get() {
    static RangeServer server;
    return server;
  }
  uint16_t port() const { return port_; }

 private:
  RangeServer() {
    dir_ = std::filesystem::temp_directory_path() / ("petrel-ranges-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_ + "/Documents");
    std::ofstream(dir_ + "/Documents/movie.bin", std::ios::binary) << std::string(kFileSize, 'm');
    std::atomic<bool> ready{false};
    thread_ = std::thread([this, &ready] {
      base::RunLoop loop;
      loop.makeMain();
      auto documents = std::make_shared<net::DocumentsFolder>(dir_ + "/Documents", dir_ + "/Uploads");
      DocumentsFileDelegate delegate(documents);
      net::HttpServer server;
      server.setPort(0);
      server.setUploadsFolder(dir_ + "/Uploads");
      server.setHandler(std::make_shared<FileResourceHandler>(&delegate));
      server.start();
      port_ = server.port();
      ready = true;
      loop.run();  // until the process ends
    });
    thread_.detach();
    while (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }

  std::string dir_;
  std::thread thread_;
  uint16_t port_ = 0;
};

// Sends request and reads the answer to its end; its size, 0 on failure.
size_t exchange(uint16_t port, const std::string& request) {
  base::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return 0;
  for (size_t sent = 0; sent < request.size();) {
    const ssize_t n = ::send(fd.get(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return 0;
    sent += static_cast<size_t>(n);
  }
  size_t got = 0;
  char buf[1 << 16];
  for (ssize_t n; (n = ::recv(fd.get(), buf, sizeof buf, 0)) > 0;) got += static_cast<size_t>(n);
  return got;
}

void BM_ManyRanges(benchmark::State& state) {
  RangeServer& server = RangeServer::get();
  const auto count = static_cast<size_t>(state.range(0));
  std::string ranges;
  const size_t step = kFileSize / count;
  for (size_t i = 0; i < count; ++i)
    ranges += (i ? "," : "") + std::to_string(i * step) + "-" + std::to_string(i * step);
  const std::string request = "GET /files/movie.bin HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                              "\r\nConnection: close\r\nRange: bytes=" + ranges + "\r\n\r\n";
  size_t bytes = 0;
  for (auto _ : state) {
    bytes = exchange(server.port(), request);
    if (bytes == 0) {
      state.SkipWithError("no answer");
      break;
    }
  }
  state.counters["answer_bytes"] = static_cast<double>(bytes);
}

BENCHMARK(BM_ManyRanges)->Arg(10)->Arg(100)->Arg(1000)->Arg(16000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
