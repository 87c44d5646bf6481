#pragma once

#include <memory>
#include <string>

#include "tests/support/Subprocess.h"
#include "tests/support/TempDir.h"

namespace testsupport {

// nginx with its WebDAV modules on 127.0.0.1, serving a folder of the test's
// own behind Basic authentication, with a configuration and logs in a
// private temporary folder. Stopped when the object goes away.
class WebDavServer {
 public:
  WebDavServer(std::string user, const std::string& password);
  ~WebDavServer();
  WebDavServer(const WebDavServer&) = delete;
  WebDavServer& operator=(const WebDavServer&) = delete;

  // False, with the reason in error(), when nginx could not start.
  bool started() const { return port_ > 0; }
  const std::string& error() const { return error_; }
  // The served folder; make files and folders in it.
  std::string root() const { return work_.file("root"); }
  int port() const { return port_; }
  // "http://127.0.0.1:PORT" + path
  std::string url(const std::string& path) const;
  // The server's access log: one line per request, "STATUS METHOD URI".
  std::string accessLog() const;

 private:
  bool tryStart(int port);

  TempDir work_;
  std::unique_ptr<Subprocess> nginx_;
  int port_ = 0;
  std::string error_;
};

}  // namespace testsupport
