#include "tests/support/XvfbServer.h"

#include <chrono>
#include <thread>

namespace testsupport {

XvfbServer::XvfbServer(std::vector<std::string> screens, bool xinerama) {
  // -displayfd 1: Xvfb writes the display number it chose to standard output
  // once it accepts connections.
  std::vector<std::string> argv{"Xvfb", "-displayfd", "1", "-nolisten", "tcp"};
  if (xinerama) argv.push_back("+xinerama");
  for (size_t i = 0; i < screens.size(); ++i) argv.insert(argv.end(), {"-screen", std::to_string(i), screens[i]});
  server_ = std::make_unique<Subprocess>(argv);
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
