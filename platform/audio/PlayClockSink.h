#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/audio/AudioSink.h"
#include "platform/audio/DeviceRun.h"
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
// With a lead it keeps that much sound ahead of what is heard, as the
// program's outputs do (AudioSink::kDeviceLead), and plays on from it
// through a hold-up shorter than that.
//
// open() runs before the queue's thread exists; play() and idle() run on
// that thread; pause(), resume() and discard() under the queue's lock from
// any thread, never during a play(). mutex_ guards the device's run.
class PlayClockSink : public AudioSink {
 public:
  explicit PlayClockSink(base::VirtualPlayClock& clock) : clock_(clock) {}

  bool open(const StreamFormat& format) override;
  size_t play(const uint8_t* data, size_t size, Interrupter& interrupter) override;
  size_t playFiller(const uint8_t* data, size_t size, Interrupter& interrupter) override;
  void idle() override;
  void pause() override;
  void resume() override;
  void discard() override;
  uint64_t latencyBytes() const override;
  const char* name() const override { return "virtual"; }
  // Within the slack the queue's readings of what is still to be heard
  // overstate it by up to that much.
  uint64_t latencyGrainBytes() const override;

  // Before open(): a hand-over up to `slack` late does not run dry.
  void setSlack(std::chrono::microseconds slack) { slackUs_ = slack.count(); }
  // Before open(): keeps `lead` of sound ahead of what is heard.
  void setLead(std::chrono::microseconds lead) { leadUs_ = lead.count(); }
  // Times sound came after what it had was heard out, while playing.
  int underruns() const;

  // The first hand-over at or after `atUs` on the clock comes `span` late.
  void holdUp(int64_t atUs, std::chrono::microseconds span);

 private:
  size_t take(size_t size, Interrupter& interrupter, bool filler);

  base::VirtualPlayClock& clock_;
  base::PlayClock::Worker worker_;
  std::atomic<int64_t> holdUpAtUs_{-1};
  std::atomic<int64_t> holdUpUs_{0};
  int64_t slackUs_ = 0;          // set before open()
  int64_t leadUs_ = 0;           // set before open()
  uint64_t bytesPerSecond_ = 0;  // set by open()
  mutable std::mutex mutex_;
  DeviceRun run_;  // under mutex_
};

}  // namespace audio
