// How long the main loop is held while the upload page changes a large
// library: the real HTTP server and file resource over a library root of
// 10,000 entries (files in folders of 100), with the library's own rules
// (hidden names, locks), on a run loop of their own thread. Each iteration
// deletes one file through the page (POST _method=delete, as the page
// does) and then lists /files, as the page does after a change. The file
// resource's work for each request runs on the loop: its elapsed and
// processor time is the time the loop is held (processor time is what a
// loaded machine changes least).
//   build/dev/bench/petrel_bench --benchmark_filter=PageDelete
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/DataHelper.h"
#include "network/DocumentsFileDelegate.h"
#include "network/FileResourceHandler.h"
#include "network/LibraryDocuments.h"
#include "platform/base/AppPaths.h"
#include "platform/base/Format.h"
#include "platform/base/Logger.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"
#include "platform/net/HttpServer.h"

namespace {

using Clock = std::chrono::steady_clock;

double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

// The file resource, timing each request it handles on the loop.
class TimedHandler : public FileResourceHandler {
 public:
  using FileResourceHandler::FileResourceHandler;
  struct Held {
    double wallMs = 0, cpuMs = 0;
  };
  void handleRequest(net::HttpConnection& connection) override {
    const Clock::time_point start = Clock::now();
    const double cpuStart = threadCpuMs();
    FileResourceHandler::handleRequest(connection);
    std::lock_guard lock(mutex_);
    last_ = {std::chrono::duration<double, std::milli>(Clock::now() - start).count(), threadCpuMs() - cpuStart};
  }
  Held takeLast() {
    std::lock_guard lock(mutex_);
    return std::exchange(last_, Held{});
  }

 private:
  std::mutex mutex_;
  Held last_;  // guarded by mutex_
};

// The page's server over a library of `entries` entries, on its own loop.
class PageServer {
 public:
  explicit PageServer(int entries) {
    char pattern[] = "/tmp/petrel-page-bench-XXXXXX";
    home_ = ::mkdtemp(pattern);
    paths_ = base::AppPaths::underHome(home_);
    paths_.createAll();
    base::AppPaths::setCurrent(paths_);
    defaults_ = std::make_unique<base::UserDefaults>(paths_.defaultsFile());
    DataHelper::setUserDefaults(defaults_.get());
    for (int i = 0; i < entries; ++i) {
      const std::string folder = paths_.documents + base::stringWithFormat("/folder %03d", i / 100);
      if (i % 100 == 0) std::filesystem::create_directory(folder);
      std::ofstream(folder + base::stringWithFormat("/clip %05d.mkv", i)) << "x";
    }
    std::atomic<bool> ready{false};
    thread_ = std::thread([this, &ready] {
      base::RunLoop loop;
      loop.makeMain();
      auto documents = std::make_shared<net::DocumentsFolder>(LibraryDocuments::make());
      DocumentsFileDelegate delegate(documents);
      net::HttpServer server;
      server.setPort(0);
      server.setUploadsFolder(paths_.uploads);
      handler_ = std::make_shared<TimedHandler>(&delegate);
      server.setHandler(handler_);
      server.start();
      port_ = server.port();
      loop_ = &loop;
      ready = true;
      loop.run();
      server.stop();
      loop_ = nullptr;
    });
    while (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ~PageServer() {
    if (base::RunLoop* loop = loop_.load()) loop->stop();
    if (thread_.joinable()) thread_.join();
    DataHelper::setUserDefaults(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
  }

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  const std::string& documents() const { return paths_.documents; }
  // How long the last request held the loop.
  TimedHandler::Held takeLast() { return handler_->takeLast(); }

 private:
  std::string home_;
  base::AppPaths paths_;
  std::unique_ptr<base::UserDefaults> defaults_;
  std::thread thread_;
  std::atomic<base::RunLoop*> loop_{nullptr};
  uint16_t port_ = 0;
  std::shared_ptr<TimedHandler> handler_;  // made before ready, then read only
};

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

int run(const std::string& command) { return std::system(command.c_str()); }

}  // namespace

static void BM_PageDeleteIn10kLibrary(benchmark::State& state) {
  base::Logger::setLevel(base::LogLevel::Warn);
  PageServer page(10000);
  run("curl -sS -o /dev/null " + page.url("/files"));  // the page's first list
  std::vector<double> deleteWall, deleteCpu, listWall, listCpu;
  int round = 0;
  for (auto _ : state) {
    const std::string name = std::to_string(round++);
    std::ofstream(page.documents() + "/victim " + name + ".mkv") << "v";
    if (run("curl -sS -f -o /dev/null -d _method=delete '" + page.url("/files/victim%20" + name + ".mkv") + "'") != 0) {
      state.SkipWithError("delete failed");
      break;
    }
    const TimedHandler::Held deleted = page.takeLast();
    if (run("curl -sS -f -o /dev/null " + page.url("/files")) != 0) {
      state.SkipWithError("list failed");
      break;
    }
    const TimedHandler::Held listed = page.takeLast();
    deleteWall.push_back(deleted.wallMs);
    deleteCpu.push_back(deleted.cpuMs);
    listWall.push_back(listed.wallMs);
    listCpu.push_back(listed.cpuMs);
  }
  state.counters["delete_ms"] = median(deleteWall);
  state.counters["delete_cpu_ms"] = median(deleteCpu);
  state.counters["list_ms"] = median(listWall);
  state.counters["list_cpu_ms"] = median(listCpu);
  state.counters["delete_and_list_max_ms"] = [&] {
    double worst = 0;
    for (size_t i = 0; i < deleteWall.size(); ++i) worst = std::max(worst, deleteWall[i] + listWall[i]);
    return worst;
  }();
}
BENCHMARK(BM_PageDeleteIn10kLibrary)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
