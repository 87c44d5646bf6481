#pragma once

#include <mutex>

// A mutex that can live in a record which is copied as a snapshot: the copy
// gets a fresh, unlocked mutex of its own, never a share of the original.
class SnapshotMutex {
 public:
  SnapshotMutex() = default;
  SnapshotMutex(const SnapshotMutex&) {}
  SnapshotMutex& operator=(const SnapshotMutex&) { return *this; }

  void lock() { mutex_.lock(); }
  bool try_lock() { return mutex_.try_lock(); }
  void unlock() { mutex_.unlock(); }

 private:
  std::mutex mutex_;
};
