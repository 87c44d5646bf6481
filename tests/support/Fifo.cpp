#include "tests/support/Fifo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

Fifo::Fifo(std::string path, std::chrono::milliseconds grace) : path_(std::move(path)) {
  created_ = mkfifo(path_.c_str(), 0644) == 0;
  if (!created_) return;
  watchdog_ = std::thread([this, grace] {
    std::unique_lock lock(mutex_);
    if (wake_.wait_for(lock, grace, [this] { return stopping_; })) return;
    // Past the grace period, keep freeing whoever blocks until stopped.
    do freeReaders();
    while (!wake_.wait_for(lock, std::chrono::milliseconds(50), [this] { return stopping_; }));
  });
}

Fifo::~Fifo() {
  if (watchdog_.joinable()) {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    watchdog_.join();
  }
  if (created_) {
    freeReaders();
    unlink(path_.c_str());
  }
}

void Fifo::freeReaders() {
  // Succeeds only while a reader has the pipe open; closing at once gives
  // that reader end of file.
  const int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  opened_ = true;
  close(fd);
}

}  // namespace testsupport
