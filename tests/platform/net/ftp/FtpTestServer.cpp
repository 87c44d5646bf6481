/*
 * Runs an FTP server on a thread with its own run loop. The server is built, run and destroyed on
 * that thread, while the destructor only stops the loop and joins.
 */
#include "tests/platform/net/ftp/FtpTestServer.h"

#include <future>

namespace testsupport {

FtpTestServer::FtpTestServer(const std::string& root, const net::FtpAccessRules* rules,
                             std::chrono::milliseconds idleLimit) {
  std::promise<void> ready;
  thread_ = std::thread([&, root, rules] {
    base::RunLoop loop;
    net::FtpServer::Options options;
    options.port = 0;
    options.bindAddress = "127.0.0.1";
    options.root = root;
    options.rules = rules;
    options.notify = this;
    options.idleLimit = idleLimit;
    std::unique_ptr<net::FtpServer> server = net::FtpServer::start(loop, options, &error_);
    if (server) port_ = server->port();
    loop_ = &loop;
    ready.set_value();
    if (server) loop.run();
    server.reset();
  });
  ready.get_future().wait();
  // A failed start leaves port_ at 0 and lets the thread end without running the loop, so it is
  // joined here and the destructor then finds nothing joinable.
  if (!running()) thread_.join();
}

FtpTestServer::~FtpTestServer() {
  if (thread_.joinable()) {
    loop_->stop();
    thread_.join();
  }
}

}  // namespace testsupport
