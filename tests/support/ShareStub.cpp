/*
 * Runs share_stub.py on a temporary folder that holds both the files to serve and requests.log.
 * put() adds files, requests() reads that log line by line, and forget() deletes it so later
 * checks see only newer requests.
 */
#include "tests/support/ShareStub.h"

#include <chrono>
#include <filesystem>
#include <sstream>

namespace testsupport {

using namespace std::chrono_literals;

ShareStub::ShareStub(const std::string& user, const std::string& password) {
  server_ = std::make_unique<Subprocess>(std::vector<std::string>{
      "python3", PETREL_SOURCE_DIR "/tests/support/share_stub.py", dir_.path(), user, password});
  const auto limit = std::chrono::steady_clock::now() + 30s;
  // Polls every 20 ms for up to 30 s until the script prints a line holding its port or exits. On
  // failure port_ stays 0 and started() is false.
  while (port_ == 0 && std::chrono::steady_clock::now() < limit && !server_->wait(20ms)) {
    const std::string out = server_->out();
    if (out.find('\n') != std::string::npos) std::istringstream(out) >> port_;
  }
}

std::string ShareStub::url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

void ShareStub::put(const std::string& name, const std::string& bytes) const { writeFile(dir_.file(name), bytes); }

std::vector<std::string> ShareStub::requests() const {
  std::vector<std::string> lines;
  std::istringstream in(readFile(dir_.file("requests.log")));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void ShareStub::forget() const { std::filesystem::remove(dir_.file("requests.log")); }

}  // namespace testsupport
