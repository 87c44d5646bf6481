#pragma once

#include <mutex>

// A lock of the shared decoder record. It lives as long as the record:
// resetting the record (assigning a fresh one) leaves the lock as it is,
// and the record is never copied.
class RecordMutex {
 public:
  RecordMutex() = default;
  RecordMutex(const RecordMutex&) = delete;
  RecordMutex& operator=(const RecordMutex&) { return *this; }

  void lock() { mutex_.lock(); }
  bool try_lock() { return mutex_.try_lock(); }
  void unlock() { mutex_.unlock(); }

 private:
  std::mutex mutex_;
};
