// The upload server against nginx on loopback, same run, same 1 GiB file:
// an upload (curl -F to /files; curl -T to an nginx WebDAV location) and a
// download (GET to /dev/null). Run with --benchmark_repetitions=5 for a
// median; bytes per second are reported as each run's throughput.
//   build/dev/bench/petrel_bench --benchmark_filter=Upload --benchmark_repetitions=5
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "network/DocumentsFileDelegate.h"
#include "network/FileResourceHandler.h"
#include "platform/base/RunLoop.h"
#include "platform/net/DocumentsFolder.h"
#include "platform/net/HttpServer.h"

namespace {

// Every transfer moves exactly this many bytes (1 GiB), and timedCurl multiplies it by the
// iteration count to report throughput.
constexpr uint64_t kFileSize = 1ull << 30;

// Binds a loopback socket to port 0 so the kernel picks a free port, reads back the port it chose,
// then closes the socket; the port is only known to be free at that moment and is handed to nginx
// afterwards.
uint16_t freePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

// Returns std::system's status; callers treat 0 as success, and the curl commands pass -f so an
// HTTP error status also comes back non-zero.
int run(const std::string& command) { return std::system(command.c_str()); }

// Both servers over one scratch folder, made once for the whole run.
class Peers {
 public:
  // A function-local static: the scratch folder, the 1 GiB file and both servers are built by the
  // first benchmark that calls get, shared by every later one, and torn down at program exit.
  static Peers& get() {
    static Peers peers;
    return peers;
  }

  std::string dir;
  std::string source;  // the 1 GiB file the clients send
  // nginxPort stays 0 and nginxUp false when nginx is not installed; the nginx benchmarks check
  // nginxUp before using either.
  uint16_t petrelPort = 0, nginxPort = 0;
  bool nginxUp = false;

  std::string petrelUrl(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(petrelPort) + path;
  }
  std::string nginxUrl(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(nginxPort) + path; }

 private:
  // mkdtemp fills in the XXXXXX of the local array, and the path is copied into dir before the
  // array goes away. Documents and Uploads serve the upload server, www/dav is the nginx WebDAV
  // location, and each server gets its own copy of movie.bin to download.
  Peers() {
    char pattern[] = "/tmp/petrel-upload-bench-XXXXXX";
    dir = ::mkdtemp(pattern);
    for (const char* sub : {"/Documents", "/Uploads", "/www", "/www/dav", "/nginx"}) ::mkdir((dir + sub).c_str(), 0755);
    // Real bytes, not a sparse file, so both servers read and write the same.
    source = dir + "/source.bin";
    run("head -c " + std::to_string(kFileSize) + " /dev/urandom > " + source);
    run("cp " + source + " " + dir + "/Documents/movie.bin");
    run("cp " + source + " " + dir + "/www/dav/movie.bin");
    startPetrel();
    startNginx();
  }

  // Stopping the loop through the atomic pointer lets the server thread leave loop.run() and stop
  // its server; only after the join are nginx signalled and reaped and the folder removed.
  ~Peers() {
    if (base::RunLoop* loop = loop_.load()) loop->stop();
    if (thread_.joinable()) thread_.join();
    if (nginxPid_ > 0) {
      ::kill(nginxPid_, SIGTERM);
      ::waitpid(nginxPid_, nullptr, 0);
    }
    run("rm -rf " + dir);
  }

