/*
 * While alive, the capture replaces the logger's sink and lowers its level to Debug, and records
 * each formatted line under the mutex that lines() and contains() also take. The destructor clears
 * the sink and restores the earlier level.
 */
#include "tests/support/LogCapture.h"

namespace testsupport {

LogCapture::LogCapture() : previousLevel_(base::Logger::level()) {
  base::Logger::setLevel(base::LogLevel::Debug);
  base::Logger::setSink([this](base::LogLevel level, std::string_view module, std::string_view message) {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::string(module) + " " + base::Logger::levelName(level) + ": " + std::string(message));
  });
}

LogCapture::~LogCapture() {
  // The sink captures this, so it is cleared first; otherwise a later log call would write into a
  // destroyed object.
  base::Logger::setSink({});
  base::Logger::setLevel(previousLevel_);
}

std::vector<std::string> LogCapture::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

bool LogCapture::contains(const std::string& fragment) const {
  std::lock_guard lock(mutex_);
  for (const auto& line : lines_)
    if (line.find(fragment) != std::string::npos) return true;
  return false;
}

}  // namespace testsupport
