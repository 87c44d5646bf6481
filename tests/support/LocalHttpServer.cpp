/*
 * Runs Python's http.server as a child on port 0, so the system picks a free port, then reads that
 * port from the child's output. When no port is found, port_ stays 0 and error_ says why.
 */
#include "tests/support/LocalHttpServer.h"

#include <filesystem>
#include <regex>

#include "tests/support/Deadline.h"

namespace testsupport {

LocalHttpServer::LocalHttpServer(const std::string& folder) {
  server_ = std::make_unique<Subprocess>(
      std::vector<std::string>{python(), "-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", folder});
  if (!server_->started()) {
    error_ = "python3 did not start";
    return;
  }
  const std::regex served("port ([0-9]+)");
  // With -u the banner naming the port is written unbuffered. The wait ends on a match or after
  // kStartLimit.
  Deadline(kStartLimit).waitFor([&] { return std::regex_search(server_->out(), served); });
  const std::string out = server_->out();
  std::smatch m;
  if (std::regex_search(out, m, served))
    port_ = std::stoi(m[1]);
  else
    error_ = "http.server printed no port: " + server_->err();
}

std::string LocalHttpServer::python() {
  return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

std::string LocalHttpServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/" + path;
}

}  // namespace testsupport
