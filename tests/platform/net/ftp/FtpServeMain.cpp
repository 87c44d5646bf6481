// An FTP server in a process of its own, for tests that kill the server
// side: serves ROOT on 127.0.0.1 and a port the system chooses, and prints
// "pid P port N" once it listens.
//
//   petrel_ftp_serve ROOT [--starve-descriptors]
//
// --starve-descriptors takes every free descriptor once listening, as other
// parts of a busy program may, and gives them back on SIGUSR1.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/RunLoop.h"
#include "platform/base/SignalWatcher.h"
#include "platform/base/UniqueFd.h"
#include "platform/net/FtpServer.h"

namespace {

// Every free descriptor, under a small limit so that taking them is quick.
std::vector<base::UniqueFd> takeEveryDescriptor() {
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 256);
  setrlimit(RLIMIT_NOFILE, &limit);
  std::vector<base::UniqueFd> taken;
  while (true) {
    base::UniqueFd fd(open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (!fd) break;
    taken.push_back(std::move(fd));
  }
  return taken;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s ROOT [--starve-descriptors]\n", argv[0]);
    return 2;
  }
  const bool starve = argc > 2 && std::strcmp(argv[2], "--starve-descriptors") == 0;
  signal(SIGPIPE, SIG_IGN);
  base::RunLoop loop;
  std::vector<base::UniqueFd> taken;
  base::SignalWatcher release(loop, {SIGUSR1}, [&taken](int) { taken.clear(); });
  net::FtpServer::Options options;
  options.port = 0;
  options.bindAddress = "127.0.0.1";
  options.root = argv[1];
  options.commandTablePath = FTP_COMMAND_TABLE;
  std::string error;
  std::unique_ptr<net::FtpServer> server = net::FtpServer::start(loop, options, &error);
  if (!server) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  if (starve) taken = takeEveryDescriptor();
  std::printf("pid %d port %u\n", static_cast<int>(getpid()), server->port());
  std::fflush(stdout);
  loop.run();
  return 0;
}
