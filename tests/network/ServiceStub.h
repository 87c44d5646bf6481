#pragma once

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/Subprocess.h"
#include "tests/support/TempDir.h"

namespace testsupport {

// The web-service stand-in (service_stub.py) on 127.0.0.1 on a port of its
// own choosing; stopped when the object goes away.
class ServiceStub {
 public:
  ServiceStub() {
    server_ = std::make_unique<Subprocess>(
        std::vector<std::string>{"python3", PETREL_TEST_SOURCE_DIR "/service_stub.py", dir_.path()});
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (port_ == 0 && std::chrono::steady_clock::now() < limit && !server_->wait(std::chrono::milliseconds(20))) {
      const std::string out = server_->out();
      if (out.find('\n') != std::string::npos) port_ = std::stoi(out);
    }
  }
  bool started() const { return port_ > 0; }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/VaraVuvar.svc/iPhone/"; }

  // The next answers: `body` in `pieces` with `gap` seconds between them.
  void reply(const std::string& body, int pieces = 1, double gap = 0) {
    writeFile(dir_.file("reply.json"), nlohmann::json{{"body", body}, {"pieces", pieces}, {"gap", gap}}.dump());
  }
  void hang() { writeFile(dir_.file("reply.json"), R"({"hang": true})"); }

  // The requests received so far: {"path", "body", "type"} each.
  std::vector<nlohmann::json> requests() const {
    std::vector<nlohmann::json> out;
    const std::string log = readFile(dir_.file("requests.log"));
    size_t start = 0;
    for (size_t nl; (nl = log.find('\n', start)) != std::string::npos; start = nl + 1)
      out.push_back(nlohmann::json::parse(log.substr(start, nl - start)));
    return out;
  }

 private:
  TempDir dir_;
  std::unique_ptr<Subprocess> server_;
  int port_ = 0;
};

}  // namespace testsupport
