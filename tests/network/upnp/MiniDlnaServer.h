#pragma once

#include <memory>
#include <string>

#include "tests/support/Subprocess.h"
#include "tests/support/TempDir.h"

namespace upnptest {

// A minidlna media server on loopback, serving `mediaDir`, with a name, a
// UDN and a port of its own. stop() ends it the polite way (it says
// goodbye to the network); the destructor kills what is left.
class MiniDlnaServer {
 public:
  MiniDlnaServer(const std::string& name, const std::string& uuid, int port, const std::string& mediaDir);
  ~MiniDlnaServer();

  bool started() const;
  const std::string& udn() const { return udn_; }
  // SIGTERM, then a bounded wait for the exit.
  bool stop();
  std::string log() const;

 private:
  testsupport::TempDir dir_;
  std::string udn_;
  int port_;
  std::unique_ptr<testsupport::Subprocess> process_;
};

}  // namespace upnptest
