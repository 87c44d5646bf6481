#pragma once

#include <atomic>
#include <cstdint>

#include "platform/audio/AudioSink.h"
#include "platform/base/VirtualPlayClock.h"

namespace audio {

// Plays nothing, at the pace of a virtual play clock: the bytes handed to
// play() count as heard when the clock reaches their time, reckoned from
// the moment playing (re)started, so sound is used up exactly as fast as
// the test moves the clock. It is one of the clock's workers: busy from a
// resume until the queue's thread sleeps in play(), idle while the queue
// is starved, paused or stopped, so the clock never moves on while sound
// the queue was given is still to be handed over.
//
// Sound handed over after the sound before it ran out (the queue's thread
// held up) is heard from when it came: the gap was silence, as on a device
// that ran dry. holdUp() makes that happen once, as a busy machine would.
// With a slack (what a device holds beyond what it plays, as the null
// output has) a hand-over late by no more than that is heard in time.
//
// open() runs before the queue's thread exists; play() and idle() run on
// that thread; pause(), resume() and discard() under the queue's lock from
// any thread. The start of the current run is the queue thread's alone.
class PlayClockSink : public AudioSink {
 public:
  explicit PlayClockSink(base::VirtualPlayClock& clock) : clock_(clock) {}

  bool open(const StreamFormat& format) override;
  size_t play(const uint8_t* data, size_t size, Interrupter& interrupter) override;
  void idle() override;
  void pause() override { idle(); }
  void resume() override { worker_.setIdle(false); }
  void discard() override { idle(); }
  const char* name() const override { return "virtual"; }
  // Within the slack the queue's readings of what is still to be heard
  // overstate it by up to that much.
  uint64_t latencyGrainBytes() const override;

  // Before open(): a hand-over up to `slack` late does not run dry.
  void setSlack(std::chrono::microseconds slack) { slackUs_ = slack.count(); }

  // The first hand-over at or after `atUs` on the clock comes `span` late.
  void holdUp(int64_t atUs, std::chrono::microseconds span);

 private:
  base::VirtualPlayClock& clock_;
  base::PlayClock::Worker worker_;
  StreamFormat format_;
  // Set by idle() (after silence the next sound starts at once, it does
  // not catch up); read and cleared by play().
  std::atomic<bool> restart_{true};
  // Bytes since the start of the run are heard by then (rounded up).
  int64_t heardByUs(uint64_t bytes) const;
  std::atomic<int64_t> holdUpAtUs_{-1};
  std::atomic<int64_t> holdUpUs_{0};
  int64_t slackUs_ = 0;
  int64_t startUs_ = 0;
  uint64_t bytesSinceStart_ = 0;
};

}  // namespace audio
