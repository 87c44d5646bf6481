#pragma once

#include <memory>
#include <string>

#include "tests/support/Subprocess.h"

namespace testsupport {

// `python3 -m http.server` on 127.0.0.1 at a free port, serving `folder`.
class LocalHttpServer {
 public:
  explicit LocalHttpServer(const std::string& folder);
  bool started() const { return port_ > 0; }
  int port() const { return port_; }
  std::string url(const std::string& path) const;
  const std::string& error() const { return error_; }

 private:
  std::unique_ptr<Subprocess> server_;
  int port_ = 0;
  std::string error_;
};

}  // namespace testsupport
