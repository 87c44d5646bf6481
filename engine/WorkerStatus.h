#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <type_traits>

// The status word every engine worker keeps (1 running, 2 paused,
// 3 stopped), with the worker's own mutex. The loop holds the mutex for a
// whole pass and every control operation takes it, so a control waits for
// the pass in progress and a pass never sees a control half done. The word
// is written under the mutex (a stop may be announced without it, see
// announceStop); it is atomic because the loop also reads it outside the
// mutex, to poll while paused and to end once stopped.
class WorkerStatus {
 public:
  enum Status : int32_t { kRunning = 1, kPaused = 2, kStopped = 3 };
  // How long a paused worker sleeps at most: a control ends the wait, the
  // bound only keeps a missed wake from holding the worker long.
  static constexpr std::chrono::seconds kPausedWait{1};

  explicit WorkerStatus(Status initial) : word_(initial) {}
  WorkerStatus(const WorkerStatus&) = delete;
  WorkerStatus& operator=(const WorkerStatus&) = delete;

  int32_t load() const { return word_.load(); }
  bool paused() const { return load() == kPaused; }
  bool stopped() const { return load() == kStopped; }

  // The worker's mutex, for a control operation that does more under it.
  std::mutex& mutex() { return mutex_; }
  // Sets the word; the caller holds mutex(), or the loop's thread does not
  // run yet.
  void set(Status status) { word_.store(status); }
  // Sets the word unless the worker is stopped (a stop is final): false
  // then. The caller holds mutex().
  bool setUnlessStopped(Status status) {
    if (stopped()) return false;
    set(status);
    return true;
  }
  // Takes the mutex (waiting for a pass in progress) and stops.
  void stop() {
    std::lock_guard lock(mutex_);
    set(kStopped);
  }
  // Stops without the mutex: for a stop that must reach a pass in
  // progress, which looks at the word, instead of waiting for it.
  void announceStop() { set(kStopped); }

  // One pass of the loop: when the word says running, `pass` runs under
  // the mutex and its answer comes back; when the worker was paused or
  // stopped meanwhile nothing runs and the answer is empty.
  template <typename Pass>
  std::optional<std::invoke_result_t<Pass>> passIfRunning(Pass&& pass) {
    std::lock_guard lock(mutex_);
    if (load() != kRunning) return std::nullopt;
    return pass();
  }

 private:
  std::mutex mutex_;
  std::atomic<int32_t> word_;
};
