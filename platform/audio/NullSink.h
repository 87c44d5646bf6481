#pragma once

#include <chrono>

#include "platform/audio/AudioSink.h"

namespace audio {

// Plays nothing, in real time: bytes are taken at the format's byte rate
// against absolute deadlines from the moment playing (re)started, so the
// pace does not drift however long it runs. Used when no sound device
// opens, and by the headless harness.
//
// Like a device, it runs dry when the bytes come later than the sound
// before them ran out by more than kSlack (what a device holds beyond
// what it plays): the gap was silence and the sound goes on from the
// moment they came. Within the slack it catches up, as a device's buffer
// would have covered the delay. The queue's thread only.
class NullSink : public AudioSink {
 public:
  using Time = std::chrono::steady_clock::time_point;
  static constexpr std::chrono::microseconds kSlack{20'000};

  bool open(const StreamFormat& format) override;
  size_t play(const uint8_t* data, size_t size, Interrupter& interrupter) override;
  void idle() override { restart_ = true; }
  void pause() override { restart_ = true; }
  // What was dropped is never heard: the next sound starts when it comes,
  // it does not catch up with the time the dropped sound would have taken.
  void discard() override { restart_ = true; }
  const char* name() const override { return "null"; }
  // A hand-over late within the slack is heard as if it had come in time,
  // so what is queued then overstates what is still to be heard by that much.
  uint64_t latencyGrainBytes() const override;

  // When the first byte the last play() took was heard.
  Time lastHeardAt() const { return lastHeardAt_; }

 private:
  Time timeOf(uint64_t bytes) const;

  StreamFormat format_;
  bool restart_ = true;
  Time start_;
  uint64_t bytesSinceStart_ = 0;
  Time lastHeardAt_;
};

}  // namespace audio
