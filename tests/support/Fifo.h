#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace testsupport {

// A named pipe nobody writes to: whoever opens it for reading blocks in
// open() until a writer comes. For tests that code refuses such a file
// instead of opening it. A watchdog opens the writing end once `grace` has
// passed (and again on destruction), which frees any reader stuck in open()
// so a failing test ends; `wasOpened` tells whether it found one.
class Fifo {
 public:
  explicit Fifo(std::string path, std::chrono::milliseconds grace = std::chrono::seconds(10));
  ~Fifo();
  Fifo(const Fifo&) = delete;
  Fifo& operator=(const Fifo&) = delete;

  const std::string& path() const { return path_; }
  bool created() const { return created_; }
  // True when something had the pipe open for reading when the watchdog
  // looked.
  bool wasOpened() const { return opened_.load(); }

 private:
  void freeReaders();

  std::string path_;
  bool created_ = false;
  std::atomic<bool> opened_{false};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;  // guarded by mutex_
  std::thread watchdog_;
};

}  // namespace testsupport
