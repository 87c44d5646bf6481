#pragma once

#include <string>

namespace testsupport {

// A listening socket on 127.0.0.1 that never answers: the kernel completes
// connections into its backlog and nobody reads a request. For tests of
// clients that must give up in bounded time.
class SilentServer {
 public:
  SilentServer();
  ~SilentServer();
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:PORT" + path
  std::string url(const std::string& path = "/x.mp4") const;

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace testsupport
