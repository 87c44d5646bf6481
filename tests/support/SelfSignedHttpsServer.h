#pragma once

#include <memory>
#include <string>

#include "tests/support/Subprocess.h"
#include "tests/support/TempDir.h"

namespace testsupport {

// An HTTPS server on 127.0.0.1 that serves a folder with a certificate it
// signed itself, which no system authority vouches for. For tests that
// clients verify their peers. Stopped when the object goes away.
class SelfSignedHttpsServer {
 public:
  explicit SelfSignedHttpsServer(std::string folder);
  SelfSignedHttpsServer(const SelfSignedHttpsServer&) = delete;
  SelfSignedHttpsServer& operator=(const SelfSignedHttpsServer&) = delete;

  // False (with the reason in error()) when the server could not start.
  bool started() const { return port_ > 0; }
  const std::string& error() const { return error_; }
  // "https://127.0.0.1:PORT" + path
  std::string url(const std::string& path) const;

 private:
  TempDir keys_;
  std::unique_ptr<Subprocess> server_;
  int port_ = 0;
  std::string error_;
};

}  // namespace testsupport
