#pragma once

#include <atomic>
#include <functional>
#include <memory>

namespace base {

// What a file-descriptor watcher waits for and what it was told.
enum FdEvent : unsigned {
  kFdReadable = 1u << 0,
  kFdWritable = 1u << 1,
  kFdError = 1u << 2,   // reported only
  kFdHangUp = 1u << 3,  // reported only
};

// Handle to a watcher registered with a run loop. The watcher stops when the
// handle is cancelled or destroyed; the descriptor itself is not closed.
class FdWatch {
 public:
  struct Entry;

  FdWatch() = default;
  explicit FdWatch(std::shared_ptr<Entry> entry) : entry_(std::move(entry)) {}
  FdWatch(FdWatch&&) noexcept = default;
  FdWatch& operator=(FdWatch&& other) noexcept;
  FdWatch(const FdWatch&) = delete;
  FdWatch& operator=(const FdWatch&) = delete;
  ~FdWatch();

  void cancel();
  bool active() const;
  // Changes what the watcher waits for (e.g. writable only while output is queued).
  void setEvents(unsigned events);

 private:
  std::shared_ptr<Entry> entry_;
};

// Watchers belong to the loop's thread: create, change and cancel them there.
// The flags are atomic only so that a stray cancel from elsewhere is not a data race.
struct FdWatch::Entry {
  int fd = -1;
  std::atomic<unsigned> events{0};
  std::atomic<bool> active{true};
  std::function<void(unsigned revents)> callback;
};

}  // namespace base
