#pragma once

#include <chrono>
#include <memory>
#include <thread>

#include "platform/upnp/ControlPoint.h"
#include "tests/network/upnp/PrivateNetwork.h"
#include "tests/network/upnp/StubServer.h"

namespace upnptest {

// content_directory_stub.py: a media server on the private network whose
// Browse answers are made by hand.
class ContentDirectoryStub : public StubServer {
 public:
  static constexpr char kUdn[] = "uuid:5e0e0000-0000-4000-8000-0000000057b0";

  ContentDirectoryStub() : StubServer("content_directory_stub.py", {kServerAddress}) {}
  // The stub as the control point found it, or null when it was not found
  // within `limit`.
  static std::shared_ptr<const upnp::Device> found(std::chrono::milliseconds limit = std::chrono::seconds(15)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    do {
      for (const auto& device : upnp::ControlPoint::shared().deviceDatabase().rootDevices())
        if (device->UDN == kUdn) return device;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < end);
    return nullptr;
  }
};

}  // namespace upnptest
