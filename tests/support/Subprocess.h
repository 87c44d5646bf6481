#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace testsupport {

// A child process for whole-program and real-peer tests. Its standard
// output and error go to files, so a chatty child never blocks on a pipe.
// A child still running when the object goes away is killed.
class Subprocess {
 public:
  explicit Subprocess(std::vector<std::string> argv);
  ~Subprocess();
  Subprocess(const Subprocess&) = delete;
  Subprocess& operator=(const Subprocess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  void signal(int signo);
  // The exit status (128 + signal when killed by one), or nullopt when the
  // child is still running after `timeout`.
  std::optional<int> wait(std::chrono::milliseconds timeout);
  std::string out() const;
  std::string err() const;

  // Runs to completion (killed after `timeout`); answers the exit status.
  static int run(std::vector<std::string> argv, std::string* out = nullptr, std::string* err = nullptr,
                 std::chrono::milliseconds timeout = std::chrono::seconds(30));

 private:
  TempDir dir_;
  pid_t pid_ = -1;
  std::optional<int> status_;
};

}  // namespace testsupport