  // The loop, delegate and server live on the server thread's stack, so they exist only while
  // loop.run() keeps that thread inside the lambda. The lambda stops touching the local ready
  // after setting it, and this call does not return before then.
  void startPetrel() {
    std::atomic<bool> ready{false};
    thread_ = std::thread([this, &ready] {
      base::RunLoop loop;
      loop.makeMain();
      loop_ = &loop;
      auto documents = std::make_shared<net::DocumentsFolder>(dir + "/Documents", dir + "/Uploads");
      DocumentsFileDelegate delegate(documents);
      net::HttpServer server;
      // Port 0 lets the server pick its own port; port() after start() reads the one it got, and
      // it is stored before ready is set so the caller sees it.
      server.setPort(0);
      server.setUploadsFolder(dir + "/Uploads");
      server.setHandler(std::make_shared<FileResourceHandler>(&delegate));
      server.start();
      petrelPort = server.port();
      ready = true;
      loop.run();
      server.stop();
      loop_ = nullptr;
    });
    while (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }

  void startNginx() {
    // Without an executable nginx at this path nothing is started, nginxUp stays false and the
    // nginx benchmarks end with an error.
    if (::access("/usr/sbin/nginx", X_OK) != 0) return;
    nginxPort = freePort();
    const std::string n = dir + "/nginx";
    // daemon off and master_process off keep nginx in the forked process itself, so the pid kept
    // here is the one the destructor signals; every log and temp path lies inside the scratch
    // folder, client_max_body_size 0 lifts the body limit for the 1 GiB PUT, and the dav location
    // accepts PUT.
    std::ofstream conf(n + "/nginx.conf");
    conf << "daemon off; master_process off; worker_processes 1; error_log " << n << "/error.log; pid " << n
         << "/nginx.pid;\nevents { worker_connections 64; }\nhttp {\n  access_log off; sendfile on;\n"
         << "  client_body_temp_path " << n << "/body; proxy_temp_path " << n << "/proxy; fastcgi_temp_path " << n
         << "/fastcgi; uwsgi_temp_path " << n << "/uwsgi; scgi_temp_path " << n << "/scgi;\n"
         << "  server { listen 127.0.0.1:" << nginxPort << "; root " << dir << "/www; client_max_body_size 0;\n"
         << "    location /dav/ { dav_methods PUT DELETE; create_full_put_path on; } }\n}\n";
    conf.close();
    nginxPid_ = ::fork();
    // execl returns only on failure; _exit(127) then ends the child without running exit handlers
    // or static destructors such as the Peers instance.
    if (nginxPid_ == 0) {
      ::execl("/usr/sbin/nginx", "nginx", "-p", n.c_str(), "-c", (n + "/nginx.conf").c_str(), nullptr);
      ::_exit(127);
    }
    // Up to 200 tries 10 ms apart (about 2 s), each asking for the first byte of movie.bin;
    // nginxUp turns true at the first curl that succeeds.
    for (int i = 0; i < 200 && !nginxUp; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      nginxUp = run("curl -s -o /dev/null " + nginxUrl("/dav/movie.bin") + " -r 0-0") == 0;
    }
  }

  std::thread thread_;
  std::atomic<base::RunLoop*> loop_{nullptr};
  pid_t nginxPid_ = -1;
};

// One curl per iteration; a failing status ends the loop with an error. Cleanup runs with the
// timer paused, so deleting the uploaded file is not timed.
void timedCurl(benchmark::State& state, const std::string& args, const std::string& cleanup) {
  for (auto _ : state) {
    if (run("curl -sS -f -o /dev/null " + args) != 0) {
      state.SkipWithError("curl failed");
      break;
    }
    state.PauseTiming();
    if (!cleanup.empty()) run(cleanup);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

void BM_UploadPetrel(benchmark::State& state) {
  Peers& p = Peers::get();
  // The form field is newfile with the name up.bin; the cleanup glob removes any file in Documents
  // whose name starts with up and ends in .bin.
  timedCurl(state, "-F 'newfile=@" + p.source + ";filename=up.bin' " + p.petrelUrl("/files"),
            "rm -f " + p.dir + "/Documents/up*.bin");
}

void BM_UploadNginx(benchmark::State& state) {
  Peers& p = Peers::get();
  // Returning right after SkipWithError means the state loop never runs.
  if (!p.nginxUp) return state.SkipWithError("nginx is not available");
  timedCurl(state, "-T " + p.source + " " + p.nginxUrl("/dav/up.bin"), "rm -f " + p.dir + "/www/dav/up.bin");
}

void BM_DownloadPetrel(benchmark::State& state) {
  Peers& p = Peers::get();
  timedCurl(state, p.petrelUrl("/files/movie.bin"), "");
}

void BM_DownloadNginx(benchmark::State& state) {
  Peers& p = Peers::get();
  if (!p.nginxUp) return state.SkipWithError("nginx is not available");
  timedCurl(state, p.nginxUrl("/dav/movie.bin"), "");
}

// One transfer per repetition, timed by wall clock, since the work happens in curl's child process
// and the server rather than on this thread.
BENCHMARK(BM_UploadPetrel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_UploadNginx)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_DownloadPetrel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_DownloadNginx)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
