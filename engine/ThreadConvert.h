#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "engine/WorkerStatus.h"
#include "platform/base/PlayClock.h"

class AvDecoderLib;
struct TAVDecoderShared;

// A worker thread with the engine workers' status protocol (1 running,
// 2 paused, 3 stopped) for a conversion feature. While running it only
// waits for decoded pictures ahead of the display; it converts nothing of
// its own. The controls run on the controlling thread, the loop on its own.
class ThreadConvert {
 public:
  ThreadConvert() = default;
  ~ThreadConvert();
  ThreadConvert(const ThreadConvert&) = delete;
  ThreadConvert& operator=(const ThreadConvert&) = delete;

  // Keeps the player core and starts the thread (which pauses at once).
  void Thread_Convert_Init(AvDecoderLib* lib);
  void Thread_Convert_Start();
  void Thread_Convert_Pause();
  // Stops the loop and waits for the thread to end.
  void Thread_Convert_Stop();

  int32_t status() const { return status_.load(); }
  // Passes the loop has made while running, and turns it has made while
  // paused (for tests: a pause is proven by turns that did no pass).
  uint64_t runningPasses() const { return passes_.load(); }
  uint64_t pausedTurns() const { return pausedTurns_.load(); }

 private:
  void Thread_Convert_Loop();

  AvDecoderLib* avlib_ = nullptr;
  TAVDecoderShared* ishared_ = nullptr;
  // The clock of the core's play request (else the real one) and the
  // thread's part in it; set by Thread_Convert_Init before the thread starts.
  std::shared_ptr<base::PlayClock> clock_;
  base::PlayClock::Worker pace_;
  std::thread threadid_;
  WorkerStatus status_{WorkerStatus::kStopped};
  std::atomic<uint64_t> passes_{0};
  std::atomic<uint64_t> pausedTurns_{0};
};
