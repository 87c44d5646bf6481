#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "tests/support/Subprocess.h"

namespace upnptest {

// content_directory_stub.py on 127.0.0.1, on a port of its own choosing;
// stopped when the object goes away.
class ContentDirectoryStub {
 public:
  ContentDirectoryStub() {
    stub_ = std::make_unique<testsupport::Subprocess>(
        std::vector<std::string>{"python3", PETREL_TEST_SOURCE_DIR "/content_directory_stub.py"});
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (port_ == 0 && std::chrono::steady_clock::now() < limit && !stub_->wait(std::chrono::milliseconds(20))) {
      const std::string out = stub_->out();
      if (out.find('\n') != std::string::npos) port_ = std::stoi(out);
    }
  }
  bool started() const { return port_ > 0; }
  std::string error() const { return stub_->err(); }
  std::string controlURL() const { return "http://127.0.0.1:" + std::to_string(port_) + "/ctl"; }

 private:
  std::unique_ptr<testsupport::Subprocess> stub_;
  int port_ = 0;
};

}  // namespace upnptest
