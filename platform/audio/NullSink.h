#pragma once

#include <chrono>

#include "platform/audio/AudioSink.h"

namespace audio {

// Plays nothing, in real time: bytes are taken at the format's byte rate
// against absolute deadlines from the moment playing (re)started, so the
// pace does not drift however long it runs. Used when no sound device
// opens, and by the headless harness.
class NullSink : public AudioSink {
 public:
  bool open(const StreamFormat& format) override;
  size_t play(const uint8_t* data, size_t size, Interrupter& interrupter) override;
  void idle() override { restart_ = true; }
  void pause() override { restart_ = true; }
  // What was dropped is never heard: the next sound starts when it comes,
  // it does not catch up with the time the dropped sound would have taken.
  void discard() override { restart_ = true; }
  const char* name() const override { return "null"; }

 private:
  StreamFormat format_;
  bool restart_ = true;
  std::chrono::steady_clock::time_point start_;
  uint64_t bytesSinceStart_ = 0;
};

}  // namespace audio
