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
  // A start takes a fraction of a second on an idle machine and over 15 s
  // on a loaded one: the limit only stops a server that never answers.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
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
