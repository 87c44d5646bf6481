#include "engine/ThreadConvert.h"

#include <chrono>

#include "engine/AvDecoderLib.h"
#include "engine/TAVDecoderShared.h"

ThreadConvert::~ThreadConvert() { Thread_Convert_Stop(); }

void ThreadConvert::Thread_Convert_Init(AvDecoderLib* lib) {
  if (threadid_.joinable()) return;  // one thread per object
  avlib_ = lib;
  ishared_ = lib ? lib->get_shareinfo() : nullptr;
  clock_ = lib ? lib->playRequest().playClock : nullptr;
  base::PlayClock& clock = clock_ ? *clock_ : base::PlayClock::real();
  // The loop pauses before its first pass; until then a stop still ends it.
  status_ = kPaused;
  pace_ = clock.enlist();
  threadid_ = std::thread([this] {
    pace_.bindThisThread();
    Thread_Convert_Loop();
    pace_.retire();
  });
}

void ThreadConvert::setStatus(int32_t status) {
  std::lock_guard lock(mutex_);
  status_ = status;
}

void ThreadConvert::Thread_Convert_Start() { setStatus(kRunning); }
void ThreadConvert::Thread_Convert_Pause() { setStatus(kPaused); }

void ThreadConvert::Thread_Convert_Stop() {
  if (!threadid_.joinable()) return;
  setStatus(kStopped);
  threadid_.join();
}

void ThreadConvert::Thread_Convert_Loop() {
  const auto stopped = [this] { return status_.load() == kStopped; };
  for (;;) {
    pace_.sleepFor(std::chrono::milliseconds(15), stopped);
    if (status_.load() == kPaused) {
      ++pausedTurns_;
      continue;
    }
    bool starved = false;
    {
      std::lock_guard lock(mutex_);
      if (status_.load() == kStopped) return;
      if (status_.load() == kRunning) {
        ++passes_;
        starved = ishared_ && ishared_->decode_videobuf_index - ishared_->render_videobuf_index < 1;
      }
    }
    // No decoded picture ahead of the display: give the decoder a moment,
    // outside the lock, so a control never waits it out.
    if (starved) pace_.sleepFor(std::chrono::milliseconds(1), stopped);
  }
}
