// FTP uploads (STOR) and downloads (RETR) of one large file on loopback,
// through curl, against our server and against vsftpd in the same run.
// Run: petrel_bench --benchmark_filter=Ftp --benchmark_repetitions=5
// (PETREL_FTP_BENCH_MIB sets the file size; 1024 by default). Goal: STOR at
// 0.8 and RETR at 0.9 of vsftpd's throughput or better; compare medians.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "platform/base/RunLoop.h"
#include "platform/net/FtpServer.h"

namespace {

namespace fs = std::filesystem;

// The file size in bytes: PETREL_FTP_BENCH_MIB is read as a decimal count of MiB and shifted left
// by 20, so "64" gives 67,108,864 bytes; when it is unset, 1024 MiB.
uint64_t fileBytes() {
  const char* mib = std::getenv("PETREL_FTP_BENCH_MIB");
  return (mib ? std::strtoull(mib, nullptr, 10) : 1024) << 20;
}

// A scratch folder with the file to send, made once.
struct Scratch {
  // Fills one 1 MiB block with a byte pattern computed from each index, then writes that block
  // fileBytes() >> 20 times, so the file is exactly fileBytes() long.
  Scratch() {
    char name[] = "/tmp/petrel-ftpbench-XXXXXX";
    dir = mkdtemp(name);
    source = dir + "/source.bin";
    std::ofstream out(source, std::ios::binary);
    std::string block(1 << 20, '\0');
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 2654435761u) >> 13);
    for (uint64_t i = 0; i < fileBytes() >> 20; ++i)
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
  ~Scratch() { fs::remove_all(dir); }
  std::string dir, source;
};

// A function-local static: it is built on the first call, which comes before any timed loop,
// shared by all four benchmarks, and its folder is removed at process exit.
Scratch& scratch() {
  static Scratch s;
  return s;
}

// Our server on a loop of its own thread, serving `root`.
class OurServer {
 public:
  // Blocks until the loop thread sends the bound port through the promise; loop_ is set before
  // that, so the destructor can stop the loop. A port of 0 means the server did not start, and the
  // thread returned without running the loop.
  explicit OurServer(const std::string& root) {
    std::promise<uint16_t> ready;
    thread_ = std::thread([&] {
      base::RunLoop loop;
      net::FtpServer::Options options;
      options.port = 0;
      options.bindAddress = "127.0.0.1";
      options.root = root;
      auto server = net::FtpServer::start(loop, options);
      loop_ = &loop;
      ready.set_value(server ? server->port() : 0);
      if (server) loop.run();
    });
    port = ready.get_future().get();
  }
  // join waits for the loop thread to return, which destroys that thread's local server and loop.
  ~OurServer() {
    if (port) loop_->stop();
    thread_.join();
  }
  uint16_t port = 0;

 private:
  base::RunLoop* loop_ = nullptr;
  std::thread thread_;
};

// vsftpd with anonymous uploads into root/up, in the foreground.
class Vsftpd {
 public:
  // The anonymous root is made read-only and uploads go to root/up, which is why the vsftpd
  // benchmarks use the remote folder /up.
  explicit Vsftpd(const std::string& dir) {
    fs::create_directories(dir + "/root/up");
    fs::create_directories(dir + "/empty");
    chmod((dir + "/root").c_str(), 0555);
    chmod((dir + "/root/up").c_str(), 0777);
    // A port taken from the process id, in 20000 to 39999: pid 12345 gives 32345.
    port = static_cast<uint16_t>(20000 + getpid() % 20000);
    const std::string conf = dir + "/vsftpd.conf";
    // background=NO keeps vsftpd running as the forked child, so the destructor's SIGTERM and
    // waitpid reach the server itself.
    std::ofstream(conf) << "listen=YES\nlisten_address=127.0.0.1\nlisten_port=" << port
                        << "\nbackground=NO\nanonymous_enable=YES\nlocal_enable=NO\nwrite_enable=YES\n"
                           "anon_upload_enable=YES\nanon_other_write_enable=YES\nno_anon_password=YES\n"
                           "anon_root="
                        << dir << "/root\nsecure_chroot_dir=" << dir
                        << "/empty\nftp_username=ftp\nseccomp_sandbox=NO\nanon_umask=022\n"
                           "xferlog_enable=NO\npasv_enable=YES\n";
    pid_ = fork();
    // In the child, a failed exec exits with 127; the parent sees this only as curl failing.
    if (pid_ == 0) {
      execl("/usr/sbin/vsftpd", "vsftpd", conf.c_str(), nullptr);
      _exit(127);
    }
    // Gives the child 300 ms to start listening before the first curl.
    usleep(300000);
  }
  ~Vsftpd() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  uint16_t port = 0;

 private:
  pid_t pid_ = -1;
};

// Runs curl in passive mode as the anonymous user, with its output thrown away; it returns true
// only when the shell reports exit status 0.
bool curl(const std::string& args) {
  const std::string command = "curl -sS --ftp-pasv -u anonymous:x " + args + " > /dev/null";
  return std::system(command.c_str()) == 0;
}

// For a download, the file is first uploaded once, outside the timed loop. Each iteration is one
// whole transfer, and bytes processed is iterations times the file size, so with one iteration the
// reported rate is that one file's throughput.
void transfer(benchmark::State& state, uint16_t port, const std::string& remoteDir, const std::string& localDir,
              bool upload) {
  const std::string url = "ftp://127.0.0.1:" + std::to_string(port) + remoteDir + "/bench.bin";
  if (!upload && !curl("-T " + scratch().source + " " + url)) state.SkipWithError("seeding the download failed");
  for (auto _ : state) {
    const bool ok = upload ? curl("-T " + scratch().source + " " + url) : curl("-o " + localDir + "/back.bin " + url);
    if (!ok) state.SkipWithError("curl failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fileBytes()));
}

void BM_FtpStorOurs(benchmark::State& state) {
  const std::string root = scratch().dir + "/ours";
  fs::create_directories(root);
  OurServer server(root);
  transfer(state, server.port, "", scratch().dir, true);
  fs::remove_all(root);
}

void BM_FtpStorVsftpd(benchmark::State& state) {
  // Skipped rather than run when /usr/sbin/vsftpd cannot be executed.
  if (access("/usr/sbin/vsftpd", X_OK) != 0) return state.SkipWithError("vsftpd is not installed");
  Vsftpd server(scratch().dir + "/vsftpd");
  transfer(state, server.port, "/up", scratch().dir, true);
  fs::remove_all(scratch().dir + "/vsftpd");
}

void BM_FtpRetrOurs(benchmark::State& state) {
  const std::string root = scratch().dir + "/ours";
  fs::create_directories(root);
  OurServer server(root);
  transfer(state, server.port, "", scratch().dir, false);
  fs::remove_all(root);
}

void BM_FtpRetrVsftpd(benchmark::State& state) {
  if (access("/usr/sbin/vsftpd", X_OK) != 0) return state.SkipWithError("vsftpd is not installed");
  Vsftpd server(scratch().dir + "/vsftpd");
  transfer(state, server.port, "/up", scratch().dir, false);
  fs::remove_all(scratch().dir + "/vsftpd");
}

BENCHMARK(BM_FtpStorOurs)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FtpStorVsftpd)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FtpRetrOurs)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FtpRetrVsftpd)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
