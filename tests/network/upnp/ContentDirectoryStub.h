#pragma once

#include <memory>

#include "tests/network/upnp/PrivateNetwork.h"
#include "tests/network/upnp/StubServer.h"

namespace upnptest {

// content_directory_stub.py: a media server on the private network whose
// Browse answers are made by hand.
class ContentDirectoryStub : public StubServer {
 public:
  static constexpr char kUdn[] = "uuid:5e0e0000-0000-4000-8000-0000000057b0";

  ContentDirectoryStub() : StubServer("content_directory_stub.py", {kServerAddress}) {}
  static std::shared_ptr<const upnp::Device> found() { return foundDevice(kUdn); }
};

}  // namespace upnptest
