#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/upnp/ControlPoint.h"
#include "tests/support/Subprocess.h"

namespace upnptest {

// A Python stand-in from this folder serving HTTP on the address its
// arguments give, on a port of its own choosing that it prints first;
// stopped when the object goes away.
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
  int port() const { return port_; }

 private:
  std::unique_ptr<testsupport::Subprocess> stub_;
  int port_ = 0;
};

// The device of that UDN as the control point found it, or null when it
// was not found within `limit`.
inline std::shared_ptr<const upnp::Device> foundDevice(const std::string& udn,
                                                       std::chrono::milliseconds limit = std::chrono::seconds(15)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  do {
    for (const auto& device : upnp::ControlPoint::shared().deviceDatabase().rootDevices())
      if (device->UDN == udn) return device;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < end);
  return nullptr;
}

}  // namespace upnptest
