#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/base/RunLoop.h"
#include "platform/net/FtpServer.h"
#include "platform/net/FtpServerDelegate.h"

namespace testsupport {

// An FTP server on 127.0.0.1 and a port the system chooses, turning on a
// run loop of its own thread, so a test can run real clients against it
// while it waits.
class FtpTestServer : public net::FtpServerDelegate {
 public:
  // `rules` may be null; it must outlive the server.
  FtpTestServer(const std::string& root, const net::FtpAccessRules* rules,
                std::chrono::milliseconds idleLimit = std::chrono::minutes(10));
  ~FtpTestServer() override;

  bool running() const { return port_ != 0; }
  uint16_t port() const { return port_; }
  std::string error() const { return error_; }
  int changes() const { return changes_.load(); }

  void didReceiveFileListChanged() override { ++changes_; }

 private:
  base::RunLoop* loop_ = nullptr;
  std::thread thread_;
  std::atomic<uint16_t> port_{0};
  std::string error_;
  std::atomic<int> changes_{0};
};

}  // namespace testsupport
