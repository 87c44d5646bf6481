#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/base/Logger.h"

namespace testsupport {

// Collects every log line while alive ("module level: message"), so a test
// can check that bad input was reported.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> lines() const;
  bool contains(const std::string& fragment) const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  base::LogLevel previousLevel_;
};

}  // namespace testsupport
