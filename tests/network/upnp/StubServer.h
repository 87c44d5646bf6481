#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "tests/support/Subprocess.h"

namespace upnptest {

// A Python stand-in from this folder serving HTTP on 127.0.0.1, on a port
// of its own choosing that it prints first; stopped when the object goes away.
class StubServer {
 public:
  explicit StubServer(const std::string& script, const std::vector<std::string>& args = {}) {
    std::vector<std::string> argv{"python3", std::string(PETREL_TEST_SOURCE_DIR "/") + script};
    argv.insert(argv.end(), args.begin(), args.end());
    stub_ = std::make_unique<testsupport::Subprocess>(argv);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (port_ == 0 && std::chrono::steady_clock::now() < limit && !stub_->wait(std::chrono::milliseconds(20))) {
      const std::string out = stub_->out();
      if (out.find('\n') != std::string::npos) port_ = std::stoi(out);
    }
  }
  bool started() const { return port_ > 0; }
  std::string error() const { return stub_->err(); }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  int port() const { return port_; }

 private:
  std::unique_ptr<testsupport::Subprocess> stub_;
  int port_ = 0;
};

}  // namespace upnptest
