#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/support/Subprocess.h"

namespace testsupport {

// A private X server for tests that open real windows. Xvfb picks a free
// display number itself and reports it, so parallel tests never collide.
// The server stops when the object goes away.
class XvfbServer {
 public:
  // One screen of 1024x1024 unless told: each screen "WxHxDEPTH", joined
  // into one desktop of several heads with `xinerama`.
  explicit XvfbServer(std::vector<std::string> screens = {"1024x1024x24"}, bool xinerama = false);
  bool running() const { return !display_.empty(); }
  // ":N", for DISPLAY.
  const std::string& display() const { return display_; }
  std::string log() const { return server_ ? server_->err() : std::string(); }

 private:
  std::unique_ptr<Subprocess> server_;
  std::string display_;
};

}  // namespace testsupport
