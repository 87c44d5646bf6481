#pragma once

#include <chrono>
#include <mutex>

#include "platform/audio/AudioSink.h"
#include "platform/audio/DeviceRun.h"

namespace audio {

// Plays nothing, in real time, as a device would: what it has been given
// is heard at the format's byte rate from the moment a run of sound
// began, so the pace does not drift however long it runs, and what is
// heard by a time follows from the clock alone, capped by what was given.
// Used when no sound device opens, and by the headless harness.
//
// Given a lead, it keeps that much sound ahead of what is heard, as a
// device's buffer does: play() returns once no more than the lead is
// still to be heard (once the lead is full, once kRefill of it has been
// heard), and the sound plays on while the queue's thread is held up.
// Sound that comes after what it had ran out is an underrun: the gap was
// silence and the sound goes on from the moment it came.
//
// Without a lead play() returns once its bytes are heard; a hand-over
// late by no more than kSlack (what a device holds beyond what it plays)
// is then heard as if it had come in time.
//
// play() runs on the queue's thread; the other calls under the queue's
// lock from any thread, never during a play(). mutex_ guards the run.
class NullSink : public AudioSink {
 public:
  using Time = std::chrono::steady_clock::time_point;
  static constexpr std::chrono::microseconds kSlack{20'000};
  // A filler is played out to within this before more is taken, so the
  // next hand-over (the queue hands over 10 ms at a time) finds sound
  // still playing rather than a device run dry.
  static constexpr std::chrono::microseconds kFillerLead{10'000};
  // With the lead full, play() waits until this much of it was heard: the
  // queue hands over 10 ms at a time, so its thread wakes once for three
  // hand-overs, not for each.
  static constexpr std::chrono::microseconds kRefill{30'000};

  explicit NullSink(std::chrono::microseconds lead = std::chrono::microseconds(0)) : leadUs_(lead.count()) {}

  bool open(const StreamFormat& format) override;
  size_t play(const uint8_t* data, size_t size, Interrupter& interrupter) override;
  size_t playFiller(const uint8_t* data, size_t size, Interrupter& interrupter) override;
  // The sound given before goes on; once it ran out, the next starts when it comes.
  void idle() override;
  // What is still to be heard waits, and is heard from the next resume or play().
  void pause() override;
  void resume() override;
  // What was dropped is never heard: the next sound starts when it comes,
  // it does not catch up with the time the dropped sound would have taken.
  void discard() override;
  uint64_t latencyBytes() const override;
  // Without a lead, a hand-over late within the slack is heard as if it
  // had come in time, so what is queued then overstates what is still to
  // be heard by that much. With one the reading is exact.
  uint64_t latencyGrainBytes() const override;
  const char* name() const override { return "null"; }

  // When the first byte the last play() took is heard.
  Time lastHeardAt() const;
  // How many times sound came after what was given before had run out,
  // while the queue was still playing (not after an idle spell or a pause).
  int underruns() const;

 private:
  size_t take(size_t size, Interrupter& interrupter, bool filler);
  static int64_t nowUs();

  const int64_t leadUs_;
  uint64_t bytesPerSecond_ = 0;
  mutable std::mutex mutex_;
  DeviceRun run_;            // under mutex_
  int64_t lastHeardUs_ = 0;  // under mutex_
};

}  // namespace audio
