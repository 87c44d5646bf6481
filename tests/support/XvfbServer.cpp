#include "tests/support/XvfbServer.h"

#include <chrono>
#include <thread>

namespace testsupport {

XvfbServer::XvfbServer() {
  // -displayfd 1: Xvfb writes the display number it chose to standard output
  // once it accepts connections.
  server_ = std::make_unique<Subprocess>(
      std::vector<std::string>{"Xvfb", "-displayfd", "1", "-screen", "0", "1024x1024x24", "-nolisten", "tcp"});
  if (!server_->started()) return;
  for (int i = 0; i < 200; ++i) {
    const std::string out = server_->out();
    if (const auto nl = out.find('\n'); nl != std::string::npos) {
      display_ = ":" + out.substr(0, nl);
      return;
    }
    if (server_->wait(std::chrono::milliseconds(0))) return;  // it exited
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
}

}  // namespace testsupport
