#pragma once

#include "tests/network/upnp/StubServer.h"

namespace upnptest {

// content_directory_stub.py: Browse answers made by hand.
class ContentDirectoryStub : public StubServer {
 public:
  ContentDirectoryStub() : StubServer("content_directory_stub.py") {}
  std::string controlURL() const { return url("/ctl"); }
};

}  // namespace upnptest
