#pragma once

#include <chrono>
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
  // The system's interpreter when there is one: a version manager's shim
  // in front of it costs seconds on a loaded machine.
  static std::string python();
  // How long a child may take to say it listens: generous, for loaded machines.
  static constexpr std::chrono::seconds kStartLimit{30};

 private:
  std::unique_ptr<Subprocess> server_;
  int port_ = 0;
  std::string error_;
};

}  // namespace testsupport
