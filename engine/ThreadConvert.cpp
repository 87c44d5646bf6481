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
  status_.set(WorkerStatus::kPaused);
  pace_ = clock.enlist();
  threadid_ = std::thread([this] {
    pace_.bindThisThread();
    Thread_Convert_Loop();
    pace_.retire();
  });
}

void ThreadConvert::Thread_Convert_Start() {
  std::lock_guard lock(status_.mutex());
  status_.set(WorkerStatus::kRunning);
}

void ThreadConvert::Thread_Convert_Pause() {
  std::lock_guard lock(status_.mutex());
  status_.set(WorkerStatus::kPaused);
}

void ThreadConvert::Thread_Convert_Stop() {
  if (!threadid_.joinable()) return;
  status_.stop();
  threadid_.join();
}

void ThreadConvert::Thread_Convert_Loop() {
  const auto stopped = [this] { return status_.stopped(); };
  for (;;) {
    pace_.sleepFor(std::chrono::milliseconds(15), stopped);
    if (status_.paused()) {
      ++pausedTurns_;
      continue;
    }
    const auto starved = status_.passIfRunning([this] {
      ++passes_;
      return ishared_ && ishared_->decode_videobuf_index - ishared_->render_videobuf_index < 1;
    });
    if (status_.stopped()) return;
    // No decoded picture ahead of the display: give the decoder a moment,
    // outside the lock, so a control never waits it out.
    if (starved.value_or(false)) pace_.sleepFor(std::chrono::milliseconds(1), stopped);
  }
}
